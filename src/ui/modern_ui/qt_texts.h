#pragma once

class QCoreApplication;
class QString;

namespace morvesk::ui {

// Where the program keeps Qt's Spanish catalogue: a folder of this name beside itself.
inline constexpr char TRANSLATIONS_FOLDER[] = "translations";

// Qt's own texts (the buttons of the error box, the folder chooser) in Spanish, whatever
// the system's language: the catalogue beside the program, else Qt's installed one. False
// when neither could be read; the dialogs then keep Qt's English.
bool load_spanish_qt_texts(QCoreApplication& application);

}  // namespace morvesk::ui
