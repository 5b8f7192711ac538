// Double-clicked in Explorer, the command line gets a console of its own and no argument:
// it shows its help and waits for Enter instead of starting a paid run with the stored key.
// Started so by a program with nobody at the console (Task Scheduler, a hidden window,
// input from NUL), it shows the help and refuses, rather than waiting for ever.
#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>
#include <windows.h>

#include "engine/storage/windows_handle.h"
#include "engine/text/wide_text.h"
#include "simulator/simulator.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace {

using morvesk::WindowsHandle;

// A variable of this process for the test's length, put back as it was after.
class ScopedVariable {
public:
    ScopedVariable(const wchar_t* name, const std::wstring& value) : name_(name)
    {
        wchar_t buffer[32768];
        const DWORD size = ::GetEnvironmentVariableW(name, buffer, 32768);
        if (size > 0 && size < 32768) old_ = std::wstring(buffer, size);
        ::SetEnvironmentVariableW(name, value.c_str());
    }
    ~ScopedVariable() { ::SetEnvironmentVariableW(name_, old_ ? old_->c_str() : nullptr); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const wchar_t* name_;
    std::optional<std::wstring> old_;
};

// What the child would inherit: a stored key and the simulator as the service, so a run
// would show in the simulator's requests.
struct Surroundings {
    Surroundings() : simulator(options()) {}
    static morvesk::sim::Options options()
    {
        morvesk::sim::Options options;
        options.api_key = "double-click-key";
        return options;
    }
    morvesk::sim::Simulator simulator;
    morvesk::test::TempDir home;
    ScopedVariable appdata{L"APPDATA", (home.path() / "appdata").wstring()};
    ScopedVariable key{L"MORVESK_API_KEY", L"double-click-key"};
    ScopedVariable service{L"MORVESK_API_BASE_URL", *morvesk::wide_from_utf8(simulator.base_url())};
};

std::wstring cli_command()
{
    return L"\"" + *morvesk::wide_from_utf8(MORVESK_CLI_PATH) + L"\"";
}

// Everything written into the pipe until the child's end closes it.
std::string read_to_end(HANDLE pipe)
{
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
    return text;
}

TEST(DoubleClick, WithNobodyAtTheConsoleShowsTheHelpAndRefuses)
{
    Surroundings around;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE out_read = nullptr, out_write = nullptr;
    ASSERT_TRUE(::CreatePipe(&out_read, &out_write, &inherit, 0));
    WindowsHandle from_child(out_read), child_out(out_write);
    ::SetHandleInformation(from_child.get(), HANDLE_FLAG_INHERIT, 0);
    WindowsHandle nul(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                    OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(nul.valid());

    // A hidden console of its own with input from NUL, as a scheduled task may get.
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    startup.hStdInput = nul.get();
    startup.hStdOutput = child_out.get();
    startup.hStdError = child_out.get();
    std::wstring command = cli_command();
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NEW_CONSOLE, nullptr,
                                 nullptr, &startup, &info));
    WindowsHandle process(info.hProcess), thread(info.hThread);
    child_out = WindowsHandle();

