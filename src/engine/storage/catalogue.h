#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/result.h"
#include "engine/storage/version_facts.h"
#include "engine/text/sinks.h"

namespace morvesk {

inline constexpr const char* CATALOGUE_NAME = "catalogo.csv";

// One published file, as its row in the output folder's catalogue.
struct CatalogueRow : ListedFile {
    std::string saved_at;  // local date and time
};

// The row as the catalogue holds it: ";" between cells, RFC 4180 quoting, CR LF at the
// end, and an apostrophe before a cell a spreadsheet would take for a formula.
std::string catalogue_line(const CatalogueRow& row);

// Appends the row to `output`/catalogo.csv, created with its header row when missing,
// as one whole row even with other processes appending to it. While another program holds
// the catalogue (a spreadsheet with it open) the row waits to be added later (see
// append_to_list), and `log` hears so once. A failure is said in `log` ("No se pudo anotar
// {file} en catalogo.csv: {reason}"), and its reason given.
Status append_to_catalogue(const std::filesystem::path& output, const CatalogueRow& row, const LogSink& log = {});

// Adds the rows waiting for `output`/catalogo.csv once nothing holds it any more.
void add_waiting_catalogue_rows(const std::filesystem::path& output, const LogSink& log);

// "YYYY-MM-DD HH:MM:SS" in local time.
std::string catalogue_time_now();

// Whether the output folder's catalogue already has a row for `file` (relative to the
// output folder, as rows name it). False when it cannot be read.
bool catalogue_lists(const std::filesystem::path& output, const std::filesystem::path& file);

}  // namespace morvesk
