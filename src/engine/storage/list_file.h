#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string_view>

#include "engine/result.h"
#include "engine/text/sinks.h"

namespace morvesk {

// A list file of the output folder (the catalogue, the playlist).
struct ListFile {
    std::filesystem::path file;
    std::string_view header;          // written first into an empty file
    std::string_view required_start;  // none: any file; else the start it must have
    std::string_view not_a_list;      // the reason given for a file without that start
    std::string_view what;            // what its rows are called in the log ("filas")
    // How long the first whole row of `text` is; 0 when it holds none (cut short). None:
    // a row is a line.
    std::size_t (*row_length)(std::string_view text) = nullptr;
};

// Appends `row` to the list as files::append_locked does. While another program holds the
// file with writing denied (a spreadsheet with the catalogue open), rows wait on the disk
// in "<name>.pendiente" beside it and go in, ahead of the new one, the next time a row is
// added once the file is free; a line then says once that they will. Every program reads,
// adds to and removes the waiting file only under the lock the list's append takes, and a
// waiting row the list already holds (put there by a program killed before it could remove
// the file) is not added again. A row that could be neither added nor kept is said in
// `log` ("No se pudo anotar {listed} en {list}: …"), and the reason is given back.
Status append_to_list(const ListFile& list, std::string_view row, const std::filesystem::path& listed,
                      const LogSink& log);

// Adds the rows waiting for the list, when there are any and the file is free (the end of
// a run, the start of the next one into that folder).
void add_waiting_rows(const ListFile& list, const LogSink& log);

// Whether `holds` finds what it looks for in the list or in the rows waiting for it: a
// row waiting for the file to be free counts as there. Reads each whole (recovery only; a
// list of years of songs is a few megabytes); a file that cannot be read holds nothing.
bool list_holds(const std::filesystem::path& list, const std::function<bool(std::string_view text)>& holds);

// The file the rows wait in.
std::filesystem::path waiting_rows_file(const std::filesystem::path& list);

// Tests only: called once waiting rows went into the list, before their file is removed.
inline std::atomic<void (*)()> after_waiting_rows_went_in{nullptr};

}  // namespace morvesk
