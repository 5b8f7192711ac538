#include "engine/service/http.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

#include "engine/service/connection_cache.h"
#include "engine/service/curl_handle.h"
#include "engine/service/loopback_host.h"
#include "engine/service/network_failure.h"
#include "engine/service/proxy_rules.h"
#include "engine/service/system_network.h"
#include "engine/text/environment.h"
#include "engine/text/log_text.h"
#include "engine/text/ascii_case.h"

namespace morvesk::http {
namespace {

constexpr long BUFFER_SIZE = 65536;
constexpr long MAX_REDIRECTS = 30;
constexpr long POST_MAX_IDLE_SECONDS = 2;

// libcurl wants one global set-up before its first handle; a function-local static runs
// it once and safely even when the first exchange happens on a worker thread.
bool curl_ready()
{
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

Head head_of(CURL* easy)
{
    Head head;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &head.status);
    const char* content_type = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &content_type) == CURLE_OK && content_type != nullptr) {
        head.content_type = content_type;
    }
    curl_header* header = nullptr;
    for (std::size_t index = 0;
         curl_easy_header(easy, "Content-Encoding", index, CURLH_HEADER, -1, &header) == CURLHE_OK; ++index) {
        if (!head.content_encoding.empty()) {
            head.content_encoding += ", ";
        }
        head.content_encoding += header->value;
        if (index + 1 >= header->amount) {
            break;
        }
    }
    return head;
}

struct BodyContext {
    BodyContext(CURL* easy, const BodySink& sink, std::optional<std::uint64_t> max_bytes)
        : easy(easy), sink(&sink), max_bytes(max_bytes)
    {
    }

    CURL* easy;
    const BodySink* sink;
    std::optional<std::uint64_t> max_bytes;
    std::uint64_t received = 0;
    bool too_large = false;
    bool redirecting = false;  // this answer only points elsewhere: its body is dropped
    std::optional<Head> head;
};

bool is_redirect(long status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Where the answer of this exchange points; nothing when it is not a redirect.
std::optional<std::string> redirect_target(CURL* easy, long status)
{
    const char* location = nullptr;
    if (!is_redirect(status) || curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location) != CURLE_OK ||
        location == nullptr)
        return std::nullopt;
    return std::string(location);
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user)
{
    const std::size_t bytes = size * count;
    if (bytes == 0) {
        return 0;
    }
    auto& context = *static_cast<BodyContext*>(user);
    try {
        // Each exchange has one answer (redirects are followed by perform), so its head is
        // read once.
        if (!context.head) {
            context.head = head_of(context.easy);
            // Where a redirect leads is known only once the transfer ends; its Location
            // header is already here.
            curl_header* location = nullptr;
            context.redirecting = is_redirect(context.head->status) &&
                                  curl_easy_header(context.easy, "Location", 0, CURLH_HEADER, -1, &location) ==
                                      CURLHE_OK;
        }
        if (context.redirecting) {
            return bytes;
        }
        if (context.max_bytes && bytes > *context.max_bytes - context.received) {
            context.too_large = true;
            return 0;
        }
        context.received += bytes;
        return (*context.sink)(std::string_view(data, bytes), *context.head) ? bytes : 0;
    } catch (...) {
        return 0;  // an exception must not cross libcurl's C frames
    }
}

// libcurl's own low-speed limit averages over several seconds, so a short time-out would
// let a stall run several times longer; this watches the byte counters instead. The
// deadline catches what the idle watch cannot: a byte now and then resets it.
struct TimeWatch {
    std::chrono::milliseconds idle_limit;
    std::optional<std::chrono::milliseconds> deadline;
    const StopSignal* stop = nullptr;
    const StopSignal* stop_until_sent = nullptr;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();  // redirects included
    std::chrono::steady_clock::time_point last_activity = start;
    curl_off_t bytes_seen = -1;
    bool idle_fired = false;
    bool deadline_fired = false;
    bool stop_fired = false;
};

