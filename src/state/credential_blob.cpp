/*
 * Turns a credential's bytes into a key, choosing between UTF-8 and UTF-16LE by the size and the
 * presence of a zero byte.
 */
#include "state/credential_blob.h"

#include <algorithm>

namespace morvesk::state {

QString key_from_credential_blob(const unsigned char* bytes, std::size_t size)
{
    const unsigned char* end = bytes + size;
    const bool wide = size % 2 == 0 && std::find(bytes, end, 0) != end;
    if (!wide)
        return QString::fromUtf8(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
    QString key;
    key.reserve(static_cast<qsizetype>(size / 2));
    // Low byte first: 0x41 0x00 gives U+0041. The even size lets `at` meet `end` exactly.
    for (const unsigned char* at = bytes; at != end; at += 2)
        key.append(QChar(static_cast<char16_t>(at[0] | (at[1] << 8))));
    // Some tools store the terminating NUL as part of the blob.
    while (key.endsWith(QChar(u'\0')))
        key.chop(1);
    return key;
}

}  // namespace morvesk::state
