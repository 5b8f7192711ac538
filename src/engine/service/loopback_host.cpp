/*
 * Decides from the text alone, without resolving anything, whether a host is this computer. The
 * host is lowered once, compared with the fixed names, then checked as an IPv4 address by the
 * strict or the loose rule.
 */
#include "engine/service/loopback_host.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "engine/text/ascii_case.h"

namespace morvesk {
namespace {

bool is_decimal_octet(std::string_view part)
{
    // At most three digits reach std::stoi, so it can neither throw nor overflow.
    if (part.empty() || part.size() > 3 ||
        !std::all_of(part.begin(), part.end(), [](unsigned char c) { return std::isdigit(c); })) {
        return false;
    }
    return std::stoi(std::string(part)) <= 255;
}

bool is_ipv4_loopback(std::string_view host)
{
    int parts = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = host.find('.', start);
        const std::string_view part = host.substr(start, dot == std::string_view::npos ? dot : dot - start);
        // An empty part fails too, which refuses "127.0.0.1." and "127..0.1".
        if (!is_decimal_octet(part) || (parts == 0 && part != "127")) {
            return false;
        }
        ++parts;
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    // "127.1" gets here with 2 parts and "127.0.0.1.5" with 5; both are refused.
    return parts == 4;
}

// 127.0.0.0/8 as an address, not a name that starts so ("127.example.com").
bool starts_as_ipv4_loopback(std::string_view host)
{
    return host.starts_with("127.") &&
           std::all_of(host.begin(), host.end(), [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
}

}  // namespace

bool is_loopback_host(std::string_view host, LoopbackForms forms)
{
    const std::string lower = ascii_lower(host);
    if (lower == "localhost" || lower == "[::1]" || lower == "::1") {
        return true;
    }
    return forms == LoopbackForms::exact ? is_ipv4_loopback(lower) : starts_as_ipv4_loopback(lower);
}

}  // namespace morvesk
