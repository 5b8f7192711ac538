// Windows has no desktop bus: nothing to knock on.
#include "ui/desktop/silent_buses.h"

namespace morvesk::desktop {

SilentBuses keep_off_silent_buses()
{
    return {};
}

}  // namespace morvesk::desktop
