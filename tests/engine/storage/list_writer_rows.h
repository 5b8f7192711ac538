#pragma once

#include <filesystem>
#include <string>

#include "engine/storage/catalogue.h"
#include "engine/storage/playlist.h"

// The rows list_writer adds for a title, so that a test knows what to look for.
namespace morvesk::test {

inline ListedFile writer_entry(const std::string& title)
{
    const VersionFacts facts{.title = title,
                             .version = 1,
                             .style = "bolero",
                             .prompt = "Una voz\ny una guitarra",  // a quoted cell with a line end of its own
                             .model = "chirp-v4-5",
                             .task_id = "t-" + title,
                             .clip_id = "c-" + title};
    return {facts, std::filesystem::path("Version_1") / (title + "_1.mp3"), 61.5};
}

inline CatalogueRow writer_row(const std::string& title)
{
    return {writer_entry(title), "2026-03-01 10:20:30"};
}

}  // namespace morvesk::test
