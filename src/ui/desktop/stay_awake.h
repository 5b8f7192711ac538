#pragma once

#include <memory>

#include "ui/desktop/sleep_block.h"
#include "engine/text/sinks.h"

namespace morvesk::desktop {

// Keeps the computer awake for as long as it lives, around a run or a recovery, on the
// thread that does the work. When the system grants nothing it says so in one line, and
// the work goes on.
class StayAwake {
public:
    explicit StayAwake(const LogSink& log);
    ~StayAwake();
    StayAwake(const StayAwake&) = delete;
    StayAwake& operator=(const StayAwake&) = delete;

    bool held() const { return block_ != nullptr; }

private:
    std::unique_ptr<SleepBlock> block_;
};

}  // namespace morvesk::desktop
