#pragma once

#include <filesystem>
#include <string>

#include "engine/storage/catalogue.h"
#include "engine/storage/playlist.h"

// The rows list_writer adds for a title, so that a test knows what to look for.
namespace morvesk::test {

inline CatalogueRow writer_row(const std::string& title)
{
    return {.saved_at = "2026-03-01 10:20:30",
            .title = title,
            .version = 1,
            .file = std::filesystem::path("Version_1") / (title + "_1.mp3"),
            .duration = 61.5,
            .style = "bolero",
            .prompt = "Una voz\ny una guitarra",  // a quoted cell with a line end of its own
            .model = "chirp-v4-5",
            .task_id = "t-" + title,
            .clip_id = "c-" + title};
}

inline PlaylistEntry writer_entry(const std::string& title)
{
    return {title, 1, std::filesystem::path("Version_1") / (title + "_1.mp3"), 61.5};
}

}  // namespace morvesk::test
