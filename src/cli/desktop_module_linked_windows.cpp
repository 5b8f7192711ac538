// Windows links Qt and its credential store into the program itself.
#include "cli/desktop_module.h"

namespace morvesk::cli {

Result<const DesktopModule*> desktop_module()
{
    return &linked_desktop_module();
}

}  // namespace morvesk::cli
