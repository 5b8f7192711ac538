/*
 * Asks through Qt's ready-made modal dialogs, so both calls return only after the user has closed
 * the box.
 */
#include "ui/app/dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace morvesk::ui {

void Dialogs::show_error(QWidget* parent, const QString& title, const QString& message)
{
    QMessageBox::critical(parent, title, message);
}

QString Dialogs::choose_folder(QWidget* parent, const QString& start)
{
    return QFileDialog::getExistingDirectory(parent, QStringLiteral("Elegir carpeta"), start);
}

}  // namespace morvesk::ui
