#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "ui/desktop/sleep_block.h"
#include "engine/text/sinks.h"

namespace morvesk::desktop {

// How long the system has to answer before the work goes on without a block, and how long
// a way out waits for a granted block to be let go.
inline constexpr std::chrono::milliseconds ANSWER_WAIT{1000};
inline constexpr std::chrono::milliseconds RELEASE_WAIT{1000};

// The one line said when the computer may go to sleep during the work.
std::string cannot_stay_awake_line(const std::string& reason);

struct AwakeRequest;

// Keeps the computer awake for as long as it lives, around a run or a recovery. The block is
// asked for, held and let go on a thread of its own (Windows ties it to the thread that asked),
// so a desktop that never answers holds up nothing. When the system grants nothing, or does
// not answer within ANSWER_WAIT, it says so in one line, and the work goes on.
class StayAwake {
public:
    explicit StayAwake(LogSink log);
    // Lets the block go, or gives up asking, waiting up to RELEASE_WAIT for it.
    ~StayAwake();
    StayAwake(const StayAwake&) = delete;
    StayAwake& operator=(const StayAwake&) = delete;

    // Whether the system granted the block within `wait` (and it is still held).
    bool held_within(std::chrono::milliseconds wait) const;

private:
    std::shared_ptr<AwakeRequest> request_;
};

// Lets go of every block still held, for ways out that skip destructors (a second Ctrl-C,
// a closed window): waits up to RELEASE_WAIT in all.
void let_go_of_every_block();

}  // namespace morvesk::desktop
