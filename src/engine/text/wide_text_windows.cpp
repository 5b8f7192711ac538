/*
 * Converts between UTF-8 and UTF-16 through the Windows API, in two calls each way: the first
 * measures, the second fills a string of just that size. The strict flags make malformed input
 * fail, and a failure in either call comes back as nullopt.
 */
#include "engine/text/wide_text.h"

#include <windows.h>

namespace morvesk {

std::optional<std::wstring> wide_from_utf8(std::string_view text)
{
    // The API treats a zero length as an error, so empty text is answered here and stays distinct
    // from a failure.
    if (text.empty())
        return std::wstring();
    const int length = static_cast<int>(text.size());
    const int size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (size <= 0)
        return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, wide.data(), size) != size)
        return std::nullopt;
    return wide;
}

std::optional<std::string> utf8_from_wide(std::wstring_view text)
{
    if (text.empty())
        return std::string();
    const int length = static_cast<int>(text.size());
    const int size =
        ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return std::nullopt;
    std::string utf8(static_cast<std::size_t>(size), '\0');
    if (::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length, utf8.data(), size, nullptr,
                              nullptr) != size)
        return std::nullopt;
    return utf8;
}

}  // namespace morvesk
