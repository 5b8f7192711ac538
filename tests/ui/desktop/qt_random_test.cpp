// A static Qt linked with the program's own code: Qt's random file names after the
// program has drawn its random titles.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTemporaryFile>

#include "engine/run/composer.h"

TEST(QtRandom, TemporaryNamesAfterTheProgramsTitles)
{
    EXPECT_FALSE(morvesk::create_title().empty());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid()) << folder.errorString().toStdString();
    QTemporaryFile file(folder.filePath(QStringLiteral("XXXXXX.tmp")));
    EXPECT_TRUE(file.open()) << file.errorString().toStdString();
}
