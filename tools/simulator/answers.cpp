/*
 * Fills in the three kinds of answer the simulator's routes give: JSON, JSON refusals built on top
 * of it, and HTML error pages.
 */
#include "answers.h"

#include <httplib.h>

namespace morvesk::sim {

void send_json(httplib::Response& res, int status, const nlohmann::ordered_json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

void send_refusal(httplib::Response& res, int status, std::string_view message) {
    // The same number goes out as the HTTP status and as the body's code, so the two agree.
    send_json(res, status, {{"code", status}, {"msg", message}});
}

void send_html_error(httplib::Response& res, int status, std::string_view reason) {
    const std::string title = std::to_string(status) + " " + std::string(reason);
    res.status = status;
    res.set_content("<!DOCTYPE html>\n<html><head><title>" + title + "</title></head>\n<body><center><h1>" +
                        title + "</h1></center><hr><center>nginx</center></body></html>\n",
                    "text/html");
}

}  // namespace morvesk::sim
