/*
 * Builds short MP3 tunes from eighth-of-a-second notes. A song number is turned into a four-note
 * motif, the motif is repeated at shifting pitches, and the encoded notes are joined byte for
 * byte. Notes are synthesized and encoded on first use, then kept in a table under a mutex that
 * later tunes share.
 */
#include "tune.h"

#include <lame/lame.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace morvesk::sim {

namespace {

constexpr int kSampleRate = 22050;
constexpr int kNoteSamples = kSampleRate / 8;
constexpr int kLowestMidiNote = 48;  // C3

struct LameClose {
    void operator()(lame_global_flags* flags) const { lame_close(flags); }
};
using Lame = std::unique_ptr<lame_global_flags, LameClose>;

std::vector<short> synthesize(int midi_note) {
    // MIDI note 69 is 440 Hz and 12 notes make an octave, so note 48 gives about 130.8 Hz.
    const double frequency = 440.0 * std::pow(2.0, (midi_note - 69) / 12.0);
    std::vector<short> pcm(kNoteSamples);
    for (int i = 0; i < kNoteSamples; ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        // The 5 ms ramp starts the note from silence, which avoids a click at each join.
        const double attack = std::min(1.0, t / 0.005);
        const double envelope = attack * std::exp(-6.0 * t);
        const double phase = 2.0 * std::numbers::pi * frequency * t;
        const double wave = 0.8 * std::sin(phase) + 0.2 * std::sin(2.0 * phase);
        // Envelope and wave stay within 1, so the peak is about 11468 and fits a short.
        pcm[i] = static_cast<short>(std::lround(envelope * wave * 0.35 * 32767.0));
    }
    return pcm;
}

// Each note is a complete stream (flushed, no tag frame), so notes can be joined frame-wise.
std::string encode(const std::vector<short>& pcm) {
    Lame lame(lame_init());
    if (!lame) throw std::runtime_error("lame_init failed");
    lame_set_in_samplerate(lame.get(), kSampleRate);
    lame_set_out_samplerate(lame.get(), kSampleRate);
    lame_set_num_channels(lame.get(), 1);
    lame_set_mode(lame.get(), MONO);
    lame_set_brate(lame.get(), 32);
    lame_set_quality(lame.get(), 7);
    lame_set_bWriteVbrTag(lame.get(), 0);
    if (lame_init_params(lame.get()) < 0) throw std::runtime_error("lame_init_params failed");

    std::vector<unsigned char> out(pcm.size() * 5 / 4 + 7200);
    const int samples = static_cast<int>(pcm.size());
    const int size = static_cast<int>(out.size());
    // Mono ignores the right channel, but LAME wants a pointer there all the same.
    const int body = lame_encode_buffer(lame.get(), pcm.data(), pcm.data(), samples, out.data(), size);
    if (body < 0) throw std::runtime_error("lame_encode_buffer failed");
    const int tail = lame_encode_flush(lame.get(), out.data() + body, size - body);
    if (tail < 0) throw std::runtime_error("lame_encode_flush failed");
    return std::string(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(body + tail));
}

}  // namespace

TuneMaker::TuneMaker(double seconds)
    : note_count_(static_cast<std::size_t>(std::max(4L, std::lround(seconds * 8.0)))) {}

// Expects a pitch from 0 to 47. The reference outlives the lock because a filled entry is not
// written again; if encoding throws, the entry stays empty and the next call retries.
const std::string& TuneMaker::note(int pitch) {
    std::lock_guard lock(mutex_);
    auto& mp3 = notes_[static_cast<std::size_t>(pitch)];
    if (mp3.empty()) mp3 = encode(synthesize(kLowestMidiNote + pitch));
    return mp3;
}

std::string TuneMaker::tune(std::uint64_t song_number) {
    // Reducing the song number first keeps the product below 2^55, so it cannot wrap and spoil the
    // permutation.
    constexpr std::uint64_t kCombinations = 48ULL * 48 * 48 * 48;  // 2^16 * 3^4
    // An odd multiplier prime to 3 permutes the combinations, so neighbours sound unlike.
    std::uint64_t code = ((song_number % kCombinations) * 2654435761ULL + 12345) % kCombinations;
    std::array<int, 4> motif{};
    // Reads the code as four base-48 digits: song 0 gives 12345, hence 9, 17, 5, 0.
    for (int& digit : motif) {
        digit = static_cast<int>(code % kPitches);
        code /= kPitches;
    }
    std::string mp3;
    for (std::size_t i = 0; i < note_count_; ++i) {
        // Each repeat rises 5 semitones, wrapping at 48: 9, 17, 5, 0 is followed by 14, 22, 10, 5.
        // The first four notes are the bare motif, so the minimum of four keeps tunes distinct.
        const int pitch = (motif[i % 4] + 5 * static_cast<int>(i / 4)) % kPitches;
        mp3 += note(pitch);
    }
    return mp3;
}

}  // namespace morvesk::sim