int on_progress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent)
{
    auto& watch = *static_cast<TimeWatch*>(user);
    if (watch.stop != nullptr && watch.stop->is_set()) {
        watch.stop_fired = true;
        return 1;
    }
    // No byte of the body has left yet: nothing can have been made or paid for.
    if (watch.stop_until_sent != nullptr && sent == 0 && watch.stop_until_sent->is_set()) {
        watch.stop_fired = true;
        return 1;
    }
    const auto now = std::chrono::steady_clock::now();
    if (watch.deadline && now - watch.start > *watch.deadline) {
        watch.deadline_fired = true;
        return 1;
    }
    if (received + sent != watch.bytes_seen) {
        watch.bytes_seen = received + sent;
        watch.last_activity = now;
        return 0;
    }
    if (now - watch.last_activity > watch.idle_limit) {
        watch.idle_fired = true;
        return 1;
    }
    return 0;
}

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

Failure other_failure(std::string text)
{
    return {FailureKind::other, std::move(text)};
}

// "scheme://host:port" in libcurl's reading; empty when it cannot read the address.
std::string origin_of(const std::string& url)
{
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parts(curl_url(), &curl_url_cleanup);
    if (!parts || curl_url_set(parts.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
    std::string origin;
    for (const CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
        char* text = nullptr;
        if (curl_url_get(parts.get(), part, &text, CURLU_DEFAULT_PORT) != CURLUE_OK) return {};
        origin += text;
        origin += '|';
        curl_free(text);
    }
    return origin;
}

bool is_authorization(const std::string& header)
{
    constexpr std::string_view NAME = "authorization:";
    return header.size() >= NAME.size() &&
           std::equal(NAME.begin(), NAME.end(), header.begin(),
                      [](char a, char b) { return a == ascii_lower(b); });
}

// The ways this libcurl can log in to a proxy with the user's own Windows logon.
unsigned long logon_methods()
{
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    unsigned long methods = 0;
    if (info->features & CURL_VERSION_SPNEGO) methods |= CURLAUTH_NEGOTIATE;
    if (info->features & CURL_VERSION_NTLM) methods |= CURLAUTH_NTLM;
    return methods;
}

// A POST's body, handed to libcurl once. On a kept connection found dead before any answer
// libcurl sends the request again on a new one, rewinding the body first: that rewind is
// refused once any of the body has left, since the first request may have arrived (a paid
// creation must not go twice).
struct PostBody {
    std::string_view text;
    std::size_t handed = 0;
};

std::size_t read_post_body(char* buffer, std::size_t size, std::size_t count, void* user)
{
    auto& body = *static_cast<PostBody*>(user);
    const std::size_t bytes = std::min(size * count, body.text.size() - body.handed);
    std::copy_n(body.text.data() + body.handed, bytes, buffer);
    body.handed += bytes;
    return bytes;
}

int rewind_post_body(void* user, curl_off_t offset, int origin)
{
    const auto& body = *static_cast<const PostBody*>(user);
    return offset == 0 && origin == SEEK_SET && body.handed == 0 ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
}

// The key must never cross a proxy in clear, and a service on this computer needs none.
bool goes_direct(const std::string& url)
{
    return is_loopback_host(url_target(url).host, LoopbackForms::short_too);
}

// Whether the whole request left: after that the server may have acted on it, whatever
// became of its answer.
bool whole_request_sent(CURL* easy, const Request& request, bool post)
{
    long request_bytes = 0;
    curl_easy_getinfo(easy, CURLINFO_REQUEST_SIZE, &request_bytes);
    if (request_bytes <= 0) return false;
    if (!post) return true;
    curl_off_t uploaded = 0;
    curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &uploaded);
    return uploaded >= static_cast<curl_off_t>(request.post_body->size());
}

// A 407, to the request itself or to the tunnel's CONNECT: the proxy wants a user and a
// password. The proxy is named without the credentials its variable may hold.
std::optional<Failure> proxy_refusal(CURL* easy, long status, const std::optional<std::string>& proxy,
                                     const std::string& url)
{
    long connect_status = 0;
    curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &connect_status);
    if (connect_status != 407 && status != 407) return std::nullopt;
    const std::optional<std::string> used = proxy ? proxy : environment_proxy(url_target(url).scheme, environment_variable);
    std::string host = used ? proxy_host(*used) : std::string();
    if (host.empty()) {
        const char* address = nullptr;
        if (curl_easy_getinfo(easy, CURLINFO_PRIMARY_IP, &address) == CURLE_OK && address != nullptr) host = address;
    }
    return Failure{FailureKind::proxy_auth,
                   "El proxy " + clean_for_log(host) +
                       " pide usuario y contraseña (HTTP 407); configúralos en la variable de proxy o en el sistema.",
                   407, false};
}

