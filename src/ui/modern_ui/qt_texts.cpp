#include "ui/modern_ui/qt_texts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QString>
#include <QTranslator>

namespace morvesk::ui {

bool load_spanish_qt_texts(QCoreApplication& application)
{
    // Dates and numbers in the folder chooser follow the same language.
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    const QString folders[] = {
        QCoreApplication::applicationDirPath() + QLatin1Char('/') +
            QLatin1String(TRANSLATIONS_FOLDER),
        QLibraryInfo::path(QLibraryInfo::TranslationsPath),
    };
    for (const QString& folder : folders) {
        // Owned by the application, which keeps using it until it ends.
        auto* catalogue = new QTranslator(&application);
        if (catalogue->load(QStringLiteral("qtbase_es"), folder) &&
            QCoreApplication::installTranslator(catalogue)) {
            return true;
        }
        delete catalogue;
    }
    return false;
}

}  // namespace morvesk::ui
