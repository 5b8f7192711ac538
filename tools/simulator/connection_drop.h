#pragma once

namespace httplib {
struct Request;
}

namespace morvesk::sim {

// Ends the connection the request came on at once, without an answer: with a reset, or
// closed in order. False where the platform cannot.
bool drop_connection(const httplib::Request& req, bool reset);

}  // namespace morvesk::sim
