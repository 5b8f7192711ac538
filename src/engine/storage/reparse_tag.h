#pragma once

#include <cstdint>

namespace morvesk::files {

// Whether a reparse point with this tag stands for another name (a symbolic link, a
// junction, a mount point), which the file layer never writes through. Every other tag
// marks an ordinary file kept in a special way: OneDrive's cloud files, deduplicated or
// compressed ones. Bit 29 is the system's own mark for name surrogates.
constexpr bool is_name_surrogate(std::uint32_t reparse_tag)
{
    return (reparse_tag & 0x2000'0000u) != 0;
}

}  // namespace morvesk::files
