#include "conversion/inversion.h"

#include <array>
#include <cstdint>

void InvertLevels(QImage& rendition) {
    if (rendition.isNull()) {
        return;
    }
    Q_ASSERT(rendition.format() == QImage::Format_Indexed8);
    const int levels = rendition.colorCount();
    std::array<std::uint8_t, 256> inverted{};
    for (int i = 0; i < 256; ++i) {
        inverted[i] = static_cast<std::uint8_t>(i < levels ? levels - 1 - i : i);
    }
    const int w = rendition.width();
    for (int y = 0; y < rendition.height(); ++y) {
        std::uint8_t* line = rendition.scanLine(y);
        for (int x = 0; x < w; ++x) {
            line[x] = inverted[line[x]];
        }
    }
}
