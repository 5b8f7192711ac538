#include "cli/desktop_module.h"

#include <optional>

#include <QCoreApplication>

#include "state/credentials.h"
#include "state/desktop_folders.h"

namespace morvesk::cli {
namespace {

std::optional<QCoreApplication>& application()
{
    static std::optional<QCoreApplication> made;
    return made;
}

// The credential store speaks D-Bus through Qt and answers through its event loop.
std::string load_api_key(int& argc, char** argv)
{
    if (!application()) application().emplace(argc, argv);
    return state::load_api_key();
}

void end_qt()
{
    application().reset();
}

}  // namespace

const DesktopModule& linked_desktop_module()
{
    static const DesktopModule module{
        .load_api_key = load_api_key,
        .end_qt = end_qt,
        .block_sleep = desktop::block_sleep,
        .home = state::folders::home,
        .documents = state::folders::documents,
        .from_environment = state::folders::from_environment,
        .printable = state::folders::printable,
    };
    return module;
}

}  // namespace morvesk::cli
