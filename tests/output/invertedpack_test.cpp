// An inverted rendition through the picture BIN packer: every ink is mirrored, and the fill
// bits at the end of each row stay 0.
#include <gtest/gtest.h>

#include "conversion/inversion.h"
#include "output/picturebin.h"
#include "testpictures.h"

namespace {

TEST(InvertedPack, InksMirrorAndFillBitsStayZero) {
    struct Case {
        const char* name;
        TGrayMode mode;
        ColorRows rows;
        QByteArray expected;
    };
    const TColor kWhite = 0xFFFFFF;
    const Case cases[] = {
        // White has ink 0; inverted, all nine pixels have ink 1 and the seven fill bits stay 0.
        {"9 white gmBW", gmBW, {std::vector<TColor>(9, kWhite)}, Bytes({0xFF, 0x80})},
        {"3 x 2 white gmG8, two rows",
         gmG8,
         {std::vector<TColor>(3, kWhite), std::vector<TColor>(3, kWhite)},
         Bytes({0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0})},
        // Inks 3, 2, 1, 0, 3 become 0, 1, 2, 3, 0.
        {"5 gmG4", gmG4, {{0x000000, 0x808080, 0xC0C0C0, kWhite, 0x000000}}, Bytes({0x50, 0x30})},
    };
    for (const Case& c : cases) {
        QImage rendition = LevelPicture(c.mode, c.rows).image();
        InvertLevels(rendition);
        const int w = rendition.width();
        const int h = rendition.height();
        EXPECT_EQ(PackPictureBin(Picture::bitmap(rendition), c.mode, w, h).toHex(' '),
                  c.expected.toHex(' '))
            << c.name;
    }
}

}  // namespace