    const std::string shown = read_to_end(from_child.get());
    ASSERT_EQ(::WaitForSingleObject(process.get(), 30000), static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD code = 0;
    ::GetExitCodeProcess(process.get(), &code);
    EXPECT_EQ(code, 2u);
    EXPECT_NE(shown.find("Uso: morvesk-cli"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Pulsa Intro"), std::string::npos) << shown;
    // Redirected output is UTF-8.
    EXPECT_NE(shown.find("versi\xC3\xB3n"), std::string::npos) << shown;
    EXPECT_TRUE(around.simulator.requests().empty());
}

// The text on the screen of the console this process is attached to.
std::wstring screen_text()
{
    WindowsHandle output(::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr));
    CONSOLE_SCREEN_BUFFER_INFO screen{};
    if (!output.valid() || !::GetConsoleScreenBufferInfo(output.get(), &screen)) return {};
    std::wstring text(static_cast<std::size_t>(screen.dwSize.X) * static_cast<std::size_t>(screen.dwSize.Y), L' ');
    DWORD read = 0;
    ::ReadConsoleOutputCharacterW(output.get(), text.data(), static_cast<DWORD>(text.size()), COORD{0, 0}, &read);
    text.resize(read);
    return text;
}

void press_enter()
{
    WindowsHandle input(::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr));
    INPUT_RECORD keys[2] = {};
    for (int i = 0; i < 2; ++i) {
        keys[i].EventType = KEY_EVENT;
        keys[i].Event.KeyEvent.bKeyDown = i == 0;
        keys[i].Event.KeyEvent.wRepeatCount = 1;
        keys[i].Event.KeyEvent.wVirtualKeyCode = VK_RETURN;
        keys[i].Event.KeyEvent.uChar.UnicodeChar = L'\r';
    }
    DWORD written = 0;
    ::WriteConsoleInputW(input.get(), keys, 2, &written);
}

// Attached to another process's console for its lifetime; back to the parent's after.
class ConsoleVisit {
public:
    explicit ConsoleVisit(DWORD process_id)
    {
        ::FreeConsole();
        attached_ = ::AttachConsole(process_id) != FALSE;
    }
    ~ConsoleVisit()
    {
        ::FreeConsole();
        ::AttachConsole(ATTACH_PARENT_PROCESS);
    }
    ConsoleVisit(const ConsoleVisit&) = delete;
    ConsoleVisit& operator=(const ConsoleVisit&) = delete;
    bool attached() const { return attached_; }

private:
    bool attached_ = false;
};

TEST(DoubleClick, ShowsTheHelpAndWaitsForEnterInsteadOfARun)
{
    Surroundings around;
    // A visible console of its own, its input and output that console: Explorer's double
    // click. Minimised, so it takes no focus from the desktop.
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWMINNOACTIVE;
    std::wstring command = cli_command();
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr,
                                 nullptr, &startup, &info));
    WindowsHandle process(info.hProcess), thread(info.hThread);
    // Attached only once the child has decided and sits waiting for Enter (its processor
    // time stands still): attaching adds this process to the console's list, and the
    // child would no longer find itself alone there.
    ULONGLONG used = ~0ull;
    const bool settled = morvesk::test::wait_until(
        [&] {
            if (::WaitForSingleObject(process.get(), 500) == WAIT_OBJECT_0) return true;
            FILETIME created{}, ended{}, kernel{}, user{};
            ::GetProcessTimes(process.get(), &created, &ended, &kernel, &user);
            const ULONGLONG now = (ULONGLONG{kernel.dwHighDateTime} << 32 | kernel.dwLowDateTime) +
                                  (ULONGLONG{user.dwHighDateTime} << 32 | user.dwLowDateTime);
            return std::exchange(used, now) == now;
        },
        std::chrono::seconds(30));
    ASSERT_TRUE(settled);
    if (::WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0) {
        DWORD code = 0;
        ::GetExitCodeProcess(process.get(), &code);
        ASSERT_EQ(code, 2u) << "ended without refusing";
        GTEST_SKIP() << "the child saw no visible console window (Wine shows none)";
    }
    ConsoleVisit visit(info.dwProcessId);
    ASSERT_TRUE(visit.attached());

    std::wstring shown;
    const bool waiting = morvesk::test::wait_until(
        [&] {
            shown = screen_text();
            return shown.find(L"Pulsa Intro para cerrar esta ventana.") != std::wstring::npos;
        },
        std::chrono::seconds(30));
    ASSERT_TRUE(waiting);
    EXPECT_NE(shown.find(L"Uso: morvesk-cli"), std::wstring::npos);
    // Characters, not UTF-8 bytes read in the console's code page.
    EXPECT_NE(shown.find(L"versi\u00F3n"), std::wstring::npos);
    EXPECT_EQ(::WaitForSingleObject(process.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(around.simulator.requests().empty());

    press_enter();
    ASSERT_EQ(::WaitForSingleObject(process.get(), 30000), static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD code = 1;
    ::GetExitCodeProcess(process.get(), &code);
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(around.simulator.requests().empty());
}

}  // namespace
