#include "cli/console.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>

#include <io.h>
#include <windows.h>

#include "engine/text/wide_text.h"

namespace morvesk::cli {
namespace {

// The console's own input, opened by name: standard input may be a file or NUL while the
// window (and its QuickEdit) is still there. One console per process, so one record.
HANDLE console_input = INVALID_HANDLE_VALUE;
DWORD saved_input_mode = 0;
std::atomic<bool> changed{false};

bool is_console(HANDLE handle)
{
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != FALSE;
}

}  // namespace

ConsoleSetup::ConsoleSetup()
{
    console_input = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
    if (console_input == INVALID_HANDLE_VALUE)
        return;  // no console at all
    if (!::GetConsoleMode(console_input, &saved_input_mode)) {
        ::CloseHandle(console_input);
        console_input = INVALID_HANDLE_VALUE;
        return;
    }
    // ENABLE_EXTENDED_FLAGS makes the QuickEdit bit count.
    ::SetConsoleMode(console_input, (saved_input_mode | ENABLE_EXTENDED_FLAGS) & ~DWORD{ENABLE_QUICK_EDIT_MODE});
    changed = true;
}

ConsoleSetup::~ConsoleSetup()
{
    restore_console();
}

void restore_console()
{
    if (!changed.exchange(false))
        return;
    ::SetConsoleMode(console_input, saved_input_mode);
    ::CloseHandle(console_input);
    console_input = INVALID_HANDLE_VALUE;
}

ConsoleFacts console_facts()
{
    ConsoleFacts facts;
    // A console made for this process lists this process alone; a command prompt's lists
    // the shell too.
    DWORD processes[2] = {};
    facts.own_console = ::GetConsoleProcessList(processes, 2) == 1;
    // Under Windows Terminal (a pseudo console) the console's window is a hidden stand-in,
    // owned by the terminal's window.
    const HWND window = ::GetConsoleWindow();
    facts.window_visible = window != nullptr && ::IsWindowVisible(window);
    const HWND owner = window != nullptr ? ::GetWindow(window, GW_OWNER) : nullptr;
    facts.owner_visible = owner != nullptr && ::IsWindowVisible(owner);
    facts.input_is_console = is_console(::GetStdHandle(STD_INPUT_HANDLE));
    facts.output_is_console = is_console(::GetStdHandle(STD_OUTPUT_HANDLE));
    return facts;
}

bool write_text(std::FILE* stream, std::string_view text)
{
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
    if (!is_console(handle))
        return std::fwrite(text.data(), 1, text.size(), stream) == text.size() && std::fflush(stream) == 0;
    std::fflush(stream);  // whatever the C library still holds goes first
    // Text the program made is UTF-8; a stray byte shows as U+FFFD rather than dropping the line.
    std::wstring wide;
    if (const std::optional<std::wstring> valid = wide_from_utf8(text)) {
        wide = *valid;
    } else {
        for (const char c : text) wide.push_back(static_cast<unsigned char>(c) < 0x80 ? static_cast<wchar_t>(c) : L'\uFFFD');
    }
    std::wstring_view rest = wide;
    while (!rest.empty()) {
        DWORD written = 0;
        auto chunk = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 8192));
        // Never half of a surrogate pair at the end of a piece: the console would show two
        // replacement marks for one character.
        if (chunk < rest.size() && rest[chunk - 1] >= 0xD800 && rest[chunk - 1] <= 0xDBFF) --chunk;
        if (!::WriteConsoleW(handle, rest.data(), chunk, &written, nullptr) || written == 0)
            return false;
        rest.remove_prefix(written);
    }
    return true;
}

}  // namespace morvesk::cli
