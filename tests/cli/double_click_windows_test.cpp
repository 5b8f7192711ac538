// Double-clicked in Explorer, the command line gets a console of its own and no argument:
// it shows its help and waits for Enter instead of starting a paid run with the stored key.
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <windows.h>

#include "engine/storage/windows_handle.h"
#include "engine/text/wide_text.h"
#include "simulator/simulator.h"
#include "support/temp_dir.h"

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

std::string read_available(HANDLE pipe)
{
    std::string text;
    DWORD waiting = 0;
    while (::PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr) && waiting > 0) {
        char buffer[4096];
        DWORD got = 0;
        if (!::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) || got == 0) break;
        text.append(buffer, got);
    }
    return text;
}

TEST(DoubleClick, ShowsTheHelpAndWaitsForEnterInsteadOfARun)
{
    morvesk::sim::Options options;
    options.api_key = "double-click-key";
    morvesk::sim::Simulator simulator(options);
    morvesk::test::TempDir home;
    // The child inherits these: a stored key and the simulator as the service, so a run
    // would show in the simulator's requests.
    const ScopedVariable appdata(L"APPDATA", (home.path() / "appdata").wstring());
    const ScopedVariable key(L"MORVESK_API_KEY", L"double-click-key");
    const ScopedVariable service(L"MORVESK_API_BASE_URL", morvesk::wide_from_utf8(simulator.base_url()));

    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE in_read = nullptr, in_write = nullptr, out_read = nullptr, out_write = nullptr;
    ASSERT_TRUE(::CreatePipe(&in_read, &in_write, &inherit, 0));
    ASSERT_TRUE(::CreatePipe(&out_read, &out_write, &inherit, 0));
    WindowsHandle child_in(in_read), to_child(in_write), from_child(out_read), child_out(out_write);
    ::SetHandleInformation(to_child.get(), HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(from_child.get(), HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    startup.hStdInput = child_in.get();
    startup.hStdOutput = child_out.get();
    startup.hStdError = child_out.get();
    std::wstring command = L"\"" + morvesk::wide_from_utf8(MORVESK_CLI_PATH) + L"\"";
    PROCESS_INFORMATION info{};
    // A console made for it alone, as Explorer gives a double-clicked console program.
    ASSERT_TRUE(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NEW_CONSOLE,
                                 nullptr, nullptr, &startup, &info));
    WindowsHandle process(info.hProcess), thread(info.hThread);
    child_in = WindowsHandle();
    child_out = WindowsHandle();

    // Still there after a while: waiting for Enter, not running and not gone.
    EXPECT_EQ(::WaitForSingleObject(process.get(), 2000), static_cast<DWORD>(WAIT_TIMEOUT));
    const std::string shown = read_available(from_child.get());
    EXPECT_NE(shown.find("Uso: morvesk-cli"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Pulsa Intro para cerrar esta ventana."), std::string::npos) << shown;
    EXPECT_TRUE(simulator.requests().empty());

    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(to_child.get(), "\r\n", 2, &written, nullptr));
    ASSERT_EQ(::WaitForSingleObject(process.get(), 30000), static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD code = 1;
    ::GetExitCodeProcess(process.get(), &code);
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(simulator.requests().empty());
}

}  // namespace
