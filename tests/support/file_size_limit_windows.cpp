/*
 * Leaves file sizes alone: nothing is saved, so there is nothing to restore.
 */
#include "support/file_size_limit.h"

namespace morvesk::test {

// unique_ptr needs a complete type to destroy, even an empty one.
struct FileSizeLimit::Previous {};

bool FileSizeLimit::available()
{
    return false;
}

FileSizeLimit::FileSizeLimit(std::uint64_t) {}

FileSizeLimit::~FileSizeLimit() = default;

}  // namespace morvesk::test
