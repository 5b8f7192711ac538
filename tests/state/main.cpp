#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // The credential store answers through Qt's event loop.
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
