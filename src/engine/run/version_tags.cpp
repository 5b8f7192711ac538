#include "engine/run/version_tags.h"

#include "engine/service/cover.h"
#include "engine/storage/path_text.h"

namespace morvesk {

void tag_version(PartFile& file, SongTags tags, const std::string& image_url, SunoClient& client,
                 const LogSink& log)
{
    const std::string name = file_name_text(file.destination());
    CoverAttempt cover = fetch_cover(image_url, client.timings, client.stop, client.covers);
    if (cover.cover) {
        tags.cover = std::move(cover.cover);
    } else {
        write_line(log, "Sin portada para " + name + ": " + cover.failure);
    }
    const TagAttempt attempt = render_song_tag(file.content(), tags);
    std::string failure = attempt.failure;
    if (attempt.tag) {
        if (const Status replaced = file.replace_head(attempt.tag->bytes, attempt.tag->replaces); !replaced) {
            failure = replaced.error();
        }
    }
    if (!failure.empty()) {
        write_line(log, "No se pudieron escribir las etiquetas de " + name + ": " + failure);
    }
}

}  // namespace morvesk
