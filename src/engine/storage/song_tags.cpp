#include "engine/storage/song_tags.h"

#include <memory>

#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tfilestream.h>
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

}  // namespace

TagAttempt render_song_tag(const std::filesystem::path& file, const SongTags& tags)
{
    TagLib::FileStream stream(file.c_str(), /*openReadOnly=*/true);
    if (!stream.isOpen()) {
        return {{}, "no se pudo abrir el archivo"};
    }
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
