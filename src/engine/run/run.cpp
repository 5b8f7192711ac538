/*
 * Holds the pieces of one run together: it builds the client from the parts, opens a journal when
 * a path was given, and lends both to the recovery and the generator.
 */
#include "engine/run/run.h"

#include <utility>

#include "engine/run/generator.h"

namespace morvesk {

Run::Run(RunParts parts, RunObserver observer, const StopFlag& stop)
    : parts_(std::move(parts)),
      observer_(std::move(observer)),
      stop_(stop),
      client_(parts_.api_key, observer_.log, parts_.base_url, parts_.timings, &stop)
{
    client_.model = parts_.model;
    if (!parts_.journal_file.empty()) {
        journal_.emplace(parts_.journal_file, observer_.log, [&stop] { return stop.is_set(); });
    }
}

std::size_t Run::pending()
{
    return journal_ ? journal_->count_free() : 0;
}

RecoveryResult Run::recover(WhenNonePending when_none)
{
    if (!journal_) return {};
    return recover_earlier_songs({client_, &*journal_, observer_.log, stop_, parts_.timings, observer_.network_wait},
                                 when_none);
}

RunSummary Run::generate(const RunOrder& order)
{
    RunSummary summary;
    {
        // The inner block destroys the generator before the observer hears the summary.
        Generator generator(client_, order.output, order.total, order.batch, observer_, stop_, parts_.timings,
                            journal_ ? &*journal_ : nullptr, order.conversions);
        summary = generator.run();
    }
    if (observer_.summary) observer_.summary(summary);
    return summary;
}

std::optional<std::size_t> Run::close_journal()
{
    if (!journal_) return std::nullopt;
    // The run's own journal must go before a fresh one opens the same file. From here on
    // has_journal() is false and pending() gives 0.
    journal_.reset();
    return Journal(parts_.journal_file).count_free();
}

}  // namespace morvesk
