#pragma once

#include <string>
#include <string_view>

namespace morvesk {

// An address as compared with another: scheme and host in lower case, escapes of
// unreserved characters decoded and the other escapes in upper case (RFC 3986, 6.2.2).
// Two addresses of one recording written differently compare equal this way.
std::string normalised_address(std::string_view url);

}  // namespace morvesk
