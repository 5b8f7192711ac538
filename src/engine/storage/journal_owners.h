#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "engine/storage/journal_format.h"

// Who owns each pending song: every program that writes to the journal holds the lock of
// an owner file of its own ("<journal>-<id>.owner") while it runs. The system drops the
// lock when the program ends, however it ends, so a song whose owner file is not held
// belongs to nobody.
namespace morvesk::journal_owners {

// A new owner's id, unlike any other program's.
std::string new_id();

std::filesystem::path owner_file(const std::filesystem::path& journal, const std::string& owner);

// The pending songs no live program owns but `me`; the caller holds the journal's lock.
std::vector<PendingSong> free_songs(const JournalContents& contents, const std::filesystem::path& journal,
                                    const std::string& me);

// The unsettled creation notes no live program owns but `me`; the caller holds the journal's lock.
std::vector<CreationNote> free_creations(const JournalContents& contents, const std::filesystem::path& journal,
                                         const std::string& me);

// Removes the owner files of programs that are gone, of no use once no song is pending.
void remove_gone(const std::filesystem::path& journal, const std::string& me);

}  // namespace morvesk::journal_owners
