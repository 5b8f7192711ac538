// Windows links Qt and its credential store into the program itself.
#include "cli/desktop_module.h"

namespace morvesk::cli {

void take_environment_locale() {}

Result<const DesktopModule*> desktop_module()
{
    return &linked_desktop_module();
}

}  // namespace morvesk::cli
