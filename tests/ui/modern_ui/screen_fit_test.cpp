// Both windows on the screen the platform offers (a size and scale chosen by each ctest
// entry): they keep their layout's size where it fits, else fill the available area less
// their frame and a margin, never ask for a minimum larger than it, keep the frame inside
// the area and centred across, and draw the brand image at the pixel ratio of the screen
// they are on.
#include <algorithm>
#include <cmath>
#include <memory>

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include "ui/app/app.h"
#include "ui/app/screen_fit.h"
#include "ui/modern_ui/modern_app.h"
#include "window_fixture.h"

using namespace morvesk::ui;
using namespace morvesk::ui::testing;

namespace {

// The margins a window keeps from the edges of the available area.
constexpr int EDGE = 16;
constexpr int TOP = 16 + 40;  // with room for the title bar

QString describe(const QRect& rect)
{
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// The frame the window has once shown; before any, the room kept for a title bar.
QMargins frame_of(const QWidget& root)
{
    const QRect frame = root.frameGeometry();
    const QRect shown = root.geometry();
    if (frame == shown) return {0, TOP - EDGE, 0, 0};
    return {shown.left() - frame.left(), shown.top() - frame.top(), frame.right() - shown.right(),
            frame.bottom() - shown.bottom()};
}

bool frame_inside(const QWidget& root, const QRect& available)
{
    return available.adjusted(EDGE, EDGE, -EDGE, -EDGE).contains(root.geometry().marginsAdded(frame_of(root)));
}

void check_fits(const QWidget& root, QSize layout_size)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // The frame is measured once shown, and the window moved then if it sticks out.
    QTRY_VERIFY2(frame_inside(root, available),
                 qPrintable(describe(root.frameGeometry()) + QStringLiteral(" on ") + describe(available)));
    const QMargins frame = frame_of(root);
    const QRect outer = root.geometry().marginsAdded(frame);
    const QString where = describe(outer) + QStringLiteral(" on ") + describe(available);
    QVERIFY2(std::abs((outer.left() - available.left()) - (available.right() - outer.right())) <= 1,
             qPrintable(where));
    const QSize room = available.size() - QSize(2 * EDGE + frame.left() + frame.right(),
                                                2 * EDGE + frame.top() + frame.bottom());
    QVERIFY2(root.minimumWidth() <= room.width() && root.minimumHeight() <= room.height(),
             qPrintable(QStringLiteral("minimum %1x%2 on %3")
                            .arg(root.minimumWidth())
                            .arg(root.minimumHeight())
                            .arg(describe(available))));
    // Placed before the frame is known, with room for a title bar: never larger than the
    // room, and the layout's own size where that fits with the title bar's room.
    QVERIFY2(root.width() <= room.width() && root.height() <= room.height(), qPrintable(where));
    if (layout_size.width() <= room.width() && layout_size.height() + TOP - EDGE <= room.height())
        QCOMPARE(root.size(), layout_size);
    else
        QVERIFY2(root.width() == std::min(layout_size.width(), room.width()), qPrintable(where));
}


QLabel* brand_label(const QWidget& root)
{
    for (QLabel* label : root.findChildren<QLabel*>()) {
        if (!label->pixmap().isNull()) return label;
    }
    return nullptr;
}

void check_brand_image(const QWidget& root, qreal ratio)
{
    const QLabel* label = brand_label(root);
    QVERIFY2(label != nullptr, "no brand image");
    const QPixmap image = label->pixmap();
    QCOMPARE(image.devicePixelRatio(), ratio);
    QCOMPARE(image.deviceIndependentSize(), QSizeF(48, 48));
    QCOMPARE(image.width(), qRound(48 * ratio));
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

        check_brand_image(root, root.devicePixelRatioF());
    }

    // Moved to a screen of another scale, the window draws the image again at its ratio.
    void brand_image_follows_the_screen()
    {
        const QList<QScreen*> screens = QGuiApplication::screens();
        if (screens.size() < 2) QSKIP("one screen here");
        QWidget root;
        auto app = make_app<ModernApp>(&root);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        for (QScreen* screen : {screens[1], screens[0]}) {
            root.windowHandle()->setScreen(screen);
            root.move(screen->availableGeometry().topLeft() + QPoint(20, 60));
            QTRY_COMPARE(root.devicePixelRatioF(), screen->devicePixelRatio());
            QTRY_VERIFY(brand_label(root) && qFuzzyCompare(brand_label(root)->pixmap().devicePixelRatio(),
                                                           screen->devicePixelRatio()));
            check_brand_image(root, screen->devicePixelRatio());
        }
    }

    // A frame measured once shown is kept inside the area with the margin, centred; before it
    // is known, room is kept for a title bar.
    void frame_inside_the_area()
    {
        const QRect area(0, 0, 1366, 728);  // 1366 x 768 less the taskbar
        const struct {
            QMargins frame;
            QSize wanted;
        } cases[] = {
            {{8, 31, 8, 8}, {1240, 820}},     // Windows 10 at 100 %
            {{12, 45, 12, 12}, {1240, 820}},  // at 150 %
            {{0, 37, 0, 0}, {1240, 820}},     // an X11 window manager's title bar only
            {{8, 31, 8, 8}, {800, 600}},      // fits as it is
            {{}, {1240, 820}},                // not known yet
        };
        for (const auto& c : cases) {
            const ScreenFit fit = fit_on_screen(c.wanted, {1000, 700}, area, c.frame);
            const QMargins around = c.frame.isNull() ? QMargins(0, 40, 0, 0) : c.frame;
            const QRect frame = fit.geometry.marginsAdded(around);
            const QString where = describe(frame);
            QVERIFY2(area.adjusted(EDGE, EDGE, -EDGE, -EDGE).contains(frame), qPrintable(where));
            QVERIFY2(std::abs((frame.left() - area.left()) - (area.right() - frame.right())) <= 1, qPrintable(where));
            QVERIFY2(std::abs((frame.top() - area.top()) - (area.bottom() - frame.bottom())) <= 1, qPrintable(where));
            const QSize room = area.size() - QSize(2 * EDGE + around.left() + around.right(),
                                                   2 * EDGE + around.top() + around.bottom());
            QCOMPARE(fit.geometry.size(), c.wanted.boundedTo(room));
            QCOMPARE(fit.minimum, QSize(1000, 700).boundedTo(room));
        }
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
