#pragma once

#include <memory>
#include <string>

#include "engine/result.h"

namespace morvesk::desktop {

// While one lives, the system does not go to sleep for want of input; the display may
// still turn off. One leaf per platform; a process that dies releases it with it.
class SleepBlock {
public:
    virtual ~SleepBlock() = default;
};

// Asks the system for a block; `reason` is what the system shows as its holder's why.
// Windows ties the block to the calling thread: make and drop it on the same thread.
Result<std::unique_ptr<SleepBlock>> block_sleep(const std::string& reason);

}  // namespace morvesk::desktop
