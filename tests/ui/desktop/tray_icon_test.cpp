// The end-of-run message shows from a tray icon, which Windows installs only with an icon;
// the window's own is empty there (the .ico resource gives it its icon).
#include "ui/desktop/tray_icon_windows.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPixmap>

namespace morvesk::desktop::test {
namespace {

TEST(TrayIcon, IsTheProgramsOwnWhenTheWindowHasNone)
{
    const QIcon icon = tray_icon(QIcon());
    ASSERT_FALSE(icon.isNull());
    EXPECT_FALSE(icon.pixmap(16, 16).isNull());
}

TEST(TrayIcon, IsTheWindowsWhenItHasOne)
{
    QPixmap red(32, 32);
    red.fill(Qt::red);
    const QIcon window_icon(red);
    EXPECT_EQ(tray_icon(window_icon).cacheKey(), window_icon.cacheKey());
}

}  // namespace
}  // namespace morvesk::desktop::test

int main(int argc, char** argv)
{
    // Also while ctest lists the tests: no display is needed for an icon.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
