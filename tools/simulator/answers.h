#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace httplib {
struct Response;
}

namespace morvesk::sim {

void send_json(httplib::Response& res, int status, const nlohmann::ordered_json& body);
// {"code": code, "msg": message}, the provider's way of saying no.
void send_refusal(httplib::Response& res, int status, std::string_view message);
// The kind of page a proxy or CDN puts in front of a failing service.
void send_html_error(httplib::Response& res, int status, std::string_view reason);

}  // namespace morvesk::sim
