// The module's one entry point, found by name when the command line loads it.
#include "cli/desktop_module.h"

extern "C" __attribute__((visibility("default"))) const morvesk::cli::DesktopModule* morvesk_desktop_module()
{
    return &morvesk::cli::linked_desktop_module();
}
