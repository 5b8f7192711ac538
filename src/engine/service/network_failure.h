#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include <curl/curl.h>

#include "engine/service/http.h"

namespace morvesk {

// A failed exchange as code and people read it. `status` is the answer's HTTP status when
// one had begun, 0 otherwise: a connection cut before any answer is the network's doing.
http::Failure network_failure(CURLcode code, std::string_view curl_text, long status);
http::FailureKind network_failure_kind(CURLcode code, long status);

// The Spanish text a log line gives for a failed exchange. The common failures have
// texts of their own; for the rare rest curl's text is kept, made fit for a log line.
std::string network_error_text(CURLcode code, std::string_view curl_text);

// Failures the exchange itself decides on, beyond curl's.
std::string idle_timeout_text(std::chrono::milliseconds limit);
std::string deadline_text(std::chrono::milliseconds limit);
std::string body_too_large_text(std::uint64_t limit);
inline constexpr const char* STOPPED_TEXT = "se pidió detener la ejecución";

}  // namespace morvesk
