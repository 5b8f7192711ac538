#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace morvesk {

// A download in the making: written as "<destination>.part" and given the destination's
// name only once complete, so that a cut-off file never carries the real name. The part
// file is removed when the object goes away without having been published.
class PartFile {
public:
    explicit PartFile(std::filesystem::path destination);
    ~PartFile();
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    bool is_open() const { return descriptor_ >= 0; }
    // Creates or truncates the part file.
    bool open();
    bool write(std::string_view chunk);
    // Closes the file and renames it to the destination, never replacing a file there.
    bool publish();
    // The operating system's text for the last failure.
    const std::string& error() const { return error_; }

private:
    bool fail_with_errno();
    bool close_descriptor();

    std::filesystem::path destination_;
    std::filesystem::path part_;
    int descriptor_ = -1;
    bool created_ = false;
    bool published_ = false;
    std::string error_;
};

}  // namespace morvesk
