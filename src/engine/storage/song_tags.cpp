#include "engine/storage/song_tags.h"

#include <algorithm>
#include <fstream>
#include <memory>

#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/unsynchronizedlyricsframe.h>

namespace morvesk {
namespace {

constexpr auto ENCODING = TagLib::String::UTF16;

TagLib::String text(const std::string& utf8)
{
    return TagLib::String(utf8, TagLib::String::UTF8);
}

constexpr const char* TASK_ID = "MORVESK_TASK_ID";
constexpr const char* CLIP_ID = "MORVESK_CLIP_ID";
constexpr const char* MODEL = "MORVESK_MODEL";

void set_text(TagLib::ID3v2::Tag& tag, const char* id, const std::string& value)
{
    if (value.empty()) {
        return;
    }
    tag.removeFrames(id);
    auto frame = std::make_unique<TagLib::ID3v2::TextIdentificationFrame>(TagLib::ByteVector(id), ENCODING);
    frame->setText(text(value));
    tag.addFrame(frame.release());
}

void set_user_text(TagLib::ID3v2::Tag& tag, const char* description, const std::string& value)
{
    if (value.empty()) {
        return;
    }
    while (TagLib::ID3v2::UserTextIdentificationFrame* old =
               TagLib::ID3v2::UserTextIdentificationFrame::find(&tag, description)) {
        tag.removeFrame(old);
    }
    tag.addFrame(new TagLib::ID3v2::UserTextIdentificationFrame(text(description), TagLib::StringList(text(value)),
                                                                ENCODING));
}

void set_comment(TagLib::ID3v2::Tag& tag, const std::string& value)
{
    if (value.empty()) {
        return;
    }
    tag.removeFrames("COMM");
    auto frame = std::make_unique<TagLib::ID3v2::CommentsFrame>(ENCODING);
    frame->setLanguage("spa");
    frame->setText(text(value));
    tag.addFrame(frame.release());
}

void set_lyrics(TagLib::ID3v2::Tag& tag, const std::string& value)
{
    if (value.empty()) {
        return;
    }
    tag.removeFrames("USLT");
    auto frame = std::make_unique<TagLib::ID3v2::UnsynchronizedLyricsFrame>(ENCODING);
    frame->setLanguage("spa");
    frame->setText(text(value));
    tag.addFrame(frame.release());
}

void set_cover(TagLib::ID3v2::Tag& tag, const TagPicture& cover)
{
    for (TagLib::ID3v2::Frame* frame : TagLib::ID3v2::FrameList(tag.frameList("APIC"))) {
        const auto* picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frame);
        if (picture != nullptr && picture->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover) {
            tag.removeFrame(frame);
        }
    }
    auto frame = std::make_unique<TagLib::ID3v2::AttachedPictureFrame>();
    frame->setTextEncoding(ENCODING);
    frame->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
    frame->setMimeType(text(cover.mime_type));
    frame->setPicture(TagLib::ByteVector(cover.bytes.data(), static_cast<unsigned int>(cover.bytes.size())));
    tag.addFrame(frame.release());
}

void fill(TagLib::ID3v2::Tag& tag, const SongTags& tags)
{
    set_text(tag, "TIT2", tags.title);
    set_text(tag, "TALB", tags.title);
    set_text(tag, "TRCK", std::to_string(tags.version) + "/" + std::to_string(tags.versions));
    set_text(tag, "TCON", tags.style);
    if (!tags.year.empty()) {
        // A v2.4 date read from the file's own tag would come back as the year.
        tag.removeFrames("TDRC");
    }
    set_text(tag, "TYER", tags.year);
    set_text(tag, "TDAT", tags.day_month);
    if (tags.length_ms) {
        set_text(tag, "TLEN", std::to_string(*tags.length_ms));
    }
    set_comment(tag, tags.prompt);
    set_lyrics(tag, tags.lyrics);
    set_user_text(tag, TASK_ID, tags.task_id);
    set_user_text(tag, CLIP_ID, tags.clip_id);
    set_user_text(tag, MODEL, tags.model);
    if (tags.cover) {
        set_cover(tag, *tags.cover);
    }
}

// The head of the file: a tag at its start and the first audio frames are all the tag
// needs. Read with a plain shared read, because the part file stays open for writing
// (and locked) until it is published; bounded, because the tag's size comes from the service.
constexpr std::uint64_t AUDIO_LOOKED_AT = 256 * 1024;
constexpr std::uint64_t LARGEST_TAG_KEPT = 32 * 1024 * 1024;

std::optional<TagLib::ByteVector> read_head(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    char header[10] = {};
    in.read(header, sizeof header);
    std::uint64_t wanted = AUDIO_LOOKED_AT;
    if (in.gcount() == sizeof header && std::string_view(header, 3) == "ID3") {
        // Four 7-bit bytes, then the footer's 10 bytes when the flags say so.
        std::uint64_t size = 0;
        for (int i = 6; i < 10; ++i) {
            size = (size << 7) | (static_cast<unsigned char>(header[i]) & 0x7f);
        }
        size += 10 + ((static_cast<unsigned char>(header[5]) & 0x10) != 0 ? 10 : 0);
        wanted += std::min(size, LARGEST_TAG_KEPT);
    }
    in.clear();
    in.seekg(0);
    TagLib::ByteVector bytes(static_cast<unsigned int>(wanted), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(wanted));
    if (in.bad()) {
        return std::nullopt;
    }
    bytes.resize(static_cast<unsigned int>(in.gcount()));
    return bytes;
}

}  // namespace

TagAttempt render_song_tag(const std::filesystem::path& file, const SongTags& tags)
{
    const std::optional<TagLib::ByteVector> head = read_head(file);
    if (!head) {
        return {{}, "no se pudo abrir el archivo"};
    }
    TagLib::ByteVectorStream stream(*head);
    TagLib::MPEG::File audio(&stream, TagLib::ID3v2::FrameFactory::instance(), /*readProperties=*/true,
                             TagLib::MPEG::Properties::Fast);
    if (!audio.isValid() || audio.audioProperties() == nullptr || audio.firstFrameOffset() < 0) {
        return {{}, "no es audio MPEG"};
    }
    RenderedTag rendered;
    std::unique_ptr<TagLib::ID3v2::Tag> fresh;
    TagLib::ID3v2::Tag* tag = nullptr;
    stream.seek(0);
    // Only a tag at the very start is replaced; the audio after it stays byte for byte.
    if (audio.hasID3v2Tag() && stream.readBlock(3) == TagLib::ByteVector("ID3")) {
        tag = audio.ID3v2Tag();
        rendered.replaces = tag->header()->completeTagSize();
    } else {
        fresh = std::make_unique<TagLib::ID3v2::Tag>();
        tag = fresh.get();
    }
    fill(*tag, tags);
    const TagLib::ByteVector bytes = tag->render(TagLib::ID3v2::v3);
    if (bytes.isEmpty()) {
        return {{}, "TagLib no pudo componer la etiqueta"};
    }
    rendered.bytes.assign(bytes.data(), bytes.size());
    return {std::move(rendered), {}};
}

}  // namespace morvesk
