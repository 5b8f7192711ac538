#pragma once

#include <cstddef>
#include <optional>

#include <QString>

#include "engine/run/run_summary.h"

namespace morvesk::ui {

// What the window tells when a run ends for a reason the user has to act on.
struct EndNotice {
    QString reason;   // follows the status: "Proceso finalizado: {reason}"
    QString title;    // of the error dialog
    QString message;  // says what to do
};

// Nothing for a run that ended on its own or was stopped. `start_button` is the Start
// button's name as the layout writes it.
std::optional<EndNotice> end_notice(RunEnd end, const QString& start_button);

// The line after a run that left songs sent and paid for without their files.
QString songs_left_pending_line(std::size_t songs, const QString& start_button);

// What the notification at the end says, when the window is not in front.
struct EndNotification {
    QString title;
    QString body;
};
EndNotification end_notification(int saved, int total, bool songs_missing, RunEnd end, std::size_t songs_left_pending);

// The folder at Start could not be made: the message with what to do about it.
QString folder_not_made_message(const QString& setup_message);

}  // namespace morvesk::ui
