#include <cstdio>
#include <cstdlib>

#include "cli/desktop_module.h"
#include "cli/exit_codes.h"

namespace morvesk::cli {

const DesktopModule& required_desktop_module()
{
    const Result<const DesktopModule*> module = desktop_module();
    if (!module) {
        // Only where the module is loaded (Linux): the console takes UTF-8 there.
        std::fputs((module.error() + "\n").c_str(), stderr);
        std::_Exit(EXIT_REFUSED);
    }
    return **module;
}

QtSession::~QtSession()
{
    if (started_) required_desktop_module().end_qt();
}

std::string QtSession::stored_api_key()
{
    const DesktopModule& module = required_desktop_module();
    started_ = true;
    return module.load_api_key(argc_, argv_);
}

}  // namespace morvesk::cli
