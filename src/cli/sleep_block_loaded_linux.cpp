// The command line's sleep block: the D-Bus leaf lives in the desktop module, loaded here,
// on the thread that asks (after the run has started), not before the first request.
#include "cli/desktop_module.h"
#include "ui/desktop/sleep_block.h"

namespace morvesk::desktop {

Result<std::unique_ptr<SleepBlock>> block_sleep(const std::string& reason)
{
    const Result<const cli::DesktopModule*> module = cli::desktop_module();
    if (!module) return fail(module.error());
    return (*module)->block_sleep(reason);
}

}  // namespace morvesk::desktop
