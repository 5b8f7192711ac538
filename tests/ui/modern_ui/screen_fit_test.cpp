// Both windows on the screen the platform offers (a size and scale chosen by each ctest
// entry): they keep their layout's size where it fits, else fill the available area less
// a margin, never ask for a minimum larger than it, open centred, and draw the brand
// image at the screen's pixel ratio.
#include <cmath>
#include <memory>

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include "ui/app/app.h"
#include "ui/modern_ui/modern_app.h"
#include "window_fixture.h"

using namespace morvesk::ui;
using namespace morvesk::ui::testing;

namespace {

// The margins a window keeps from the edges of the available area.
constexpr int SIDE = 16;
constexpr int TOP = 16 + 40;  // with room for the title bar

QString describe(const QRect& rect)
{
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

void check_fits(const QWidget& root, QSize layout_size)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect shown = root.geometry();
    const QString where = describe(shown) + QStringLiteral(" on ") + describe(available);
    QVERIFY2(shown.left() - available.left() >= SIDE, qPrintable(where));
    QVERIFY2(available.right() - shown.right() >= SIDE, qPrintable(where));
    QVERIFY2(shown.top() - available.top() >= TOP, qPrintable(where));
    QVERIFY2(available.bottom() - shown.bottom() >= SIDE, qPrintable(where));
    // Centred across; down, centred below the title bar's room.
    QVERIFY2(std::abs((shown.left() - available.left()) - (available.right() - shown.right())) <= 1,
             qPrintable(where));
    QVERIFY2(std::abs((shown.top() - available.top() - TOP + SIDE) -
                      (available.bottom() - shown.bottom())) <= 1,
             qPrintable(where));
    QVERIFY2(root.minimumWidth() <= available.width() - 2 * SIDE &&
                 root.minimumHeight() <= available.height() - TOP - SIDE,
             qPrintable(QStringLiteral("minimum %1x%2 on %3")
                            .arg(root.minimumWidth())
                            .arg(root.minimumHeight())
                            .arg(describe(available))));
    const bool room_for_layout = layout_size.width() + 2 * SIDE <= available.width() &&
                                 layout_size.height() + TOP + SIDE <= available.height();
    if (room_for_layout) {
        QCOMPARE(shown.size(), layout_size);
    } else {
        QCOMPARE(shown.size(), layout_size.boundedTo(available.size() - QSize(2 * SIDE, TOP + SIDE)));
    }
}

}  // namespace

class ScreenFitTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(home_.isValid());
        isolate_home(home_);
    }

    void modern_window()
    {
        QWidget root;
        auto app = make_app<ModernApp>(&root);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        check_fits(root, {1240, 820});

        const qreal ratio = root.devicePixelRatioF();
        QVERIFY2(!app->brand_image.isNull(), "no brand image");
        QCOMPARE(app->brand_image.devicePixelRatio(), ratio);
        QCOMPARE(app->brand_image.deviceIndependentSize(), QSizeF(48, 48));
        QCOMPARE(app->brand_image.width(), qRound(48 * ratio));
    }

    void base_window()
    {
        QWidget root;
        auto app = make_app<App>(&root);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        check_fits(root, {1280, 820});
    }

private:
    QTemporaryDir home_;
};

QTEST_MAIN(ScreenFitTest)
#include "screen_fit_test.moc"
