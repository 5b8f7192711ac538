#pragma once

#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>

namespace morvesk::qt_texts {

// One text of a Qt Linguist catalogue (.ts): where Qt asks for it (context, source text,
// disambiguation) and what it shows instead.
struct Message {
    QString context;
    QString source;
    QString comment;
    QString translation;
};

struct Catalogue {
    QString language;  // "es_ES"
    std::vector<Message> messages;
};

// Reads a .ts file. Plural forms, unfinished and obsolete entries are refused: a catalogue
// of the program's own has none, and one left out would quietly show English. Nothing on
// error, with the reason in `error`.
std::optional<Catalogue> read_ts(const QByteArray& ts, QString* error);

// The compiled form QTranslator loads (a .qm), as Qt's own lrelease writes it: the magic,
// the language, a table of the texts' hashes sorted for Qt's binary search, the messages.
QByteArray write_qm(const Catalogue& catalogue);

}  // namespace morvesk::qt_texts
