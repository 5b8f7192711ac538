#pragma once

#include <filesystem>
#include <string_view>

#include "engine/result.h"
#include "engine/text/sinks.h"

namespace morvesk {

// Appends `row` to a list file of the output folder (the catalogue, the playlist) as
// files::append_locked does. While another program holds the file with writing denied
// (a spreadsheet with the catalogue open), rows wait on the disk in "<name>.pendiente"
// beside it and go in, ahead of the new one, the next time a row is added once the file
// is free; a line then says once that they will. `what` names the rows in that line.
// Gives the log line's reason when the row could be neither added nor kept.
Status append_to_list(const std::filesystem::path& list, std::string_view header, std::string_view row,
                      std::string_view what, const LogSink& log);

// Adds the rows waiting for the list file, when there are any and the file is free (the
// end of a run, the start of the next one into that folder).
void add_waiting_rows(const std::filesystem::path& list, std::string_view header, std::string_view what,
                      const LogSink& log);

// The file the rows wait in.
std::filesystem::path waiting_rows_file(const std::filesystem::path& list);

}  // namespace morvesk
