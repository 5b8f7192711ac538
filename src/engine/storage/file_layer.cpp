#include <system_error>
#include <thread>

#include "engine/storage/file_layer.h"
#include "engine/storage/file_layer_leaf.h"
#include "engine/storage/path_text.h"

namespace morvesk::files {

Result<FileLock> FileLock::acquire(const std::filesystem::path& file, std::chrono::milliseconds wait,
                                   const std::function<bool()>& cancelled)
{
    Result<FileHandle> opened = leaf::open_lock_file(file);
    if (!opened) {
        return fail(opened.error());
    }
    // Polled rather than waited on: a blocking lock could not be given up on when the
    // user stops or the time is over.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const Result<leaf::LockTry> tried = leaf::try_lock(*opened, file);
        if (!tried) {
            return fail(tried.error());
        }
        if (*tried == leaf::LockTry::taken) {
            return FileLock(std::move(*opened));
        }
        if (cancelled && cancelled()) {
            return fail("espera interrumpida: " + utf8_from_path(file));
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return fail("otro programa lo tiene bloqueado: " + utf8_from_path(file));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

IoStatus create_folders(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        return fail(error);
    }
    return {};
}

std::filesystem::file_type name_type(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type();
}

}  // namespace morvesk::files
