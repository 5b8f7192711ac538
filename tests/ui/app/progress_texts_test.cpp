// The figures the window shows for a run, derived from how many songs are done of how many.

#include <limits>

#include <QTest>

#include "ui/app/progress_texts.h"

using morvesk::ui::ProgressTexts;
using morvesk::ui::progress_texts;

// Checks the figures made from a done count and a total, with no window or application object.
// Each row of the data method feeds one pass of the test method, which calls the function once and
// compares its texts and ratio.
class ProgressTextsTest : public QObject {
    Q_OBJECT

private slots:
    void figures_data()
    {
        // Rows must stream their values in this column order and with these types, hence the LL
        // suffixes: Qt Test rejects a plain int in a qlonglong column.
        QTest::addColumn<qlonglong>("done");
        QTest::addColumn<qlonglong>("total");
        QTest::addColumn<QString>("percent");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("pending");
        QTest::addColumn<double>("ratio");
        QTest::newRow("nothing asked") << 0LL << 0LL << "0%" << "0 / 0" << "0" << 0.0;
        QTest::newRow("three of four") << 3LL << 4LL << "75%" << "3 / 4" << "1" << 0.75;
        QTest::newRow("one of three, rounded down") << 1LL << 3LL << "33%" << "1 / 3" << "2" << 1.0 / 3;
        // In doubles 0.29 * 100 comes out just below 29, so truncating it would show 28%.
        QTest::newRow("29 of 100, no float error") << 29LL << 100LL << "29%" << "29 / 100" << "71" << 0.29;
        QTest::newRow("all") << 7LL << 7LL << "100%" << "7 / 7" << "0" << 1.0;
        // Percent, pending and ratio are capped, yet the count still shows the raw 5 / 4.
        QTest::newRow("more than asked") << 5LL << 4LL << "100%" << "5 / 4" << "0" << 1.0;
        // A zero total can't be divided by: some done gives 100%, while 0 of 0 gives 0%.
        QTest::newRow("done with nothing asked") << 2LL << 0LL << "100%" << "2 / 0" << "0" << 1.0;
        // A pasted total far beyond any int, shown before Start.
        const long long huge = std::numeric_limits<long long>::max();
        QTest::newRow("huge total requested") << 0LL << huge << "0%"
                                              << QStringLiteral("0 / %1").arg(huge)
                                              << QString::number(huge) << 0.0;
    }

    void figures()
    {
        QFETCH(qlonglong, done);
        QFETCH(qlonglong, total);
        QFETCH(QString, percent);
        QFETCH(QString, count);
        QFETCH(QString, pending);
        QFETCH(double, ratio);

        const ProgressTexts texts = progress_texts(done, total, 20);
        QCOMPARE(texts.percent, percent);
        QCOMPARE(texts.count, count);
        QCOMPARE(texts.total, QString::number(total));
        QCOMPARE(texts.completed, QString::number(done));
        QCOMPARE(texts.pending, pending);
        QCOMPARE(texts.batch, QStringLiteral("20"));
        QCOMPARE(texts.status, QStringLiteral("%1 de %2 canciones completadas").arg(done).arg(total));
        QCOMPARE(texts.ratio, ratio);
    }
};

QTEST_APPLESS_MAIN(ProgressTextsTest)
#include "progress_texts_test.moc"
