/*
 * Starts a program as a child process on Windows, with its output and errors going to one file,
 * and lets a test stop it and collect its exit code. The constructor builds the command line and
 * the environment block by hand, since CreateProcessW takes each as a single string. From then on
 * the methods share one Running record, whose alive flag says that the process handles are still
 * held. A successful wait closes them, after which signal and kill do nothing and another wait
 * gives -1; the destructor ends a child that was not waited for.
 */
#include "support/child_process.h"

#include <chrono>
#include <csignal>
#include <cwctype>
#include <stdexcept>
#include <thread>
#include <vector>

#include <windows.h>

#include "engine/text/wide_text.h"

namespace morvesk::test {
namespace {

// One argument quoted the way the C runtime splits a command line back into argv.
std::wstring quoted(const std::wstring& arg)
{
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    // Backslashes are literal unless a quote follows them, so a run is counted and written only
    // once the next character is known. Before a quote it is doubled plus one: two backslashes and
    // a quote come out as five backslashes and the quote.
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

std::wstring upper(std::wstring text)
{
    for (auto& c : text) c = wchar_t(std::towupper(c));
    return text;
}

// This process's environment with the changes applied, as CreateProcessW wants it.
std::wstring environment_block(const std::map<std::string, std::string>& changes)
{
    // The map also keeps the block sorted by name and makes a change replace the inherited entry:
    // Path changed as PATH stays one variable.
    std::map<std::wstring, std::wstring> variables;  // by upper-case name: names ignore case
    if (wchar_t* block = GetEnvironmentStringsW()) {
        for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
            const std::wstring text = entry;
            const auto equals = text.find(L'=', 1);  // "=C:=C:\..." entries start with '='
            if (equals == std::wstring::npos) continue;
            variables[upper(text.substr(0, equals))] = text;
        }
        FreeEnvironmentStringsW(block);
    }
    for (const auto& [name, value] : changes) {
        const std::wstring key = upper(*wide_from_utf8(name));
        if (value.empty()) variables.erase(key);
        else variables[key] = *wide_from_utf8(name) + L"=" + *wide_from_utf8(value);
    }
    std::wstring block;
    for (const auto& [key, entry] : variables) block += entry + L'\0';
    // Each entry ends in its own null; one more marks the end of the block.
    return block + L'\0';
}

}  // namespace

std::vector<StopSignal> stop_signals()
{
    // Ctrl-C cannot be sent to one process group; Ctrl-Break reaches the same handler.
    return {{SIGBREAK, "Ctrl-Break"}};
}

// alive means the handles are held, not that the process still runs: a child that exited by itself
// stays alive here until wait collects it.
struct ChildProcess::Running {
    PROCESS_INFORMATION info{};
    bool alive = false;

    void close()
    {
        if (!alive) return;
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
        alive = false;
    }
};

ChildProcess::ChildProcess(const std::filesystem::path& program,
                           const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& env_changes,
                           const std::filesystem::path& output_file)
    : running_(std::make_unique<Running>()), output_file_(output_file)
{
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE output = CreateFileW(output_file.c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (output == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create the output file");

    std::wstring command = quoted(program.wstring());
    for (const auto& arg : args) command += L" " + quoted(*wide_from_utf8(arg));
    std::wstring environment = environment_block(env_changes);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output;
    startup.hStdError = output;
    // A group of its own, so Ctrl-Break reaches the child and not this process.
    const BOOL started = CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE,
                                        CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT,
                                        environment.data(), nullptr, &startup, &running_->info);
    // The child holds its own inherited handle by now. Closing this one before the check releases
    // it after a failed start too.
    CloseHandle(output);
    if (!started) throw std::runtime_error("cannot start " + program.string());
    running_->alive = true;
}

ChildProcess::~ChildProcess()
{
    if (running_->alive) {
        TerminateProcess(running_->info.hProcess, KILLED_EXIT_CODE);
        // TerminateProcess returns before the process is gone, so without this wait the child
        // could still hold the output file open afterwards.
        WaitForSingleObject(running_->info.hProcess, INFINITE);
        running_->close();
    }
}

void ChildProcess::signal(int) const
{
    if (running_->alive) GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, running_->info.dwProcessId);
}

// Imitates a logoff: polls every 50 ms until the child owns a top-level window, then sends each
// one found the question and the end of the session, whatever it answered. The bound covers only
// the search, as each message may take 5 seconds more. True means that a window was found, not
// that the child has exited.
bool ChildProcess::end_session(std::chrono::seconds bound) const
{
    struct Search {
        DWORD process;
        std::vector<HWND> windows;
    } search{running_->info.dwProcessId, {}};
    const auto limit = std::chrono::steady_clock::now() + bound;
    while (search.windows.empty() && running_->alive && std::chrono::steady_clock::now() < limit) {
        EnumWindows(
            [](HWND window, LPARAM found) -> BOOL {
                auto& into = *reinterpret_cast<Search*>(found);
                DWORD owner = 0;
                GetWindowThreadProcessId(window, &owner);
                if (owner == into.process) into.windows.push_back(window);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        if (search.windows.empty()) Sleep(50);
    }
    for (const HWND window : search.windows) {
        DWORD_PTR answer = 0;
        SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 5000, &answer);
        SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 5000, &answer);
    }
    return !search.windows.empty();
}

void ChildProcess::kill() const
{
    if (running_->alive) TerminateProcess(running_->info.hProcess, KILLED_EXIT_CODE);
}

// A timeout also gives -1 but keeps the handles, so wait can be called again, for instance after
// kill. Codes above the int range turn negative: 0xC0000005 comes out as -1073741819.
int ChildProcess::wait(std::chrono::seconds bound)
{
    if (!running_->alive) return -1;
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(bound).count();
    if (WaitForSingleObject(running_->info.hProcess, DWORD(milliseconds)) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(running_->info.hProcess, &code);
    running_->close();
    return int(code);
}

}  // namespace morvesk::test