// One request and its answer; a redirect is reported, not followed.
struct Hop {
    const std::string& url;
    bool post;
    bool authorization;  // false: the Authorization header stays behind
};

struct HopResult {
    Outcome outcome;
    std::optional<std::string> next_url;
};

HopResult exchange(const Request& request, const Hop& hop, const BodySink& sink, TimeWatch& watch)
{
    const ConnectionCache::Lease easy = ConnectionCache::lease_from(request.connections);
    if (!easy) {
        return {fail(network_failure(CURLE_FAILED_INIT, {}, 0)), {}};
    }
    CurlSlist headers;
    for (const std::string& header : request.headers) {
        if (!hop.authorization && is_authorization(header)) continue;
        curl_slist* head = curl_slist_append(headers.get(), header.c_str());
        if (head == nullptr) {
            return {fail(network_failure(CURLE_OUT_OF_MEMORY, {}, 0)), {}};
        }
        (void)headers.release();
        headers.reset(head);
    }
    // Without "Expect: 100-continue" the body follows the head at once, so what was sent
    // is plain when the answer is lost.
    if (hop.post) {
        curl_slist* head = curl_slist_append(headers.get(), "Expect:");
        if (head == nullptr) {
            return {fail(network_failure(CURLE_OUT_OF_MEMORY, {}, 0)), {}};
        }
        (void)headers.release();
        headers.reset(head);
    }

    std::array<char, CURL_ERROR_SIZE> error_text{};
    BodyContext context(easy.get(), sink, request.max_body_bytes);
    watch.bytes_seen = -1;
    watch.last_activity = std::chrono::steady_clock::now();
    Options options(easy.get());
    options.set(CURLOPT_ERRORBUFFER, error_text.data());
    options.set(CURLOPT_URL, hop.url.c_str());
    options.set(CURLOPT_PROTOCOLS_STR, "http,https");
    // Followed by perform, each hop through the proxy its own address gets.
    options.set(CURLOPT_FOLLOWLOCATION, 0L);
    options.set(CURLOPT_NOSIGNAL, 1L);
    options.set(CURLOPT_FORBID_REUSE, request.connections == nullptr ? 1L : 0L);
    options.set(CURLOPT_SSL_OPTIONS, tls_options());
    if (const std::string bundle = certificate_bundle(); !bundle.empty()) {
        options.set(CURLOPT_CAINFO, bundle.c_str());
        options.set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    }
    const bool direct = goes_direct(hop.url);
    const std::optional<std::string> proxy = direct ? std::nullopt : system_proxy(hop.url, request.stop);
    if (direct) {
        options.set(CURLOPT_PROXY, "");  // also over the proxy variables
    } else if (proxy) {
        options.set(CURLOPT_PROXY, proxy->c_str());
        // An office proxy may want the Windows logon (NTLM, Kerberos): the current user's,
        // as the browsers give it.
        if (const unsigned long methods = logon_methods(); methods != 0) {
            options.set(CURLOPT_PROXYAUTH, methods);
            options.set(CURLOPT_PROXYUSERPWD, ":");
        }
    }
    options.set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(watch.idle_limit.count()));
    options.set(CURLOPT_NOPROGRESS, 0L);
    options.set(CURLOPT_XFERINFOFUNCTION, &on_progress);
    options.set(CURLOPT_XFERINFODATA, static_cast<void*>(&watch));
    // Only a hint: this libcurl refuses a new size on a kept handle whose last exchange
    // failed before connecting, and the default size works too.
    (void)curl_easy_setopt(easy.get(), CURLOPT_BUFFERSIZE, BUFFER_SIZE);
    options.set(CURLOPT_WRITEFUNCTION, &on_body);
    options.set(CURLOPT_WRITEDATA, static_cast<void*>(&context));
    if (headers) {
        options.set(CURLOPT_HTTPHEADER, headers.get());
    }
    PostBody body{hop.post ? std::string_view(*request.post_body) : std::string_view()};
    if (hop.post) {
        // Only on a connection used moments ago: a server may close one idle for longer
        // just as the request crosses, and a request lost that way is not sent again.
        options.set(CURLOPT_MAXAGE_CONN, POST_MAX_IDLE_SECONDS);
        options.set(CURLOPT_POST, 1L);
        options.set(CURLOPT_READFUNCTION, &read_post_body);
        options.set(CURLOPT_READDATA, static_cast<void*>(&body));
        options.set(CURLOPT_SEEKFUNCTION, &rewind_post_body);
        options.set(CURLOPT_SEEKDATA, static_cast<void*>(&body));
        options.set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.post_body->size()));
    }
    if (options.result() != CURLE_OK) {
        return {fail(network_failure(options.result(), {}, 0)), {}};
    }

    const CURLcode result = curl_easy_perform(easy.get());
    const Head head = head_of(easy.get());
    if (std::optional<Failure> refused = proxy_refusal(easy.get(), head.status, proxy, hop.url)) {
        return {fail(std::move(*refused)), {}};
    }
    // A refused rewind means libcurl was about to send the request again: the first went
    // out whole on a kept connection that then died, whatever the counters say now.
    const bool sent = whole_request_sent(easy.get(), request, hop.post) || result == CURLE_SEND_FAIL_REWIND;
    const auto failed = [&head, sent](FailureKind kind, std::string text) -> HopResult {
        return {fail(Failure{kind, std::move(text), head.status, sent}), {}};
    };
    if (context.too_large) {
        return failed(FailureKind::too_large, body_too_large_text(*request.max_body_bytes));
    }
    if (watch.stop_fired) {
        return failed(FailureKind::stopped, STOPPED_TEXT);
    }
    if (watch.deadline_fired) {
        return failed(FailureKind::timed_out, deadline_text(*request.deadline));
    }
    if (watch.idle_fired) {
        return failed(FailureKind::timed_out, idle_timeout_text(watch.idle_limit));
    }
    if (result != CURLE_OK) {
        std::string_view curl_text(error_text.data());
        while (!curl_text.empty() && (curl_text.back() == '\n' || curl_text.back() == ' ')) {
            curl_text.remove_suffix(1);
        }
        Failure failure = network_failure(result, curl_text, head.status);
        failure.sent = sent;
        return {fail(std::move(failure)), {}};
    }
    return {head, redirect_target(easy.get(), head.status)};
}

}  // namespace

