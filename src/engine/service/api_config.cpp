/*
 * Chooses the base address that requests are built on, and checks the shape of a model name. An
 * override from the environment has to pass one gate, which first asks whether it reads as an
 * absolute address and then judges its scheme and host. The host is cut out by hand, so that the
 * loopback test sees neither user part nor port.
 */
#include "engine/service/api_config.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <utility>

#include "engine/service/loopback_host.h"
#include "engine/text/ascii_case.h"
#include "engine/text/environment.h"

namespace morvesk {
namespace {

std::string without_trailing_slashes(std::string url)
{
    while (!url.empty() && url.back() == '/') {
        url.pop_back();
    }
    return url;
}

// The host of an absolute address: after the scheme and any user part, before the port.
std::string_view host_of(std::string_view url)
{
    const std::size_t scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos) {
        return {};
    }
    std::string_view authority = url.substr(scheme_end + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        // Only a port may follow the brackets: "[::1]example.com" names no host at all.
        if (close == std::string_view::npos || (close + 1 < authority.size() && authority[close + 1] != ':')) {
            return {};
        }
        return authority.substr(0, close + 1);
    }
    return authority.substr(0, authority.find(':'));
}

// An absolute address: a scheme, "://", a host, and no spaces or control characters.
bool looks_like_url(std::string_view url)
{
    const std::size_t scheme_end = url.find("://");
    // The two tests on scheme_end come first: past them the text is not empty, which front()
    // needs.
    if (scheme_end == std::string_view::npos || scheme_end == 0 ||
        !std::isalpha(static_cast<unsigned char>(url.front())) || host_of(url).empty()) {
        return false;
    }
    const std::string_view scheme = url.substr(0, scheme_end);
    return std::all_of(scheme.begin(), scheme.end(),
                       [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; }) &&
           std::none_of(url.begin(), url.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; });
}

constexpr const char* KEY_TRAVELS =
    "la API Key solo viaja por https, o por http hacia este mismo equipo "
    "(localhost, 127.x.x.x o [::1]).";

// Whether the key may be sent to `url`, and if not, why not.
Status key_may_travel_to(std::string_view url)
{
    const std::string lower = ascii_lower(url);
    if (!looks_like_url(lower)) {
        return fail("MORVESK_API_BASE_URL no es una dirección válida: se espera, por ejemplo, "
                    "https://servidor o http://localhost:8080.");
    }
    if (lower.starts_with("https://")) {
        return {};
    }
    if (lower.starts_with("http://")) {
        if (is_loopback_host(host_of(lower), LoopbackForms::exact)) {
            return {};
        }
        return fail(std::string("MORVESK_API_BASE_URL usa http hacia otro equipo: ") + KEY_TRAVELS);
    }
    return fail(std::string("MORVESK_API_BASE_URL no usa https: ") + KEY_TRAVELS);
}

}  // namespace

Result<std::string> choose_api_base_url()
{
    const std::optional<std::string> override_value = environment_variable("MORVESK_API_BASE_URL");
    // Set but empty counts as unset. The compiled-in address does not pass through the gate below.
    if (!override_value || override_value->empty()) {
        return without_trailing_slashes(MORVESK_DEFAULT_API_BASE_URL);
    }
    if (const Status allowed = key_may_travel_to(*override_value); !allowed) {
        return fail(allowed.error());
    }
    return without_trailing_slashes(*override_value);
}

bool model_name_is_valid(std::string_view name)
{
    return !name.empty() && name.size() <= 16 &&
           name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") == std::string_view::npos;
}

}  // namespace morvesk
