/*
 * Carries the tag of a saved MP3 over to a file made from it. tag_of_saved_version renders the tag
 * to bytes, and those go either in front of the audio of an MP3 part or into a chunk at the end of
 * a WAV part. Both writers inspect the start of the part before changing it, and failures come
 * back as a message for the user.
 */
#include "engine/storage/conversion_tags.h"

#include <memory>
#include <system_error>

#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>

#include "engine/storage/id3_size.h"
#include "engine/storage/part_file.h"
#include "engine/storage/path_text.h"

namespace morvesk {
namespace {

// Shifts make the result independent of the machine's byte order: 0x1234 gives 34 12 00 00.
std::string little_endian(std::uint32_t value)
{
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return out;
}

// Through the handle held: a part file opened again by its name may read as empty.
Result<std::string> read_start(const PartFile& file, std::size_t bytes)
{
    std::optional<std::string> head = file.read(0, bytes);
    if (!head || head->empty()) {
        return fail("no se pudo leer el archivo descargado");
    }
    return std::move(*head);
}

}  // namespace

Result<std::string> tag_of_saved_version(const std::filesystem::path& mp3, std::string_view title_suffix)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(mp3, error)) {
        return fail("no está el MP3 de la versión, " + file_name_text(mp3));
    }
    // The file is never saved, so the title change below stays in memory. It owns `tag` and must
    // outlive it.
    TagLib::MPEG::File file(mp3.c_str(), false);
    TagLib::ID3v2::Tag* tag = file.isValid() ? file.ID3v2Tag(false) : nullptr;
    if (tag == nullptr || tag->isEmpty()) {
        return fail("el MP3 de la versión no tiene etiquetas legibles");
    }
    if (!title_suffix.empty()) {
        // The old title is read before its frame is removed. The new frame is UTF-16 because
        // ID3v2.3 has no UTF-8, and addFrame takes ownership of it, hence the release.
        const TagLib::String title =
            tag->title() + TagLib::String(std::string(title_suffix), TagLib::String::UTF8);
        tag->removeFrames("TIT2");
        auto frame = std::make_unique<TagLib::ID3v2::TextIdentificationFrame>(TagLib::ByteVector("TIT2"),
                                                                              TagLib::String::UTF16);
        frame->setText(title);
        tag->addFrame(frame.release());
    }
    const TagLib::ByteVector rendered = tag->render(TagLib::ID3v2::v3);
    // The size is passed along because the tag contains zero bytes.
    return std::string(rendered.data(), rendered.size());
}

std::uint64_t leading_tags_size(std::string_view head)
{
    std::uint64_t at = 0;
    // Several tags may follow one another, and their sizes add up. The condition also ends the
    // walk when a size leads past `head`, where substr would throw.
    while (at < head.size()) {
        const std::optional<std::uint64_t> tag = id3_tag_size(head.substr(static_cast<std::size_t>(at)));
        if (!tag) break;
        at += *tag;
    }
    return at;
}

Status tag_mp3_part(PartFile& file, const std::string& tag)
{
    // A served tag of any size is skipped whole; its header says how long it is.
    const Result<std::string> head = read_start(file, 64 * 1024);
    if (!head) {
        return fail(head.error());
    }
    const std::uint64_t served = leading_tags_size(*head);
    if (served > head->size()) {
        return fail("las etiquetas que trae el archivo son demasiado grandes");
    }
    return file.replace_head(tag, served);
}

Status tag_wav_part(PartFile& file, const std::string& tag)
{
    const Result<std::string> head = read_start(file, 12);
    // The length is tested before the substr calls, as a short file may give fewer than 12 bytes.
    if (!head || head->size() < 12 || head->substr(0, 4) != "RIFF" || head->substr(8, 4) != "WAVE") {
        return fail("el archivo no es un WAV");
    }
    const std::uintmax_t size = file.size();
    // The chunk's size field counts the tag alone, without the padding added below. With a file of
    // 1001 bytes and a tag of 101, the chunk grows from 109 to 110, then to 111 with the byte in
    // front; the total is 1112 and the RIFF size 1104.
    std::string chunk = "ID3 " + little_endian(static_cast<std::uint32_t>(tag.size())) + tag;
    if (chunk.size() % 2 != 0) {
        chunk.push_back('\0');  // chunks start at even offsets
    }
    // The file's size is padded to even too, so the chunk starts where a reader looks.
    if (size % 2 != 0) {
        chunk.insert(chunk.begin(), '\0');
    }
    const std::uintmax_t total = size + chunk.size();
    // The RIFF size has 32 bits and leaves out the first 8 bytes of the file.
    if (total - 8 > 0xFFFFFFFFu) {
        return fail("el WAV es demasiado grande para añadirle etiquetas");
    }
    // The chunk goes in before the header is rewritten: if this fails, the header still states the
    // old size.
    if (Status written = file.write(chunk); !written) {
        return written;
    }
    return file.replace_head("RIFF" + little_endian(static_cast<std::uint32_t>(total - 8)) + "WAVE", 12);
}

}  // namespace morvesk
