// Only reparse points that stand for another name count as links: OneDrive turns the
// catalogue into a cloud file once it has synced it, and it must still take rows.
#include "engine/storage/reparse_tag.h"

#include <cstdint>

#include <gtest/gtest.h>

TEST(ReparseTag, OnlyNameSurrogatesAreLinks)
{
    const struct {
        const char* name;
        std::uint32_t tag;
        bool link;
    } cases[] = {
        {"symbolic link", 0xA000'000Cu, true},
        {"junction or mount point", 0xA000'0003u, true},
        {"WSL symbolic link", 0xA000'001Du, true},
        {"OneDrive cloud file", 0x9000'001Au, false},
        {"OneDrive cloud file, pinned kind", 0x9000'601Au, false},
        {"Windows 8.1 OneDrive placeholder", 0x8000'0015u, false},
        {"OneDrive (older client)", 0x8000'0021u, false},
        {"deduplicated", 0x8000'0013u, false},
        {"compressed by the system (WOF)", 0x8000'0017u, false},
        {"app execution alias", 0x8000'001Bu, false},
        {"no tag", 0u, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(morvesk::files::is_name_surrogate(c.tag), c.link) << c.name;
    }
}
