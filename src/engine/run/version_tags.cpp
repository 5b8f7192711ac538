/*
 * Fetches the cover, renders the tag from the file's own opening bytes and swaps the new bytes in
 * for the old head; without a cover the tag goes in without a picture, and a failed render leaves
 * the head untouched.
 */
#include "engine/run/version_tags.h"

#include "engine/storage/path_text.h"

namespace morvesk {

void tag_version(PartFile& file, SongTags tags, const std::string& image_url, SunoClient& client,
                 const LogSink& log)
{
    const std::string name = file_name_text(file.destination());
    Result<TagPicture> cover = client.cover(image_url);
    if (cover) {
        tags.cover = std::move(*cover);
    } else {
        write_line(log, "Sin portada para " + name + ": " + cover.error());
    }
    const Result<RenderedTag> rendered =
        render_song_tag([&file](std::uint64_t offset, std::size_t max_bytes) { return file.read(offset, max_bytes); },
                        tags);
    // Rendering and writing share this text, so whichever fails gives the single log line below.
    std::string failure = rendered ? std::string() : rendered.error();
    if (rendered) {
        if (const Status replaced = file.replace_head(rendered->bytes, rendered->replaces); !replaced) {
            failure = replaced.error();
        }
    }
    if (!failure.empty()) {
        write_line(log, "No se pudieron escribir las etiquetas de " + name + ": " + failure);
    }
}

}  // namespace morvesk
