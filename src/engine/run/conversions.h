#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/run/run_tools.h"
#include "engine/run/conversion_choice.h"
#include "engine/run/stop_flag.h"
#include "engine/run/version_save.h"
#include "engine/service/conversion.h"
#include "engine/service/suno_client.h"
#include "engine/service/timings.h"
#include "engine/storage/catalogue.h"
#include "engine/storage/journal.h"
#include "engine/text/sinks.h"

namespace morvesk {

struct ConversionCounts {
    int saved = 0;   // conversions whose files were all saved
    int failed = 0;  // ended without them, each said in its line
    int left = 0;    // still under way when the wait ended: left for a recovery
};

// The paid conversions of a run's saved versions: asked for as soon as a version is saved
// (noted in the journal before being sent, and their task after), queried and saved while
// the run goes on with its songs, never asked twice. A song is noted done once its
// versions are saved and its conversions settled. A conversion that fails costs the song
// nothing: one line names the file and the reason.
class Conversions {
public:
    Conversions(const RunTools& run, ConversionChoice choice);

    // Asks for the chosen conversions of a version just saved.
    void ask(const SavedVersion& saved);
    // Every version of the song is saved: noted done once its conversions are settled.
    void song_complete(const std::string& task_id);
    // Takes up what an earlier run left of the song's conversions: those with a task are
    // queried, one whose answer never came is said and not asked again.
    void resume(const PendingSong& song);
    // Queries the conversions that are due and saves those made; never waits.
    void collect();
    // Waits for the rest within each one's bound, or until the stop; what is left stays
    // pending in the journal. Says the counts when any conversion was asked.
    void finish();

    ConversionCounts counts() const { return counts_; }
    // Nothing was asked and nothing is pending: the choice was none.
    bool idle() const { return jobs_.empty() && !asked_any_; }

private:
    using Clock = std::chrono::steady_clock;
    struct Job {
        Song song;  // its prompt unknown when taken up from an earlier run
        PendingConversion conversion;  // the version's number and id, the journal's note
        VersionDetails details;  // what the service said of the version; none when taken up
        ConversionKind kind = ConversionKind::wav;
        std::filesystem::path mp3;
        std::vector<bool> saved_files;  // by the order of the service's addresses
        int download_tries = 0;
        int ask_tries = 0;
        Clock::time_point due;
        Clock::time_point deadline;
        bool settled = false;
        bool resumed = false;  // taken up from an earlier run, which may have saved some files
    };
    void send(Job& job);
    void query(Job& job);
    void save_files(Job& job, const std::vector<std::string>& urls);
    // A row for a file of the conversion, `listed` relative to the output folder.
    void list_in_catalogue(const Job& job, const std::string& title_suffix, const std::filesystem::path& listed);
    void settle(Job& job, bool saved, const std::string& reason);
    void refused(const std::string& text);
    void note_settled(const std::string& task_id);
    std::string failure_line(const Job& job, const std::string& reason) const;

    SunoClient& client_;
    Journal* journal_;
    LogSink log_;
    ConversionChoice choice_;
    const StopFlag& stop_;
    Timings timings_;
    std::vector<Job> jobs_;
    struct SongState {
        int open = 0;
        bool complete = false;
    };
    std::map<std::string, SongState> songs_;
    ConversionCounts counts_;
    bool asked_any_ = false;
    bool asking_ended_ = false;  // the key refused or no credits: no more are asked
};

}  // namespace morvesk
