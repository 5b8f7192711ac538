// The thread's execution state: the system stays up while the thread asks it to.
#include "ui/desktop/sleep_block.h"

#include <windows.h>

namespace morvesk::desktop {
namespace {

class ExecutionState final : public SleepBlock {
public:
    ~ExecutionState() override { SetThreadExecutionState(ES_CONTINUOUS); }
};

}  // namespace

Result<std::unique_ptr<SleepBlock>> block_sleep(const std::string&)
{
    if (SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) == 0) {
        return fail("el sistema rechazó la petición");
    }
    return std::unique_ptr<SleepBlock>(std::make_unique<ExecutionState>());
}

}  // namespace morvesk::desktop
