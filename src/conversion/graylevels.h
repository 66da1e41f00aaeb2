// The gray modes, their level tables and the quantizers that map a brightness band
// onto a level colour. Constant data and pure functions only.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/pictures/color.h"

// The picture as loaded (no rendition), then the rendition modes, fewest levels first.
enum TGrayMode : int { gmOriginal = 0, gmBW = 1, gmG4 = 2, gmG8 = 3 };

inline constexpr std::array<TGrayMode, 3> kRenditionModes{gmBW, gmG4, gmG8};

// One rendition mode's gray levels: colours by level index, black (0) first.
struct LevelTable {
    TGrayMode mode;
    const char* name;  // on the command line and in output names
    int bandMask;      // keeps the top bits of an 8-bit brightness
    int bandShift;     // band >> bandShift is the level index
    int planes;        // bit planes of its picture BIN file
    std::span<const TColor> colors;

    constexpr int levels() const { return static_cast<int>(colors.size()); }
    // The level index of a colour, matched by equality of the whole value; -1 for none.
    constexpr int indexOf(TColor color) const {
        for (int i = 0; i < levels(); ++i) {
            if (colors[i] == color) {
                return i;
            }
        }
        return -1;
    }
};

namespace levels {
inline constexpr std::array<TColor, 2> kBW{0x000000, 0xFFFFFF};
inline constexpr std::array<TColor, 4> kG4{0x000000, 0x808080, 0xC0C0C0, 0xFFFFFF};
inline constexpr std::array<TColor, 8> kG8{0x000000, 0x272727, 0x4B4B4B, 0x6F6F6F,
                                           0x939393, 0xB7B7B7, 0xDBDBDB, 0xFFFFFF};
}  // namespace levels

// The one table of the rendition modes: name, bands, planes and levels.
inline constexpr LevelTable kLevelsBW{gmBW, "bw", 0x80, 7, 1, levels::kBW};
inline constexpr LevelTable kLevelsG4{gmG4, "g4", 0xC0, 6, 2, levels::kG4};
inline constexpr LevelTable kLevelsG8{gmG8, "g8", 0xE0, 5, 3, levels::kG8};
inline constexpr std::array<const LevelTable*, 3> kLevelTables{&kLevelsBW, &kLevelsG4, &kLevelsG8};

// The name that asks for every rendition mode at once, in the order of kRenditionModes.
inline constexpr const char* kAllModesName = "all";

// The level table of a rendition mode; gmOriginal has none and gives nullptr.
constexpr const LevelTable* LevelTableOf(TGrayMode mode) {
    for (const LevelTable* table : kLevelTables) {
        if (table->mode == mode) {
            return table;
        }
    }
    return nullptr;
}

// Each takes a brightness band (brightness AND the mode's mask; the caller masks) and
// returns its level colour. Any argument that is not a lower band of the mode gives white.
TColor QuantizeBW(std::int32_t band);
TColor QuantizeG4(std::int32_t band);
TColor QuantizeG8(std::int32_t band);

// Quantize through the quantizer of a rendition mode.
TColor Quantize(TGrayMode mode, std::int32_t band);

// The plain mean of the three channels of a colour, remainder dropped; the top byte is ignored.
constexpr int Brightness(TColor color) {
    return static_cast<int>((color & 0xFF) + ((color >> 8) & 0xFF) + ((color >> 16) & 0xFF)) / 3;
}
