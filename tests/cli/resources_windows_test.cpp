// What Explorer's Properties and the loader read from the program: its version, its
// copyright line and a manifest that follow the project, long paths allowed.
#include <string>

#include <gtest/gtest.h>
#include <windows.h>

#include "engine/text/wide_text.h"

namespace {

// Looks up one named string in a version block and copies it out, because the value found points
// into that block. A missing name gives an empty string, so the comparison fails and shows what
// was expected.
std::wstring version_string(const std::vector<char>& info, const wchar_t* name)
{
    void* value = nullptr;
    UINT size = 0;
    // The eight hexadecimal digits are a language and a code page; the program's string table must
    // be stored under this same pair or the query finds nothing.
    const std::wstring key = std::wstring(L"\\StringFileInfo\\0C0A04B0\\") + name;
    if (!::VerQueryValueW(info.data(), key.c_str(), &value, &size) || size == 0) return {};
    return static_cast<const wchar_t*>(value);
}

}  // namespace

TEST(Resources, VersionCopyrightAndManifestFollowTheProject)
{
    const std::wstring program = *morvesk::wide_from_utf8(MORVESK_CLI_PATH);
    const DWORD size = ::GetFileVersionInfoSizeW(program.c_str(), nullptr);
    // Zero is how the call reports failure, for instance when the program has no version resource.
    ASSERT_GT(size, 0u);
    std::vector<char> info(size);
    ASSERT_TRUE(::GetFileVersionInfoW(program.c_str(), 0, size, info.data()));
    EXPECT_EQ(version_string(info, L"ProductVersion"), *morvesk::wide_from_utf8(MORVESK_VERSION));
    EXPECT_EQ(version_string(info, L"LegalCopyright"),
              *morvesk::wide_from_utf8(MORVESK_COPYRIGHT) + L". MIT License");

    // Loaded as data, the program can be searched for resources without any of its code being run.
    const HMODULE module = ::LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    const HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
    ASSERT_NE(found, nullptr);
    const char* bytes = static_cast<const char*>(::LockResource(::LoadResource(module, found)));
    // Copied before the library is freed, since the bytes lie inside the mapped module.
    const std::string manifest(bytes, ::SizeofResource(module, found));
    ::FreeLibrary(module);
    // Manifest versions have four parts, so a project version of 1.2.3 is looked for as 1.2.3.0.
    EXPECT_NE(manifest.find(std::string("version=\"") + MORVESK_VERSION + ".0\""), std::string::npos) << manifest;
    EXPECT_NE(manifest.find("<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true"
                            "</longPathAware>"),
              std::string::npos)
        << manifest;
}
