#include "state/desktop_folders.h"

#include <QDir>
#include <QStandardPaths>
#include <QString>

#include "engine/storage/path_text.h"

namespace morvesk::state::folders {
namespace {

// Qt hands out '/' on every platform; Windows users read and paste '\'.
std::filesystem::path path_from_qt(const QString& text)
{
    return path_from_utf8(QDir::toNativeSeparators(text).toStdString());
}

}  // namespace

std::filesystem::path home()
{
    return path_from_qt(QDir::homePath());
}

std::filesystem::path documents()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty()) return {};
    return path_from_qt(documents);
}

std::filesystem::path from_environment(const std::string& text)
{
    return path_from_qt(QString::fromStdString(text));
}

std::string printable(const std::string& text)
{
    QString shown = QString::fromStdString(text);
    for (QChar& character : shown) {
        if (!character.isPrint() && !character.isSurrogate())
            character = QChar::ReplacementCharacter;
    }
    return shown.toStdString();
}

}  // namespace morvesk::state::folders
