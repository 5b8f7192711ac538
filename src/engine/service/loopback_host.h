#pragma once

#include <string_view>

namespace morvesk {

// How much of what names this computer counts. Each rule errs on its own safe side.
enum class LoopbackForms {
    // localhost, ::1 and 127.x.y.z with four decimal octets: where the key may travel in
    // clear, so that nothing a resolver might read otherwise passes.
    exact,
    // Also the short forms resolvers take as 127.0.0.0/8 ("127.1"): what never goes through
    // a proxy, since a proxy would only take it elsewhere.
    short_too,
};

// Whether `host` (any letter case, an IPv6 address with or without brackets) is this
// computer, in the forms given.
bool is_loopback_host(std::string_view host, LoopbackForms forms);

}  // namespace morvesk
