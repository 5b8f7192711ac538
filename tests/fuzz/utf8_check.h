#pragma once

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace morvesk::fuzz {

// Written apart from the engine's decoder so that one cannot vouch for the other.
// Collects the code points when asked; returns false for anything outside the well-formed table
// (overlong forms, surrogates, values past U+10FFFF, cut sequences).
inline bool valid_utf8(std::string_view text, std::vector<char32_t>* code_points = nullptr)
{
    std::vector<char32_t> decoded;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (b0 <= 0x7F) {
            length = 1;
        } else if (b0 >= 0xC2 && b0 <= 0xDF) {
            length = 2;
        } else if (b0 == 0xE0) {
            length = 3, low = 0xA0;
        } else if (b0 == 0xED) {
            length = 3, high = 0x9F;
        } else if (b0 >= 0xE1 && b0 <= 0xEF) {
            length = 3;
        } else if (b0 == 0xF0) {
            length = 4, low = 0x90;
        } else if (b0 == 0xF4) {
            length = 4, high = 0x8F;
        } else if (b0 >= 0xF1 && b0 <= 0xF3) {
            length = 4;
        } else {
            return false;
        }
        if (text.size() - i < length) {
            return false;
        }
        char32_t value = length == 1 ? b0 : b0 & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            const unsigned char lo = k == 1 ? low : 0x80;
            const unsigned char hi = k == 1 ? high : 0xBF;
            if (b < lo || b > hi) {
                return false;
            }
            value = (value << 6) | (b & 0x3F);
        }
        decoded.push_back(value);
        i += length;
    }
    if (code_points != nullptr) {
        *code_points = std::move(decoded);
    }
    return true;
}

}  // namespace morvesk::fuzz
