/*
 * Scans a key byte by byte and rejects it at the first control character; an empty key passes, and
 * so do other non-ASCII characters.
 */
#include "engine/service/api_key.h"

namespace morvesk {

bool api_key_is_valid(std::string_view key)
{
    for (std::size_t i = 0; i < key.size(); ++i) {
        // Unsigned, so that bytes from 0x80 up do not turn negative and fall below 0x20.
        const auto byte = static_cast<unsigned char>(key[i]);
        if (byte < 0x20 || byte == 0x7f) {
            return false;
        }
        // U+0080 to U+009F, the C1 controls, in UTF-8.
        if (byte == 0xc2 && i + 1 < key.size()) {
            const auto next = static_cast<unsigned char>(key[i + 1]);
            if (next >= 0x80 && next <= 0x9f) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace morvesk
