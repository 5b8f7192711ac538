/*
 * Serves audio files, whole or in ranges, and acts out the faults of a bad download. on_audio
 * finds the source, rolls for a fault and turns it into a Delivery, which stream then carries out
 * piece by piece as httplib asks for bytes. Downloads sent in full are tallied through
 * count_served.
 */
#include "answers.h"
#include "service.h"

#include <httplib.h>

#include <algorithm>
#include <vector>

namespace morvesk::sim {

namespace {

constexpr std::size_t kChunk = 64 * 1024;

}  // namespace

void Service::on_audio(const httplib::Request& req, httplib::Response& res, bool other_host) {
    if (answer_script("audio", req, res)) return;
    auto source = audio_source(req.path);
    if (!source) {
        send_html_error(res, 404, "Not Found");
        return;
    }
    // RedirectOtherHost does not apply to RedirectedAudio, so a client that followed the redirect
    // is not redirected again.
    const auto fault = dice_.roll(other_host ? Route::RedirectedAudio : Route::Audio);
    if (fault == Fault::Audio404) {
        send_html_error(res, 404, "Not Found");
        return;
    }
    if (fault == Fault::RedirectOtherHost) {
        res.set_redirect(other_url_ + req.path, 302);
        return;
    }
    const Delivery delivery = fault == Fault::ResetMidBody ? Delivery::Reset
                              : fault == Fault::StallBody  ? Delivery::Stall
                                                           : Delivery::Full;
    // A range is never the whole file, so it must not count as served in full.
    stream(req.path, std::move(*source), delivery, !req.has_header("Range"), res);
}

void Service::stream(const std::string& path, AudioSource source, Delivery delivery, bool whole,
                     httplib::Response& res) {
    if (source.size == 0) {
        res.set_content("", source.content_type);
        if (delivery == Delivery::Full && whole) count_served(path, 1);
        return;
    }
    // Faulty deliveries go wrong halfway. For a full delivery the cut is the end of the file, so
    // the fault branch is not reached.
    const std::size_t cut = delivery == Delivery::Full ? source.size : source.size / 2;
    // Held by shared_ptr because the provider's captures are const inside the lambda, and copies
    // of it must share one state.
    struct Progress {
        bool stalled = false;
        std::vector<char> buffer;
    };
    const std::size_t size = source.size;
    const std::string content_type = source.content_type;
    res.set_content_provider(
        size, content_type,
        [this, path, fill = std::move(source.fill), size, delivery, whole, cut, progress = std::make_shared<Progress>()](
            std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            if (offset >= cut) {
                // Returning false makes httplib drop the connection short of the announced length.
                if (delivery == Delivery::Reset) return false;
                // The stall happens once; after the pause the rest of the file is sent normally.
                if (delivery == Delivery::Stall && !progress->stalled) {
                    progress->stalled = true;
                    if (!pause(options_.stall)) return false;
                }
            }
            std::size_t n = std::min(length, kChunk);
            // Ends a piece exactly at the cut. With 200000 bytes the cut is 100000, and the pieces
            // before it are 65536 and 34464 bytes.
            if (offset < cut) n = std::min(n, cut - offset);
            progress->buffer.resize(n);
            fill(offset, progress->buffer.data(), n);
            // Counted before the last bytes leave, so a client that has them all finds it.
            const bool last = delivery == Delivery::Full && whole && offset + n == size;
            if (last) count_served(path, 1);
            if (!sink.write(progress->buffer.data(), n)) {
                // The last piece did not go out, so the early count is taken back.
                if (last) count_served(path, -1);
                return false;
            }
            return true;
        });
}

}  // namespace morvesk::sim
