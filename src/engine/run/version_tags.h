#pragma once

#include <string>

#include "engine/service/suno_client.h"
#include "engine/storage/part_file.h"
#include "engine/storage/song_tags.h"
#include "engine/text/sinks.h"

namespace morvesk {

// Puts the program's tag, with the cover from `image_url` when there is one, in front of a
// complete download, within the client's cover bounds and stop. Each failure is one log
// line; the file is published either way.
void tag_version(PartFile& file, SongTags tags, const std::string& image_url, SunoClient& client,
                 const LogSink& log);

}  // namespace morvesk
