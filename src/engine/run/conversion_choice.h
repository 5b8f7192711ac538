#pragma once

namespace morvesk {

// The paid extras a run asks for beside every saved version; none unless the user says so.
struct ConversionChoice {
    bool wav = false;    // the version as a lossless WAV
    bool stems = false;  // its voice and its instrumental apart

    bool any() const { return wav || stems; }
};

}  // namespace morvesk
