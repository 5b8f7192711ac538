#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/result.h"
#include "engine/service/http.h"
#include "engine/service/timings.h"
#include "engine/storage/part_file.h"
#include "engine/text/sinks.h"

namespace morvesk {

// Runs on a complete download just before it gets its name (to tag it); whatever it does,
// the file is published.
using BeforePublish = std::function<void(PartFile& file)>;

// Why a download saved nothing; already logged.
struct DownloadFailure {
    bool disk = false;  // the file could not be written, whatever the service did
    // When the disk was not at fault: the exchange's own kind, `refused` for an HTTP
    // refusal, `malformed` for an answer that is no whole audio file.
    http::FailureKind kind = http::FailureKind::other;
    long status = 0;  // the HTTP status of a refusal
};

// An audio file received whole as its part file, not named yet: what goes in front of it
// (its tag) is written before publish() names it. Dropped unnamed, its part file goes.
class ReceivedAudio {
public:
    ReceivedAudio(std::unique_ptr<PartFile> file, std::string wanted_name);
    PartFile& file() { return *file_; }
    // Gives it its name, never replacing a file, and gives that name. A failure is logged
    // as the download's own.
    Result<std::filesystem::path, DownloadFailure> publish(const LogSink& log);

private:
    std::unique_ptr<PartFile> file_;
    std::string wanted_name_;  // for the line of a failure
};

// Streams an audio file to a part file for `destination` and stops there; the failures
// and their lines are download_audio's.
Result<ReceivedAudio, DownloadFailure> receive_audio(const std::string& url, const std::filesystem::path& destination,
                                                     const Timings& timings, const LogSink& log,
                                                     http::ConnectionCache* connections = nullptr);

// Streams an audio file to a part file and gives it its name when complete: destination,
// or the first free "<stem> (2)<ext>" … when that name is taken. Never replaces a file,
// never sends the program's headers. Gives the name the file was saved under.
Result<std::filesystem::path, DownloadFailure> download_audio(const std::string& url,
                                                              const std::filesystem::path& destination,
                                                              const Timings& timings, const LogSink& log,
                                                              const BeforePublish& before_publish,
                                                              http::ConnectionCache* connections = nullptr);

}  // namespace morvesk
