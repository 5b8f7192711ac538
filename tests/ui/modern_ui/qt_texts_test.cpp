// Qt's Spanish texts compiled from the catalogue kept in the tree, for builds whose Qt ships
// none: what QTranslator finds in them.

#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <QTranslator>

#include "qm_file.h"

namespace {

using morvesk::qt_texts::Catalogue;
using morvesk::qt_texts::read_ts;
using morvesk::qt_texts::write_qm;

QByteArray read_all(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A translator holding its compiled bytes, which QTranslator reads in place.
struct Loaded {
    explicit Loaded(const Catalogue& catalogue) : qm(write_qm(catalogue))
    {
        ok = translator.load(reinterpret_cast<const uchar*>(qm.constData()), int(qm.size()));
    }
    QByteArray qm;
    QTranslator translator;
    bool ok = false;
};

TEST(QtTexts, TheProgramsCatalogueGivesEveryTextItHolds)
{
    QString error;
    const auto catalogue = read_ts(read_all(QStringLiteral(QT_TEXTS_TS)), &error);
    ASSERT_TRUE(catalogue) << error.toStdString();
    EXPECT_EQ(catalogue->language, QStringLiteral("es_ES"));
    Loaded loaded(*catalogue);
    ASSERT_TRUE(loaded.ok);
    EXPECT_EQ(loaded.translator.language(), QStringLiteral("es_ES"));
    for (const auto& message : catalogue->messages) {
        const QByteArray context = message.context.toUtf8();
        const QByteArray source = message.source.toUtf8();
        const QByteArray comment = message.comment.toUtf8();
        EXPECT_EQ(loaded.translator.translate(context, source, comment.isEmpty() ? nullptr : comment.constData()),
                  message.translation)
            << context.constData() << " / " << source.constData();
    }
    // What the window's message box and context menus show.
    struct Shown {
        const char* context;
        const char* source;
        const char* spanish;
    };
    for (const Shown& shown : {Shown{"QPlatformTheme", "OK", "Aceptar"}, Shown{"QPlatformTheme", "Cancel", "Cancelar"},
                               Shown{"QLineEdit", "&Paste", "&Pegar"},
                               Shown{"QWidgetTextControl", "Select All", "Seleccionar todo"},
                               Shown{"QShortcut", "Ctrl", "Control"}}) {
        EXPECT_EQ(loaded.translator.translate(shown.context, shown.source), QString::fromUtf8(shown.spanish))
            << shown.context << " / " << shown.source;
    }
}

// The same translations as Qt's own full catalogue, where the build machine has it.
TEST(QtTexts, TheProgramsCatalogueSaysWhatQtsOwnSays)
{
    const QString full_path = QStringLiteral(QT_FULL_CATALOGUE);
    if (full_path.isEmpty() || !QFile::exists(full_path))
        GTEST_SKIP() << "no catalogue of Qt's own here";
    QTranslator full;
    ASSERT_TRUE(full.load(full_path));
    const auto catalogue = read_ts(read_all(QStringLiteral(QT_TEXTS_TS)), nullptr);
    ASSERT_TRUE(catalogue);
    for (const auto& message : catalogue->messages) {
        const QByteArray context = message.context.toUtf8();
        const QByteArray source = message.source.toUtf8();
        EXPECT_EQ(full.translate(context, source), message.translation)
            << context.constData() << " / " << source.constData();
    }
}

// One source text in two contexts and with a disambiguation: Qt finds each by its context
// and comment among the entries of one hash, and nothing for a context the file lacks.
TEST(QtTexts, EachTextIsFoundByItsContextAndComment)
{
    Catalogue catalogue{QStringLiteral("es_ES"),
                        {{"A", "Open", "", "Abrir"}, {"B", "Open", "", "Abrir B"}, {"A", "Open", "menu", "Abrir menú"}}};
    Loaded loaded(catalogue);
    ASSERT_TRUE(loaded.ok);
    EXPECT_EQ(loaded.translator.translate("A", "Open"), QStringLiteral("Abrir"));
    EXPECT_EQ(loaded.translator.translate("B", "Open"), QStringLiteral("Abrir B"));
    EXPECT_EQ(loaded.translator.translate("A", "Open", "menu"), QStringLiteral("Abrir menú"));
    EXPECT_EQ(loaded.translator.translate("B", "Open", "menu"), QStringLiteral("Abrir B"));  // Qt's fallback
    EXPECT_TRUE(loaded.translator.translate("C", "Open").isEmpty());
    EXPECT_TRUE(loaded.translator.translate("A", "Close").isEmpty());
}

// A catalogue that would leave a text in English, or is no catalogue, is refused.
TEST(QtTexts, CataloguesThatWouldShowEnglishAreRefused)
{
    const char* refused[] = {
        "<TS language=\"es_ES\"><context><name>A</name><message numerus=\"yes\"><source>%n file(s)</source>"
        "<translation><numerusform>%n archivo</numerusform></translation></message></context></TS>",
        "<TS language=\"es_ES\"><context><name>A</name><message><source>Open</source>"
        "<translation type=\"unfinished\">Abrir</translation></message></context></TS>",
        "<TS language=\"es_ES\"><context><name>A</name><message><source>Open</source>"
        "<translation></translation></message></context></TS>",
        "<TS language=\"es_ES\"><context><name>A</name><message><source>Open</source>",
        "<catalogue/>",
        "",
    };
    for (const char* ts : refused) {
        QString error;
        EXPECT_FALSE(read_ts(QByteArray(ts), &error)) << ts;
        EXPECT_FALSE(error.isEmpty()) << ts;
    }
}

}  // namespace
