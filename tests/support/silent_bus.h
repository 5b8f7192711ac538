#pragma once

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace morvesk::test {

// A bus address whose socket takes every connection and then says nothing, as a hung bus
// daemon or a stale address does: from the start, or once the handshake is done (the
// bus's Hello is never answered). POSIX only.
class SilentBus {
public:
    enum class Silent { from_the_start, after_the_handshake };

    explicit SilentBus(Silent when = Silent::from_the_start);
    ~SilentBus();
    SilentBus(const SilentBus&) = delete;
    SilentBus& operator=(const SilentBus&) = delete;

    // Empty when the socket could not be made.
    std::string address() const { return address_; }

private:
    void answer_handshakes();

    TempDir folder_;
    int listener_ = -1;
    std::string address_;
    std::thread answering_;
    std::vector<int> connections_;  // kept open, never answered again; by answering_ alone
};

}  // namespace morvesk::test
