#include "engine/storage/lrc_file.h"

#include "engine/storage/part_file.h"

namespace morvesk {

Result<std::filesystem::path> write_lrc_file(const std::filesystem::path& audio, std::string_view text)
{
    std::filesystem::path wanted = audio;
    wanted.replace_extension(".lrc");
    // Its own name or none: lyrics beside another stem would pair with nothing.
    PartFile file(wanted, {.beside = {}, .numbered = false});
    Status done = file.open();
    if (done) {
        done = file.write(text);
    }
    if (done) {
        done = file.publish();
    }
    if (!done) {
        return fail(done.error());
    }
    return file.destination();
}

}  // namespace morvesk
