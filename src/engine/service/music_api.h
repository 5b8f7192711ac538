#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/service/api_config.h"
#include "engine/service/cover.h"
#include "engine/service/stop_signal.h"
#include "engine/text/sinks.h"
#include "engine/service/timings.h"

namespace morvesk {

class PartFile;

// Runs on a complete download just before it gets its name (to tag it); whatever it does,
// the file is published.
using BeforePublish = std::function<void(PartFile& file)>;

// A status query's record (nothing when the query failed) and the HTTP status it got,
// 0 when no answer arrived.
struct StatusAnswer {
    std::optional<nlohmann::json> record;
    long http_status = 0;
};

// One audio version of a finished task: its address and the service's id for it (the
// "id" beside "audioUrl"; empty when the answer gives none), which names the version
// across answers that list the versions in another order.
struct AudioVersion {
    std::string url;
    std::string clip_id;

    // What names this version from one answer to the next.
    const std::string& key() const { return clip_id.empty() ? url : clip_id; }
    bool operator==(const AudioVersion&) const = default;
};

// The service gives two versions; an answer with far more is kept to this many.
inline constexpr std::size_t MAX_AUDIO_VERSIONS = 10;

struct AudioVersions {
    std::vector<AudioVersion> kept;  // in the answer's order, without repeated addresses
    std::size_t ignored = 0;         // further addresses past MAX_AUDIO_VERSIONS
};

// What the last song's creation attempts said about the account, beyond that song.
enum class AccountProblem {
    none,
    key_refused,  // 401 or 403 on every attempt
    no_credits,   // the body's code 429 (the provider's "credits are insufficient")
};

// The program's only link to the music service. Every failure ends here as one
// Spanish log line and an empty result; nothing is thrown.
class SunoClient {
public:
    SunoClient(std::string api_key, LogSink log, std::string base_url, Timings timings = {});

    // "Authorization" and "Content-Type", for creation and status requests only. A key
    // with control characters is left out, since it would forge header lines.
    std::vector<std::string> headers() const;
    // Sets account_problem for the song it was asked for.
    std::optional<std::string> create_song(const std::string& title, const std::string& prompt);
    // The account's remaining credits; nothing, without a line, when the answer fails or
    // is odd.
    std::optional<long long> credits();
    std::optional<nlohmann::json> status(const std::string& task_id);
    StatusAnswer status_answer(const std::string& task_id);
    static std::string status_name(const nlohmann::json& record);
    // Waits that long, or less when the stop is asked meanwhile.
    void pause(std::chrono::milliseconds time) const;
    static AudioVersions audio_urls(const nlohmann::json& record);
    // Streams to a part file and gives it its name when complete: destination, or the
    // first free "<stem> (2)<ext>" … when that name is taken. Never replaces a file.
    // Returns the name the file was saved under.
    std::optional<std::filesystem::path> download(const std::string& url,
                                                  const std::filesystem::path& destination,
                                                  const BeforePublish& before_publish = {});

    std::string api_key;
    LogSink log;
    std::string base_url;
    Timings timings;
    AccountProblem account_problem = AccountProblem::none;
    bool disk_failed = false;  // the last download could not be written, whatever the service did
    // Set by the run that uses this client: after it no creation request leaves, and the
    // credits query and cover fetches end at once. A creation already sent is still read.
    const StopSignal* stop = nullptr;
    CoverMemory covers;
};

}  // namespace morvesk
