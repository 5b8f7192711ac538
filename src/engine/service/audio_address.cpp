/*
 * Rewrites an address in one comparable form, in two passes over the text. The first settles the
 * percent escapes, and the second lowers the scheme and the host in the result. An address without
 * "://" gets only the first pass.
 */
#include "engine/service/audio_address.h"

#include <algorithm>

namespace morvesk {
namespace {

int hex_value(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool is_unreserved(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string normalised_address(std::string_view url)
{
    constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(url.size());
    for (std::size_t at = 0; at < url.size(); ++at) {
        // Both digits must lie inside the text. A cut-off or malformed escape such as "%4" or
        // "%zz" leaves low at -1, and its characters are copied as they are.
        const int high = at + 2 < url.size() && url[at] == '%' ? hex_value(url[at + 1]) : -1;
        const int low = high >= 0 ? hex_value(url[at + 2]) : -1;
        if (low < 0) {
            out += url[at];
            continue;
        }
        // "%7e" is 7 * 16 + 14 = 126, an unreserved '~', and is decoded; "%2f" is a reserved '/',
        // and becomes "%2F", since decoding it would change the path's structure.
        const char decoded = static_cast<char>(high * 16 + low);
        if (is_unreserved(decoded)) {
            out += decoded;
        } else {
            out += {'%', HEX[high], HEX[low]};
        }
        // Skips the two digits just used, so nothing is decoded twice: "%2541" stays "%2541".
        at += 2;
    }
    // The scheme, and the host after any user part, up to the path.
    const std::size_t scheme_end = out.find("://");
    if (scheme_end == std::string::npos) {
        return out;
    }
    const std::size_t authority = scheme_end + 3;
    const std::size_t authority_end = std::min(out.find_first_of("/?#", authority), out.size());
    const std::size_t user_end = out.rfind('@', authority_end);
    const std::size_t host = user_end != std::string::npos && user_end >= authority ? user_end + 1 : authority;
    for (std::size_t i = 0; i < authority_end; ++i) {
        if (i < scheme_end || i >= host) {
            out[i] = lower(out[i]);
        }
    }
    return out;
}

}  // namespace morvesk
