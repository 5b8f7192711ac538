#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "engine/result.h"
#include "ui/desktop/sleep_block.h"

namespace morvesk::cli {

// What the command line needs of Qt and the desktop's services: the credential store (and
// Qt's application object it answers through), the sleep block and the folders Qt names.
// On Linux this lives in a module of its own, loaded the first time one is needed, so that
// a run whose key comes from the environment reaches the service without loading Qt, D-Bus
// or the keychain first.
struct DesktopModule {
    // The stored key (state::load_api_key); makes Qt's application object first.
    std::string (*load_api_key)(int& argc, char** argv);
    // Ends the application object, if one was made.
    void (*end_qt)();
    Result<std::unique_ptr<desktop::SleepBlock>> (*block_sleep)(const std::string& reason);
    // As state/desktop_folders.h, from Qt itself.
    std::filesystem::path (*home)();
    std::filesystem::path (*documents)();
    std::filesystem::path (*from_environment)(const std::string& text);
    std::string (*printable)(const std::string& text);
};

// The functions above, as they are linked into the program or its module.
const DesktopModule& linked_desktop_module();

// The module, loaded on the first call; the reason when it cannot be.
Result<const DesktopModule*> desktop_module();

// The module, or the end of the program with the reason when it cannot be loaded: for
// answers the program cannot go on without.
const DesktopModule& required_desktop_module();

// Takes the environment's locale for the C library (system error texts), as Qt's
// application object does on POSIX when it is made; nothing on Windows, where Qt does not.
void take_environment_locale();

// Qt's application object for the credential store, made only when the store is asked, and
// ended with this (after the run, as before). The locale is taken at once, where the
// application object used to be made.
class QtSession {
public:
    QtSession(int& argc, char** argv) : argc_(argc), argv_(argv) { take_environment_locale(); }
    ~QtSession();
    QtSession(const QtSession&) = delete;
    QtSession& operator=(const QtSession&) = delete;

    std::string stored_api_key();

private:
    int& argc_;
    char** argv_;
    bool started_ = false;
};

}  // namespace morvesk::cli
