#include "engine/storage/song_tags.h"

#include <algorithm>
#include <memory>

#include "engine/storage/file_layer.h"
#include "engine/storage/id3_size.h"

#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/id3v2synchdata.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/synchronizedlyricsframe.h>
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
constexpr const char* CANNOT_COMPOSE = "no se pudo preparar la etiqueta";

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

// A comment and the lyrics are frames of one shape: a language and a text.
template <class Frame>
void set_spanish_text(TagLib::ID3v2::Tag& tag, const char* id, const std::string& value)
{
    if (value.empty()) {
        return;
    }
    tag.removeFrames(id);
    auto frame = std::make_unique<Frame>(ENCODING);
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

void set_timed_lyrics(TagLib::ID3v2::Tag& tag, const std::vector<TimedLine>& lines)
{
    if (lines.empty()) {
        return;
    }
    tag.removeFrames("SYLT");
    TagLib::ID3v2::SynchronizedLyricsFrame::SynchedTextList texts;
    for (const TimedLine& line : lines) {
        texts.append({static_cast<unsigned int>(std::max<std::int64_t>(line.start_ms, 0)), text(line.text)});
    }
    auto frame = std::make_unique<TagLib::ID3v2::SynchronizedLyricsFrame>(ENCODING);
    frame->setLanguage("spa");
    frame->setTimestampFormat(TagLib::ID3v2::SynchronizedLyricsFrame::AbsoluteMilliseconds);
    frame->setType(TagLib::ID3v2::SynchronizedLyricsFrame::Lyrics);
    frame->setSynchedText(texts);
    tag.addFrame(frame.release());
}

// TagLib rewrites a genre frame for ID3v2.3 in Latin-1, and a style of digits, "RX" or
// "CR" into a genre number that players show as a genre name: ours is rendered apart,
// and such a style ends in a zero-width space so that it reads as text.
TagLib::ByteVector genre_frame(std::string style)
{
    const bool number_like = std::all_of(style.begin(), style.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (number_like || style == "RX" || style == "CR") {
        style += "\u200B";
    }
    TagLib::ID3v2::TextIdentificationFrame frame(TagLib::ByteVector("TCON"), ENCODING);
    frame.setText(text(style));
    // The fields as rendered, under an ID3v2.3 header: plain size, no flags.
    const TagLib::ByteVector fields = frame.render().mid(10);
    TagLib::ByteVector out("TCON");
    out.append(TagLib::ByteVector::fromUInt(fields.size()));
    out.append(TagLib::ByteVector(2, '\0'));
    out.append(fields);
    return out;
}

// The rendered tag with `frame` first; the size in the header covers all after it.
TagLib::ByteVector with_frame(const TagLib::ByteVector& tag, const TagLib::ByteVector& frame)
{
    TagLib::ByteVector out = tag.mid(0, 6);
    out.append(TagLib::ID3v2::SynchData::fromUInt(tag.size() - 10 + frame.size()));
    out.append(frame);
    out.append(tag.mid(10));
    return out;
}

void fill(TagLib::ID3v2::Tag& tag, const SongTags& tags)
{
    set_text(tag, "TIT2", tags.title);
    set_text(tag, "TPE1", tags.artist);
    set_text(tag, "TALB", tags.album.empty() ? tags.title : tags.album);
    set_text(tag, "TRCK", std::to_string(tags.version) + "/" + std::to_string(tags.versions));
    if (!tags.style.empty()) {
        tag.removeFrames("TCON");  // ours goes in once rendered
    }
    if (!tags.year.empty()) {
        // A v2.4 date read from the file's own tag would come back as the year.
        tag.removeFrames("TDRC");
    }
    set_text(tag, "TYER", tags.year);
    set_text(tag, "TDAT", tags.day_month);
    if (tags.length_ms) {
        set_text(tag, "TLEN", std::to_string(*tags.length_ms));
    }
    set_spanish_text<TagLib::ID3v2::CommentsFrame>(tag, "COMM", tags.prompt);
    set_spanish_text<TagLib::ID3v2::UnsynchronizedLyricsFrame>(tag, "USLT", tags.lyrics);
    set_timed_lyrics(tag, tags.timed_lyrics);
    set_user_text(tag, TASK_ID, tags.task_id);
    set_user_text(tag, CLIP_ID, tags.clip_id);
    set_user_text(tag, MODEL, tags.model);
    if (tags.cover) {
        set_cover(tag, *tags.cover);
    }
}

// The served tags are never parsed unless small and plain: a compressed frame, chapters
// nested deep or many tiny frames cost the tagging library unbounded memory, stack or time.
constexpr std::uint64_t AUDIO_LOOKED_AT = 256 * 1024;
constexpr std::uint64_t PLAIN_TAG_MAX_BYTES = 1024 * 1024;
constexpr int PLAIN_TAG_MAX_FRAMES = 256;
constexpr int SERVED_TAGS_MAX = 16;

template <typename Member>
struct ParameterOf;
template <typename Class, typename Parameter>
struct ParameterOf<bool (Class::*)(Parameter) const> {
    using type = Parameter;
};

// The frame header type is TagLib's protected own; a derived class may still name it so.
struct FactoryTypes : TagLib::ID3v2::FrameFactory {
    using HeaderPointer = ParameterOf<decltype(&FactoryTypes::updateFrame)>::type;
};

// A factory that makes no frame: a tag found in what should be audio yields nothing, and
// the library stops reading it at its first frame.
class NoFrames : public TagLib::ID3v2::FrameFactory {
protected:
    bool updateFrame(FactoryTypes::HeaderPointer) const override { return false; }
};

std::uint32_t big_endian(const TagLib::ByteVector& bytes, unsigned int at, bool syncsafe)
{
    std::uint32_t value = 0;
    for (unsigned int i = at; i < at + 4; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        value = syncsafe ? (value << 7) | (byte & 0x7F) : (value << 8) | byte;
    }
    return value;
}

// One ID3v2.3 or v2.4 tag whose frames the library may read: not unsynchronised, no
// extended header, a few hundred frames at most, none compressed, encrypted, grouped or
// holding chapters.
bool is_plain(const TagLib::ByteVector& tag)
{
    const auto major = static_cast<unsigned char>(tag[3]);
    if ((major != 3 && major != 4) || (static_cast<unsigned char>(tag[5]) & 0xC0) != 0) {
        return false;
    }
    const std::uint64_t end = 10 + std::uint64_t{big_endian(tag, 6, true)};
    const unsigned char format_flags = major == 4 ? 0x4F : 0xE0;
    std::uint64_t at = 10;
    for (int frames = 0; at + 10 <= end && tag[static_cast<unsigned int>(at)] != '\0'; ++frames) {
        const auto here = static_cast<unsigned int>(at);
        const TagLib::ByteVector id = tag.mid(here, 4);
        for (const char c : id) {
            if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
                return false;
            }
        }
        if (frames == PLAIN_TAG_MAX_FRAMES || id == "CHAP" || id == "CTOC" ||
            (static_cast<unsigned char>(tag[here + 9]) & format_flags) != 0) {
            return false;
        }
        at += 10 + std::uint64_t{big_endian(tag, here + 4, major == 4)};
    }
    return at <= end;
}

// The bytes to show the library: the served tag when there is one plain tag, and the
// start of the audio after every served tag; `served` is how many bytes the tags take.
struct Head {
    TagLib::ByteVector bytes;
    std::uint64_t served = 0;
    bool plain = false;
};

std::optional<Head> read_head(const ByteSource& file)
{
    Head head;
    int tags = 0;
    for (; tags <= SERVED_TAGS_MAX; ++tags) {
        const std::optional<std::string> header = file(head.served, 10);
        if (!header) {
            return std::nullopt;
        }
        const std::optional<std::uint64_t> size = id3_tag_size(*header);
        if (!size) {
            break;
        }
        head.served += *size;
    }
    if (tags > SERVED_TAGS_MAX) {
        return head;  // no audio to show: refused as not MPEG
    }
    if (tags == 1 && head.served <= PLAIN_TAG_MAX_BYTES) {
        const std::optional<std::string> tag = file(0, static_cast<std::size_t>(head.served));
        if (!tag) {
            return std::nullopt;
        }
        head.bytes = TagLib::ByteVector(tag->data(), static_cast<unsigned int>(tag->size()));
        head.plain = tag->size() == head.served && is_plain(head.bytes);
        if (!head.plain) {
            head.bytes.clear();
        }
    }
    const std::optional<std::string> audio = file(head.served, AUDIO_LOOKED_AT);
    if (!audio) {
        return std::nullopt;
    }
    head.bytes.append(TagLib::ByteVector(audio->data(), static_cast<unsigned int>(audio->size())));
    return head;
}

Result<RenderedTag> render(const ByteSource& file, const SongTags& tags)
{
    std::optional<Head> head = read_head(file);
    if (!head) {
        return fail("no se pudo abrir el archivo");
    }
    static NoFrames no_frames;
    TagLib::ByteVectorStream stream(head->bytes);
    TagLib::MPEG::File audio(&stream, head->plain ? TagLib::ID3v2::FrameFactory::instance() : &no_frames,
                             /*readProperties=*/true, TagLib::MPEG::Properties::Fast);
    if (!audio.isValid() || audio.audioProperties() == nullptr || audio.firstFrameOffset() < 0) {
        return fail("no es audio MPEG");
    }
    // The served tags are replaced whole; a plain one gives its other frames to ours. The
    // audio after them stays byte for byte.
    RenderedTag rendered;
    rendered.replaces = head->served;
    std::unique_ptr<TagLib::ID3v2::Tag> fresh;
    TagLib::ID3v2::Tag* tag = nullptr;
    if (head->plain && audio.hasID3v2Tag()) {
        tag = audio.ID3v2Tag();
    } else {
        fresh = std::make_unique<TagLib::ID3v2::Tag>();
        tag = fresh.get();
    }
    fill(*tag, tags);
    TagLib::ByteVector bytes = tag->render(TagLib::ID3v2::v3);
    if (bytes.size() < 10) {
        return fail(CANNOT_COMPOSE);
    }
    if (!tags.style.empty()) {
        bytes = with_frame(bytes, genre_frame(tags.style));
    }
    rendered.bytes.assign(bytes.data(), bytes.size());
    return rendered;
}

// Our own tag may hold a cover of up to ten megabytes.
constexpr std::uint64_t OWN_TAG_MAX_BYTES = 16ull << 20;

std::optional<SavedIdentity> read_identity(const std::filesystem::path& path)
{
    const auto read = [&path](std::uint64_t offset, std::uint64_t max_bytes) -> std::optional<std::string> {
        auto bytes = files::read_regular(path, offset, max_bytes);
        return bytes ? std::optional<std::string>(std::move(bytes->text)) : std::nullopt;
    };
    const std::optional<std::string> header = read(0, 10);
    const std::optional<std::uint64_t> size = header ? id3_tag_size(*header) : std::nullopt;
    if (!size || *size > OWN_TAG_MAX_BYTES) {
        return std::nullopt;
    }
    const std::optional<std::string> tag = read(0, *size);
    if (!tag || tag->size() != *size) {
        return std::nullopt;
    }
    TagLib::ByteVector bytes(tag->data(), static_cast<unsigned int>(tag->size()));
    if (!is_plain(bytes)) {
        return std::nullopt;
    }
    TagLib::ByteVectorStream stream(bytes);
    TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), /*readProperties=*/false);
    TagLib::ID3v2::Tag* own = file.hasID3v2Tag() ? file.ID3v2Tag() : nullptr;
    if (own == nullptr) {
        return std::nullopt;
    }
    const auto* task = TagLib::ID3v2::UserTextIdentificationFrame::find(own, TASK_ID);
    const TagLib::ID3v2::FrameList tracks = own->frameList("TRCK");
    if (task == nullptr || task->fieldList().size() < 2 || tracks.isEmpty()) {
        return std::nullopt;
    }
    SavedIdentity identity;
    identity.task_id = task->fieldList().back().to8Bit(true);
    const std::string track = tracks.front()->toString().to8Bit(true);
    std::size_t digits = 0;
    while (digits < track.size() && digits < 9 && track[digits] >= '0' && track[digits] <= '9') {
        identity.version = identity.version * 10 + static_cast<std::size_t>(track[digits] - '0');
        ++digits;
    }
    if (digits == 0) {
        return std::nullopt;
    }
    return identity;
}

}  // namespace

std::optional<SavedIdentity> read_saved_identity(const std::filesystem::path& file)
{
    try {
        return read_identity(file);
    } catch (...) {
        return std::nullopt;
    }
}

Result<RenderedTag> render_song_tag(const ByteSource& file, const SongTags& tags)
{
    try {
        return render(file, tags);
    } catch (...) {
        // Whatever the tagging library throws (out of memory on a hostile file), the
        // song is published as served.
        return fail(CANNOT_COMPOSE);
    }
}

}  // namespace morvesk
