/*
 * Turns a .ts catalogue into a Catalogue and a Catalogue into the bytes of a .qm. read_ts streams
 * the XML and builds one message at a time, keeping it at its closing tag, and gives up on the
 * whole catalogue at the first entry it refuses. write_qm lays the messages end to end, notes the
 * hash and offset of each, and sorts that table before writing it ahead of the messages. The field
 * order, byte order and hash have to match what QTranslator expects, or its lookups find nothing.
 */
#include "qm_file.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include <QXmlStreamReader>

namespace morvesk::qt_texts {
namespace {

// The layout QTranslator reads (qtranslator.cpp): a magic number, then blocks of a tag,
// a big-endian 32-bit length and the data.
constexpr unsigned char MAGIC[16] = {0x3c, 0xb8, 0x64, 0x18, 0xca, 0xef, 0x9c, 0x95,
                                     0xcd, 0x21, 0x1c, 0xbf, 0x60, 0xa1, 0xbd, 0xdd};
// The two values above 0x7f need the cast: where char is signed they do not fit, and an enum of
// type char would not compile with them.
enum Block : char { HASHES = 0x42, MESSAGES = 0x69, NUMERUS_RULES = char(0x88), LANGUAGE = char(0xa7) };
enum Tag : char { END = 1, TRANSLATION = 3, SOURCE_TEXT = 6, CONTEXT = 7, COMMENT = 8 };

// Highest byte first whatever the machine's own order: 258 becomes 00 00 01 02.
void put32(QByteArray& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((value >> shift) & 0xff));
}

// A block of the file, or a field of a message: the same shape.
void put(QByteArray& out, char tag, const QByteArray& data)
{
    out.append(tag);
    put32(out, std::uint32_t(data.size()));
    out.append(data);
}

// Qt's hash of a text: the ELF hash of the source's and the comment's UTF-8 bytes in turn.
std::uint32_t text_hash(const QByteArray& source, const QByteArray& comment)
{
    std::uint32_t h = 0;
    for (const QByteArray* part : {&source, &comment}) {
        for (const char c : *part) {
            // The cast keeps bytes above 0x7f positive where char is signed, which accented UTF-8
            // text depends on. "ab" gives 0x61, then 0x610 + 0x62 = 0x672.
            h = (h << 4) + static_cast<unsigned char>(c);
            const std::uint32_t g = h & 0xf0000000u;
            if (g != 0)
                h ^= g >> 24;
            // The top four bits, already folded into the lower ones, are cleared, so h stays under
            // 28 bits and the next shift by 4 loses nothing.
            h &= ~g;
        }
    }
    return h == 0 ? 1 : h;
}

// Works on UTF-16 units, so a character beyond the basic plane goes out as its two surrogates. "ó"
// (U+00F3) becomes 00 F3.
QByteArray utf16_big_endian(const QString& text)
{
    QByteArray out;
    out.reserve(text.size() * 2);
    for (const QChar c : text) {
        out.append(char(c.unicode() >> 8));
        out.append(char(c.unicode() & 0xff));
    }
    return out;
}

// The number rules of the catalogue's language, as lrelease writes them for the
// languages with "one" and "other" (Spanish among them): form 0 where n == 1.
QByteArray one_and_other()
{
    return QByteArray("\x01\x01", 2);
}

}  // namespace

std::optional<Catalogue> read_ts(const QByteArray& ts, QString* error)
{
    Catalogue catalogue;
    QXmlStreamReader xml(ts);
    QString context;
    std::optional<Message> message;
    const auto refuse = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("line %1: %2").arg(xml.lineNumber()).arg(why);
        return std::nullopt;
    };
    bool seen_ts = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto name = xml.name();
            if (name == QLatin1String("TS")) {
                seen_ts = true;
                catalogue.language = xml.attributes().value(QLatin1String("language")).toString();
            } else if (name == QLatin1String("name")) {
                // readElementText also consumes the closing tag, so the loop goes on after it. The
                // context stays in force for each message that follows, until the next name
                // element.
                context = xml.readElementText();
            } else if (name == QLatin1String("message")) {
                if (xml.attributes().value(QLatin1String("numerus")) == QLatin1String("yes"))
                    return refuse(QStringLiteral("plural forms are not supported"));
                message = Message{context, {}, {}, {}};
            } else if (message && name == QLatin1String("source")) {
                message->source = xml.readElementText();
            } else if (message && name == QLatin1String("comment")) {
                message->comment = xml.readElementText();
            } else if (message && name == QLatin1String("translation")) {
                // The mere presence of the attribute is enough to refuse, whatever its value.
                if (xml.attributes().hasAttribute(QLatin1String("type")))
                    return refuse(QStringLiteral("an unfinished or obsolete translation"));
                message->translation = xml.readElementText();
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("message") && message) {
            // The comment is not required: it only tells apart equal source texts.
            if (message->context.isEmpty() || message->source.isEmpty() || message->translation.isEmpty())
                return refuse(QStringLiteral("a message without context, source or translation"));
            catalogue.messages.push_back(std::move(*message));
            // A moved-from optional still holds a value, so without the reset a stray source or
            // translation element outside a message would be taken for part of one.
            message.reset();
        }
    }
    // atEnd() is also true after a parse error, so malformed or truncated XML leaves the loop
    // quietly and is caught only here.
    if (xml.hasError())
        return refuse(xml.errorString());
    // Well-formed XML of some other kind would otherwise pass as an empty catalogue.
    if (!seen_ts)
        return refuse(QStringLiteral("no <TS> element"));
    return catalogue;
}

QByteArray write_qm(const Catalogue& catalogue)
{
    QByteArray messages;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> hashes;  // hash, offset
    for (const Message& message : catalogue.messages) {
        const QByteArray source = message.source.toUtf8();
        const QByteArray comment = message.comment.toUtf8();
        // The offset is taken before the message is appended, so it points at its first field.
        // With "Yes" → "Sí" in context "Q" and no comment, the fields take 9 + 5 + 8 + 6 bytes and
        // the end tag 1, so the next offset is 29.
        hashes.emplace_back(text_hash(source, comment), std::uint32_t(messages.size()));
        put(messages, TRANSLATION, utf16_big_endian(message.translation));
        put(messages, COMMENT, comment);
        put(messages, SOURCE_TEXT, source);
        put(messages, CONTEXT, message.context.toUtf8());
        // The end tag stands alone, with no length or data after it, so it does not go through
        // put.
        messages.append(END);
    }
    // Orders by hash, then by offset, so texts with equal hashes stay side by side in catalogue
    // order.
    std::sort(hashes.begin(), hashes.end());
    QByteArray table;
    for (const auto& [hash, offset] : hashes) {
        put32(table, hash);
        put32(table, offset);
    }

    QByteArray out(reinterpret_cast<const char*>(MAGIC), sizeof MAGIC);
    if (!catalogue.language.isEmpty())
        put(out, LANGUAGE, catalogue.language.toUtf8());
    put(out, HASHES, table);
    put(out, MESSAGES, messages);
    put(out, NUMERUS_RULES, one_and_other());
    return out;
}

}  // namespace morvesk::qt_texts
