/*
 * Gives a limiter that sets no limit, and available() reports that with false.
 */
#include "file_size_limit.h"

namespace morvesk::state::test {

struct FileSizeLimit::Previous {};

bool FileSizeLimit::available()
{
    return false;
}

FileSizeLimit::FileSizeLimit(std::uint64_t) {}

FileSizeLimit::~FileSizeLimit() = default;

}  // namespace morvesk::state::test
