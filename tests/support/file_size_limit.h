#pragma once

#include <cstdint>
#include <memory>

namespace morvesk::test {

// Caps the size of files this process may write, the way a full disk would stop it.
// Windows has no such cap; there available() is false and the object does nothing.
class FileSizeLimit {
public:
    static bool available();

    explicit FileSizeLimit(std::uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct Previous;
    std::unique_ptr<Previous> previous_;
};

}  // namespace morvesk::test
