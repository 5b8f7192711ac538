#pragma once

#include "faults.h"
#include "simulator/simulator.h"
#include "task.h"
#include "tune.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace morvesk::sim {

// A body served in chunks: from a cached tune or generated on the fly for a blob.
struct AudioSource {
    std::size_t size = 0;
    std::string content_type;
    std::function<void(std::size_t offset, char* out, std::size_t size)> fill;
};

// "<number><extension>" -> number, nothing for anything else.
std::optional<std::size_t> numbered_file(const std::string& name, std::string_view extension);

// Everything the simulated service knows and answers, shared by both listeners.
class Service {
public:
    explicit Service(Options options);

    void set_addresses(std::string base_url, std::string other_url);
    // Serves every route on `server`; `host` names the listener in the request log.
    void add_routes(httplib::Server& server, const std::string& host, bool other_host);
    // Releases stalled bodies at once; later stalls do not wait.
    void shut_down();

    void script(const std::string& route, Canned answer);
    void heal()
    {
        dice_.stop_faults();
        lyrics_dice_.stop_faults();
    }
    std::string add_blob(std::size_t bytes);
    void gateway_errors_for(int status, std::chrono::milliseconds duration);
    void hang_for(std::chrono::milliseconds duration);
    std::vector<Request> requests() const;
    std::map<std::string, std::string> served_audio() const;
    std::optional<std::string> audio_bytes(const std::string& path) const;
    std::optional<std::string> file_bytes(const std::string& url) const;

private:
    struct Conversion {
        std::string id;
        bool stems = false;  // voice and instrumental apart, else a WAV
        std::string task_id;
        std::string audio_id;
        std::size_t number = 0;  // order of acceptance, both kinds together
        int polls = 0;
    };
    void on_convert(const httplib::Request& req, httplib::Response& res, bool stems);
    void on_conversion_status(const httplib::Request& req, httplib::Response& res, bool stems);
    void on_file(const httplib::Request& req, httplib::Response& res);
    // The file behind /files/<conversion>/<name>.
    std::optional<std::string> conversion_file(const std::string& path) const;

    void record(const httplib::Request& req, const std::string& host);
    bool answer_script(const std::string& route, const httplib::Request& req, httplib::Response& res);
    bool authorized(const httplib::Request& req) const;
    void answer_fault(Fault fault, httplib::Response& res);
    // True when a gateway outage or a hang answered (or held) the request instead.
    bool answer_outage(const httplib::Request& req, httplib::Response& res);
    // After the task is made: the answer never reaches the client as it should.
    void lose_answer(Fault fault, const httplib::Request& req, httplib::Response& res);

    void on_create(const httplib::Request& req, httplib::Response& res);
    void on_status(const httplib::Request& req, httplib::Response& res);
    void on_credit(const httplib::Request& req, httplib::Response& res);
    void on_audio(const httplib::Request& req, httplib::Response& res, bool other_host);
    void on_image(const httplib::Request& req, httplib::Response& res);
    void on_lyrics(const httplib::Request& req, httplib::Response& res);

    enum class Delivery { Full, Reset, Stall };
    void stream(const std::string& path, AudioSource source, Delivery delivery, bool whole, httplib::Response& res);
    std::optional<AudioSource> audio_source(const std::string& path) const;
    std::shared_ptr<const std::string> song(const std::string& task_id, int version) const;
    void count_served(const std::string& path, int change);
    // False when woken by shut_down().
    bool pause(std::chrono::milliseconds duration);
    bool stopping();

    const Options options_;
    FaultDice dice_;
    // Dice of their own, so that asking for lyrics leaves the other routes' faults as they
    // were for a seed.
    FaultDice lyrics_dice_;
    mutable TuneMaker tunes_;
    std::string base_url_;
    std::string other_url_;

    mutable std::mutex mutex_;
    std::map<std::string, Task> tasks_;
    std::uint64_t created_ = 0;
    std::optional<long long> credits_;
    std::map<std::string, std::deque<Canned>> scripts_;
    std::vector<Request> requests_;
    std::map<std::string, int> served_;
    mutable std::map<std::string, std::shared_ptr<const std::string>> songs_;
    std::vector<std::size_t> blobs_;
    std::map<std::string, Conversion> conversions_;
    std::map<std::string, std::string> wav_by_audio_;  // audio id -> its WAV's conversion
    std::chrono::steady_clock::time_point gateway_until_{};
    int gateway_status_ = 503;
    std::chrono::steady_clock::time_point hang_until_{};

    std::mutex stop_mutex_;
    std::condition_variable stop_cv_;
    bool stopping_ = false;
};

}  // namespace morvesk::sim
