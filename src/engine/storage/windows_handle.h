/*
 * Gives a Win32 HANDLE a single owner that can be moved but not copied. A move leaves
 * INVALID_HANDLE_VALUE in the source, so its destructor closes nothing.
 */
#pragma once

#include <utility>

#include <windows.h>

// Windows only: a kernel handle closed when its owner goes away.
namespace morvesk {

class WindowsHandle {
public:
    explicit WindowsHandle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
    WindowsHandle(WindowsHandle&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
    WindowsHandle& operator=(WindowsHandle&& other) noexcept
    {
        // Without this test a self-move would close the handle it is meant to keep.
        if (this != &other) {
            close();
            handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
        }
        return *this;
    }
    WindowsHandle(const WindowsHandle&) = delete;
    WindowsHandle& operator=(const WindowsHandle&) = delete;
    ~WindowsHandle() { close(); }

    HANDLE get() const { return handle_; }
    // Both values count as empty because Win32 calls differ: CreateFile fails with
    // INVALID_HANDLE_VALUE, CreateEvent with null.
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    // Gives up ownership without closing.
    HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }

private:
    void close()
    {
        if (valid())
            ::CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

    HANDLE handle_;
};

}  // namespace morvesk
