/*
 * Serves the cover of a task's version, or one of three broken covers when the dice say so. The
 * handler takes the task and version out of the path, looks the task up under the lock and turns
 * both into the song number that picks the colour. A path that does not lead to an existing
 * version gets a 404 before any fault is rolled.
 */
#include "answers.h"
#include "cover.h"
#include "service.h"

#include <httplib.h>

#include <algorithm>
#include <memory>

namespace morvesk::sim {

namespace {

constexpr std::size_t kTooLarge = 11u << 20;  // past the client's 10 MiB cap

}  // namespace

void Service::on_image(const httplib::Request& req, httplib::Response& res) {
    if (answer_script("image", req, res)) return;
    constexpr std::string_view prefix = "/image/";
    const std::string& path = req.path;
    // For "/image/abc/2.png" the slash is at 10, the folder is "abc" and the file "2.png". In a
    // path shorter than the prefix, find returns npos.
    const auto slash = path.find('/', prefix.size());
    std::optional<std::uint64_t> number;
    if (path.starts_with(prefix) && slash != std::string::npos) {
        const std::string folder = path.substr(prefix.size(), slash - prefix.size());
        const auto version = numbered_file(path.substr(slash + 1), ".png");
        // Held to the end of the block, since the task is read in place in the map.
        std::lock_guard lock(mutex_);
        const auto task = tasks_.find(folder);
        if (task != tasks_.end() && version && *version >= 1 &&
            *version <= static_cast<std::size_t>(options_.versions)) {
            number = song_number(task->second, static_cast<int>(*version), options_.versions);
        }
    }
    if (!number) {
        send_html_error(res, 404, "Not Found");
        return;
    }
    if (dice_.roll(Route::Image) == Fault::BadCover) {
        switch (dice_.pick(3)) {
        case 0:
            // HTML under an image content type.
            res.set_content("<html><body><p>Access denied</p></body></html>", "image/png");
            return;
        case 1: {
            // A real PNG padded with zeros beyond the limit. The shared pointer lets copies of the
            // provider use one 11 MiB buffer.
            auto body = std::make_shared<std::string>(cover_png(*number));
            body->resize(kTooLarge, '\0');
            res.set_content_provider(kTooLarge, "image/png",
                                     [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                         return sink.write(body->data() + offset, std::min<std::size_t>(length, 65536));
                                     });
            return;
        }
        default: {
            const std::string png = cover_png(*number);
            // The sink is never told that the body is done, so the PNG repeats until a write fails
            // or the simulator is stopping.
            res.set_chunked_content_provider("image/png", [this, png](std::size_t, httplib::DataSink& sink) {
                return !stopping() && sink.write(png.data(), png.size());
            });
            return;
        }
        }
    }
    res.set_content(cover_png(*number), "image/png");
}

}  // namespace morvesk::sim