Outcome perform(const Request& request, const BodySink& sink)
{
    if (!curl_ready()) {
        return fail(other_failure("no se pudo iniciar libcurl"));
    }
    const std::chrono::milliseconds timeout{std::max<long long>(request.timeout.count(), 1)};
    TimeWatch watch{timeout, request.deadline, request.stop, request.stop_until_sent};
    // Redirects are followed here rather than by libcurl, so that each address gets its own
    // proxy; the rules are libcurl's own.
    const std::string first_origin = origin_of(request.url);
    std::string url = request.url;
    bool post = request.post_body.has_value();
    bool authorization = true;
    for (long redirects = 0;; ++redirects) {
        // Checked before each connection, so a refused address is never reached.
        if (request.address_rule) {
            if (const Status allowed = request.address_rule(url); !allowed) {
                return fail(other_failure(allowed.error()));
            }
        }
        HopResult hop = exchange(request, Hop{url, post, authorization}, sink, watch);
        if (!hop.next_url) {
            return hop.outcome;
        }
        const long status = hop.outcome->status;
        if (redirects == MAX_REDIRECTS) {
            return fail(network_failure(CURLE_TOO_MANY_REDIRECTS, {}, status));
        }
        if (status == 303 || ((status == 301 || status == 302) && post)) {
            post = false;
        }
        // The key never goes to another host, port or scheme.
        authorization = authorization && !first_origin.empty() && origin_of(*hop.next_url) == first_origin;
        url = std::move(*hop.next_url);
    }
}

Result<Reply, Failure> fetch(const Request& request)
{
    std::string body;
    Outcome outcome = perform(request, [&body](std::string_view chunk, const Head&) {
        body.append(chunk);
        return true;
    });
    if (!outcome) {
        return fail(outcome.error());  // a cut-off body is never read
    }
    return Reply{std::move(*outcome), std::move(body)};
}

std::string escape_query_value(std::string_view value)
{
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string escaped;
    for (const char c : value) {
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
