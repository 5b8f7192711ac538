/*
 * Performs single HTTP exchanges with libcurl, blocking the calling thread until they end. perform
 * sets up a fresh handle and lets libcurl call back into on_body for data and on_progress for
 * stall detection; both work on objects that live on perform's stack. Transport failures come back
 * in the Outcome, and an exception from the sink just aborts the transfer. fetch builds on perform
 * and gathers the body in memory.
 */
#include "engine/http.h"

#include <algorithm>
#include <array>

#include "engine/curl_handle.h"

namespace morvesk::http {
namespace {

constexpr long BUFFER_SIZE = 65536;
constexpr long MAX_REDIRECTS = 30;

// libcurl wants one global set-up before its first handle; a function-local static runs
// it once and safely even when the first exchange happens on a worker thread.
bool curl_ready()
{
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

struct BodyContext {
    CURL* easy;
    const BodySink* sink;
};

// libcurl takes a return value other than the byte count as an order to abort, so 0 for a
// non-empty chunk ends the transfer.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user)
{
    const std::size_t bytes = size * count;
    if (bytes == 0) {
        return 0;
    }
    auto& context = *static_cast<BodyContext*>(user);
    long status = 0;
    curl_easy_getinfo(context.easy, CURLINFO_RESPONSE_CODE, &status);
    try {
        return (*context.sink)(std::string_view(data, bytes), status) ? bytes : 0;
    } catch (...) {
        return 0;  // an exception must not cross libcurl's C frames
    }
}

// libcurl's own low-speed limit averages over several seconds, so a short time-out would
// let a stall run several times longer; this watches the byte counters instead.
struct IdleWatch {
    std::chrono::milliseconds limit;
    std::chrono::steady_clock::time_point last_activity = std::chrono::steady_clock::now();
    // No real count equals -1, so the first progress call registers as activity.
    curl_off_t bytes_seen = -1;
    bool fired = false;
};

int on_progress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent)
{
    auto& watch = *static_cast<IdleWatch*>(user);
    const auto now = std::chrono::steady_clock::now();
    // Any change counts, in upload as well as download. With a limit of 60000 ms, a silence of
    // exactly 60000 ms is still allowed; the first call after that returns 1, which makes libcurl
    // abort.
    if (received + sent != watch.bytes_seen) {
        watch.bytes_seen = received + sent;
        watch.last_activity = now;
        return 0;
    }
    if (now - watch.last_activity > watch.limit) {
        watch.fired = true;
        return 1;
    }
    return 0;
}

// Remembers the first option that fails and skips the rest, so perform needs one check at the end.
// Values go through a C variadic call, so integers must already be long or curl_off_t, as the
// option demands.
class Options {
public:
    explicit Options(CURL* easy) : easy_(easy) {}

    template <typename Value>
    void set(CURLoption option, Value value)
    {
        if (result_ == CURLE_OK) {
            result_ = curl_easy_setopt(easy_, option, value);
        }
    }
    CURLcode result() const { return result_; }

private:
    CURL* easy_;
    CURLcode result_ = CURLE_OK;
};

Outcome failure(std::string error)
{
    return Outcome{false, 0, std::move(error)};
}

}  // namespace

Outcome perform(const Request& request, const BodySink& sink)
{
    if (!curl_ready()) {
        return failure("libcurl could not be initialised");
    }
    CurlEasy easy(curl_easy_init());
    if (!easy) {
        return failure("libcurl could not create a handle");
    }
    CurlSlist headers;
    for (const std::string& header : request.headers) {
        // On failure the old list still belongs to headers. On success the returned head includes
        // the old entries, so ownership is released before the reset, which would otherwise free
        // them.
        curl_slist* head = curl_slist_append(headers.get(), header.c_str());
        if (head == nullptr) {
            return failure("out of memory");
        }
        (void)headers.release();
        headers.reset(head);
    }

    std::array<char, CURL_ERROR_SIZE> error_text{};
    BodyContext context{easy.get(), &sink};
    // At least 1 ms, since libcurl reads a connect time-out of 0 as its default.
    const std::chrono::milliseconds timeout{std::max<long long>(request.timeout.count(), 1)};
    IdleWatch idle{timeout};
    Options options(easy.get());
    options.set(CURLOPT_ERRORBUFFER, error_text.data());
    options.set(CURLOPT_URL, request.url.c_str());
    options.set(CURLOPT_PROTOCOLS_STR, "http,https");
    options.set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    options.set(CURLOPT_FOLLOWLOCATION, 1L);
    options.set(CURLOPT_MAXREDIRS, MAX_REDIRECTS);
    options.set(CURLOPT_NOSIGNAL, 1L);
    options.set(CURLOPT_FORBID_REUSE, 1L);
    options.set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout.count()));
    // Progress calls are off by default, and IdleWatch depends on them.
    options.set(CURLOPT_NOPROGRESS, 0L);
    options.set(CURLOPT_XFERINFOFUNCTION, &on_progress);
    options.set(CURLOPT_XFERINFODATA, static_cast<void*>(&idle));
    options.set(CURLOPT_BUFFERSIZE, BUFFER_SIZE);
    options.set(CURLOPT_WRITEFUNCTION, &on_body);
    options.set(CURLOPT_WRITEDATA, static_cast<void*>(&context));
    if (headers) {
        options.set(CURLOPT_HTTPHEADER, headers.get());
    }
    if (request.post_body) {
        options.set(CURLOPT_POST, 1L);
        // libcurl keeps only the pointer, so the body must stay unchanged until the transfer ends.
        // The explicit size lets it contain zero bytes.
        options.set(CURLOPT_POSTFIELDS, request.post_body->c_str());
        options.set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.post_body->size()));
    }
    if (options.result() != CURLE_OK) {
        return failure(curl_easy_strerror(options.result()));
    }

    const CURLcode result = curl_easy_perform(easy.get());
    Outcome outcome;
    // Read even after a failure: a body cut off midway can give status 200 with completed false.
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &outcome.status);
    outcome.completed = result == CURLE_OK;
    // Tested first, because libcurl's own text would speak only of a callback abort.
    if (idle.fired) {
        outcome.error = "Operation timed out: no data for " + std::to_string(timeout.count()) +
                        " milliseconds";
    } else if (!outcome.completed) {
        outcome.error = error_text[0] != '\0' ? std::string(error_text.data()) : curl_easy_strerror(result);
        while (!outcome.error.empty() && (outcome.error.back() == '\n' || outcome.error.back() == ' ')) {
            outcome.error.pop_back();
        }
    }
    return outcome;
}

Answer fetch(const Request& request)
{
    Answer answer;
    // Accepts every status, so the bodies of error answers are collected too.
    answer.outcome = perform(request, [&answer](std::string_view chunk, long) {
        answer.body.append(chunk);
        return true;
    });
    return answer;
}

std::string escape_query_value(std::string_view value)
{
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string escaped;
    for (const char c : value) {
        // Unsigned, so that bytes from 0x80 up give valid indices into HEX: the UTF-8 pair C3 B1
        // becomes %C3%B1, and a space becomes %20.
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                                byte == '_' || byte == '~';
        if (unreserved) {
            escaped.push_back(c);
        } else {
            escaped.push_back('%');
            escaped.push_back(HEX[byte >> 4]);
            escaped.push_back(HEX[byte & 0x0F]);
        }
    }
    return escaped;
}

}  // namespace morvesk::http
