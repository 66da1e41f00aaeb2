#include "conversion/graylevels.h"

namespace {

// The lower bands of a mode are compared from the lowest upward; none matching means white.
TColor QuantizeWith(const LevelTable& table, std::int32_t band) {
    const int lowerLevels = table.levels() - 1;
    for (int i = 0; i < lowerLevels; ++i) {
        if (band == (i << table.bandShift)) {
            return table.colors[i];
        }
    }
    return table.colors[lowerLevels];
}

}  // namespace

TColor QuantizeBW(std::int32_t band) {
    return QuantizeWith(kLevelsBW, band);
}
TColor QuantizeG4(std::int32_t band) {
    return QuantizeWith(kLevelsG4, band);
}
TColor QuantizeG8(std::int32_t band) {
    return QuantizeWith(kLevelsG8, band);
}

TColor Quantize(TGrayMode mode, std::int32_t band) {
    switch (mode) {
        case gmBW:
            return QuantizeBW(band);
        case gmG4:
            return QuantizeG4(band);
        case gmG8:
            return QuantizeG8(band);
        default:
            return 0xFFFFFF;
    }
}
