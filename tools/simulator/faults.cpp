/*
 * Decides whether a request misbehaves and in which way. One table ties each fault kind to its
 * text name and supplies the lists of kinds, while separate predicates say which routes can show a
 * kind and what it does to the answer. FaultDice filters its enabled kinds by route, then draws
 * from a seeded generator under a mutex, so the outcome depends on the seed and on the order in
 * which requests reach it.
 */
#include "faults.h"

#include <array>
#include <stdexcept>
#include <utility>

namespace morvesk::sim {

namespace {

// The order matters: all_faults() keeps it and roll() picks by index, so moving an entry changes
// what a given seed produces. The size must be raised along with a new entry.
constexpr std::array<std::pair<Fault, std::string_view>, 25> kNames{{
    {Fault::ServerErrorHtml, "server-error-html"},
    {Fault::Unauthorized, "unauthorized"},
    {Fault::TooManyRequests, "too-many-requests"},
    {Fault::NotJson, "not-json"},
    {Fault::NotObject, "not-object"},
    {Fault::TerminalStatus, "terminal-status"},
    {Fault::LowerCaseStatus, "lower-case-status"},
    {Fault::NumericTaskId, "numeric-task-id"},
    {Fault::DuplicateEntries, "duplicate-entries"},
    {Fault::Audio404, "audio-404"},
    {Fault::ResetMidBody, "reset-mid-body"},
    {Fault::StallBody, "stall-body"},
    {Fault::RedirectOtherHost, "redirect-other-host"},
    {Fault::NonHttpAudio, "non-http-audio"},
    {Fault::BadMetadata, "bad-metadata"},
    {Fault::CallbackException, "callback-exception"},
    {Fault::BadCover, "bad-cover"},
    {Fault::NoTimedWords, "no-timed-words"},
    {Fault::LyricsServerError, "lyrics-server-error"},
    {Fault::StallLyrics, "stall-lyrics"},
    {Fault::SnakeCaseTimes, "snake-case-times"},
    {Fault::AnswerLostReset, "answer-lost-reset"},
    {Fault::AnswerLostClosed, "answer-lost-closed"},
    {Fault::AnswerLostSilent, "answer-lost-silent"},
    {Fault::GatewayTimeout, "gateway-timeout"},
}};

}  // namespace

// Splits the table in two: these kinds are left out of all_faults() and so must be enabled by
// name.
bool loses_answer(Fault fault) {
    return fault == Fault::AnswerLostReset || fault == Fault::AnswerLostClosed || fault == Fault::AnswerLostSilent ||
           fault == Fault::GatewayTimeout;
}

std::string_view fault_name(Fault fault) {
    for (const auto& [kind, name] : kNames) {
        if (kind == fault) return name;
    }
    return "unknown";
}

// The match is exact, including case; an empty name gives nothing.
std::optional<Fault> parse_fault(std::string_view name) {
    for (const auto& [kind, known] : kNames) {
        if (known == name) return kind;
    }
    return std::nullopt;
}

std::vector<Fault> all_faults() {
    std::vector<Fault> kinds;
    for (const auto& entry : kNames) {
        if (!loses_answer(entry.first)) kinds.push_back(entry.first);
    }
    return kinds;
}

std::vector<Fault> lost_answer_faults() {
    std::vector<Fault> kinds;
    for (const auto& entry : kNames) {
        if (loses_answer(entry.first)) kinds.push_back(entry.first);
    }
    return kinds;
}

bool applies(Fault fault, Route route) {
    // There is no default case, so a compiler that warns about unhandled enumerators can point to
    // a new kind that has no route yet.
    switch (fault) {
    case Fault::ServerErrorHtml:
    case Fault::Unauthorized:
    case Fault::TooManyRequests:
    case Fault::NotJson:
    case Fault::NotObject:
        return route == Route::Create || route == Route::Status;
    case Fault::TerminalStatus:
    case Fault::LowerCaseStatus:
    case Fault::NumericTaskId:
    case Fault::DuplicateEntries:
    case Fault::NonHttpAudio:
    case Fault::BadMetadata:
    case Fault::CallbackException:
    case Fault::AnswerLostReset:
    case Fault::AnswerLostClosed:
    case Fault::AnswerLostSilent:
    case Fault::GatewayTimeout:
        return route == Route::Create;
    case Fault::BadCover:
        return route == Route::Image;
    case Fault::Audio404:
    case Fault::ResetMidBody:
    case Fault::StallBody:
        return route == Route::Audio || route == Route::RedirectedAudio;
    // Not on RedirectedAudio, so a request that was already redirected does not draw a second
    // redirect.
    case Fault::RedirectOtherHost:
        return route == Route::Audio;
    case Fault::NoTimedWords:
    case Fault::LyricsServerError:
    case Fault::StallLyrics:
    case Fault::SnakeCaseTimes:
        return route == Route::Lyrics;
    }
    return false;
}

bool refuses(Fault fault) {
    return fault == Fault::ServerErrorHtml || fault == Fault::Unauthorized ||
           fault == Fault::TooManyRequests || fault == Fault::NotJson || fault == Fault::NotObject;
}

// An empty list means all_faults(), which excludes the kinds that lose an answer.
FaultDice::FaultDice(double rate, std::vector<Fault> kinds, std::uint32_t seed)
    : rng_(seed), rate_(rate), kinds_(kinds.empty() ? all_faults() : std::move(kinds)) {
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!(rate >= 0.0 && rate <= 1.0)) throw std::invalid_argument("fault rate outside [0, 1]");
}

// The rate is the chance of any fault, shared among the candidates: at 0.2 with the four lyrics
// kinds enabled, each has 0.05. A kind listed twice in kinds_ weighs double.
std::optional<Fault> FaultDice::roll(Route route) {
    std::vector<Fault> candidates;
    for (Fault kind : kinds_) {
        if (applies(kind, route)) candidates.push_back(kind);
    }
    // Returns before touching rng_, so a route without candidates does not shift later draws.
    if (candidates.empty()) return std::nullopt;
    std::lock_guard lock(mutex_);
    if (!std::bernoulli_distribution(rate_)(rng_)) return std::nullopt;
    return candidates[std::uniform_int_distribution<std::size_t>(0, candidates.size() - 1)(rng_)];
}

// `n` must be at least 1, as n - 1 would wrap around at zero.
std::size_t FaultDice::pick(std::size_t n) {
    std::lock_guard lock(mutex_);
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
}

}  // namespace morvesk::sim

namespace morvesk::sim {

// Takes the lock because roll() reads rate_ on other threads. At zero the draw always fails, while
// pick() goes on working.
void FaultDice::stop_faults() {
    std::lock_guard lock(mutex_);
    rate_ = 0.0;
}

}  // namespace morvesk::sim
