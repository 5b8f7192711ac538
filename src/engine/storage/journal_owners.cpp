/*
 * Sorts a journal's entries by whether the program that wrote them still runs, judged by whether
 * its owner file is held. The journal's path and an id together give that file's path, so the
 * writer and later readers of an entry reach the same file without storing its name. The two
 * queries pass over entries of live owners and copy out the rest, while the cleanup works from the
 * folder listing alone and never looks at the journal's contents.
 */
#include "engine/storage/journal_owners.h"

#include <algorithm>
#include <map>
#include <random>
#include <sstream>
#include <string_view>

#include "engine/storage/file_layer.h"
#include "engine/storage/path_text.h"

namespace morvesk::journal_owners {
namespace {

constexpr std::string_view OWNER_EXTENSION = ".owner";

std::string prefix_of(const std::filesystem::path& journal)
{
    return utf8_from_path(journal.stem()) + "-";
}

}  // namespace

std::string new_id()
{
    std::random_device device;
    std::ostringstream id;
    // Hex without padding: a part of 10 adds just "a", so ids vary in length.
    id << std::hex;
    for (int part = 0; part < 4; ++part) {
        id << device();
    }
    return id.str();
}

std::filesystem::path owner_file(const std::filesystem::path& journal, const std::string& owner)
{
    return journal.parent_path() / path_from_utf8(prefix_of(journal) + owner + std::string(OWNER_EXTENSION));
}

namespace {

// Each owner file is asked once.
class Liveness {
public:
    // Seeding `me` as alive means the caller's own file is never probed and its entries never
    // count as free.
    Liveness(const std::filesystem::path& journal, const std::string& me) : journal_(journal), alive_{{me, true}} {}
    bool alive(const std::string& owner)
    {
        auto known = alive_.find(owner);
        if (known == alive_.end()) {
            known = alive_.emplace(owner, files::is_held(owner_file(journal_, owner))).first;
        }
        return known->second;
    }

private:
    // A reference, so the path must outlive this object.
    const std::filesystem::path& journal_;
    std::map<std::string, bool> alive_;
};

}  // namespace

std::vector<PendingSong> free_songs(const JournalContents& contents, const std::filesystem::path& journal,
                                    const std::string& me)
{
    Liveness owners(journal, me);
    std::vector<PendingSong> songs;
    for (const auto& [order, entry] : contents.entries) {
        if (!owners.alive(entry.owner)) {
            songs.push_back(entry.song);
        }
    }
    return songs;
}

std::vector<CreationNote> free_creations(const JournalContents& contents, const std::filesystem::path& journal,
                                         const std::string& me)
{
    Liveness owners(journal, me);
    std::vector<CreationNote> notes;
    for (const auto& [key, note] : contents.creations) {
        if (!owners.alive(note.owner)) {
            notes.push_back(note);
        }
    }
    // Equal times keep the order of `contents.creations`: times 5, 3, 5 become 3, then both 5s as
    // they stood.
    std::stable_sort(notes.begin(), notes.end(), [](const CreationNote& a, const CreationNote& b) { return a.time < b.time; });
    return notes;
}

void remove_gone(const std::filesystem::path& journal, const std::string& me)
{
    const std::string prefix = prefix_of(journal);
    const std::filesystem::path mine = owner_file(journal, me);
    for (const std::filesystem::path& item : files::folder_entries(journal.parent_path())) {
        const std::string name = file_name_text(item);
        // The lock probe comes last, so only other owners' files with this journal's prefix are
        // probed.
        if (name.starts_with(prefix) && name.ends_with(OWNER_EXTENSION) && item != mine && !files::is_held(item)) {
            files::remove_file(item);
        }
    }
}

}  // namespace morvesk::journal_owners
