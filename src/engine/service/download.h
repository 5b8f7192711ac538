#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "engine/result.h"
#include "engine/service/http.h"
#include "engine/service/timings.h"
#include "engine/text/sinks.h"

namespace morvesk {

class PartFile;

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

// Streams an audio file to a part file and gives it its name when complete: destination,
// or the first free "<stem> (2)<ext>" … when that name is taken. Never replaces a file,
// never sends the program's headers. Gives the name the file was saved under.
Result<std::filesystem::path, DownloadFailure> download_audio(const std::string& url,
                                                              const std::filesystem::path& destination,
                                                              const Timings& timings, const LogSink& log,
                                                              const BeforePublish& before_publish,
                                                              http::ConnectionCache* connections = nullptr);

}  // namespace morvesk
