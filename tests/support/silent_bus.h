#pragma once

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace morvesk::test {

// A bus address whose socket takes every connection and never says a word, as a hung bus
// daemon or a stale address does. POSIX only.
class SilentBus {
public:
    SilentBus();
    ~SilentBus();
    SilentBus(const SilentBus&) = delete;
    SilentBus& operator=(const SilentBus&) = delete;

    // Empty when the socket could not be made.
    std::string address() const { return address_; }

private:
    TempDir folder_;
    int listener_ = -1;
    std::string address_;
};

}  // namespace morvesk::test
