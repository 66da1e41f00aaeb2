#include "output/picturebin.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QtGlobal>
#include <random>
#include <vector>

#include "platform/errors/exceptions.h"
#include "testpictures.h"

namespace {

// The simple definition: each pixel read through Picture::pixel and matched against the levels,
// eight pixels a byte, plane by plane, row by row.
QByteArray ReferencePack(const Picture& rendition, TGrayMode mode, int width, int height) {
    const LevelTable& levels = *LevelTableOf(mode);
    QByteArray out;
    for (int k = 0; k < levels.planes; ++k) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width;) {
                unsigned byte = 0;
                for (unsigned mask = 0x80; mask != 0; mask >>= 1, ++x) {
                    if (x < width) {
                        const int index = levels.indexOf(rendition.pixel(x, y));
                        const int ink = index < 0 ? 0 : levels.levels() - 1 - index;
                        if (ink & (1 << k)) {
                            byte |= mask;
                        }
                    }
                }
                out.append(char(byte));
            }
        }
    }
    return out;
}

struct PackCase {
    const char* name;
    TGrayMode mode;
    Picture rendition;
    int width;
    int height;
    QByteArray expected;
};

void ExpectPacks(const std::vector<PackCase>& cases) {
    for (const PackCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray packed = PackPictureBin(c.rendition, c.mode, c.width, c.height);
        EXPECT_EQ(packed.toHex(' '), c.expected.toHex(' '));
        EXPECT_EQ(packed, ReferencePack(c.rendition, c.mode, c.width, c.height));
        EXPECT_EQ(packed.size(), PictureBinSize(c.mode, c.width, c.height));
    }
}

constexpr TColor kBlack = 0x000000;
constexpr TColor kWhite = 0xFFFFFF;

TEST(PackPictureBin, WorkedExamples) {
    ExpectPacks({
        {"10 x 2 gmG4", gmG4, G4Example(), 10, 2, ExampleBytes()},
        {"gmG8 inks 6, 3, 1", gmG8, LevelPicture(gmG8, {{0x272727, 0x939393, 0xDBDBDB}}), 3, 1,
         Bytes({0x60, 0xC0, 0x80})},
        {"nine black gmBW", gmBW, LevelPicture(gmBW, {std::vector<TColor>(9, kBlack)}), 9, 1,
         Bytes({0xFF, 0x80})},
    });
}

TEST(PackPictureBin, WidthsOneEightAndNine) {
    std::vector<TColor> eightWhiteThenGray(8, kWhite);
    eightWhiteThenGray.push_back(0x808080);
    ExpectPacks({
        {"W 1: only the top bit", gmBW, LevelPicture(gmBW, {{kBlack}, {kWhite}}), 1, 2,
         Bytes({0x80, 0x00})},
        {"W 8: no fill bits", gmBW,
         LevelPicture(gmBW, {{kBlack, kWhite, kBlack, kWhite, kBlack, kWhite, kBlack, kBlack}}), 8,
         1, Bytes({0xAB})},
        {"W 9: x = 8 in the second byte's top bit", gmG4, LevelPicture(gmG4, {eightWhiteThenGray}),
         9, 1, Bytes({0x00, 0x00, 0x00, 0x80})},
    });
}

TEST(PackPictureBin, AllWhiteAndAllBlackKeepFillBitsZero) {
    const ColorRows white(3, std::vector<TColor>(13, kWhite));
    const ColorRows black(3, std::vector<TColor>(13, kBlack));
    QByteArray blackBytes;
    for (int row = 0; row < 3 * 3; ++row) {
        blackBytes += Bytes({0xFF, 0xF8});  // 13 pixels: 8 + 5, three fill bits
    }
    ExpectPacks({
        {"all white", gmG8, LevelPicture(gmG8, white), 13, 3, QByteArray(18, '\0')},
        {"all black", gmG8, LevelPicture(gmG8, black), 13, 3, blackBytes},
    });
}

TEST(PackPictureBin, ColoursOutsideTheLevelsHaveNoInk) {
    // 0x808080 is a gmG4 level but not a gmG8 one; 0x000001 and 0x272726 are near misses.
    const ColorRows rows{{0x808080, 0x000001, 0x272726, 0x272727, 0xFF0000, kBlack}};
    ExpectPacks({
        {"gmG8", gmG8, RgbPicture(rows), 6, 1, Bytes({0x04, 0x14, 0x14})},
        {"gmG4", gmG4, RgbPicture(rows), 6, 1, Bytes({0x04, 0x84})},
    });
}

TEST(PackPictureBin, AlphaPlaysNoPart) {
    // A pixel's colour has no alpha: transparent black is black.
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(0, 0, 0, 0));
    image.setPixel(1, 0, qRgba(0xDB, 0xDB, 0xDB, 0x10));
    ExpectPacks({{"gmG8", gmG8, Picture::bitmap(image), 2, 1, Bytes({0xC0, 0x80, 0x80})}});
}

TEST(PackPictureBin, RenditionOfAnotherSizeOrNoneHasNoInkOutside) {
    const Picture small = LevelPicture(gmG8, {{kBlack, kBlack, kBlack}});
    const Picture large = LevelPicture(gmBW, ColorRows(4, std::vector<TColor>(12, kBlack)));
    ExpectPacks({
        {"smaller than the loaded picture", gmG8, small, 10, 2,
         Bytes({0xE0, 0x00, 0x00, 0x00, 0xE0, 0x00, 0x00, 0x00, 0xE0, 0x00, 0x00, 0x00})},
        {"larger: only the loaded picture's area", gmBW, large, 10, 2,
         Bytes({0xFF, 0xC0, 0xFF, 0xC0})},
        {"no picture", gmG4, Picture(), 10, 2, QByteArray(8, '\0')},
        {"a bitmap without pixels", gmBW, Picture::emptyBitmap(0, 0), 9, 1, QByteArray(2, '\0')},
    });
}

TEST(PackPictureBin, NoRowsOrNoColumnsGiveNoBytes) {
    for (auto [w, h] : {std::pair{0, 2}, std::pair{10, 0}, std::pair{0, 0}, std::pair{-3, 5}}) {
        EXPECT_TRUE(PackPictureBin(G4Example(), gmG4, w, h).isEmpty()) << w << " x " << h;
        EXPECT_EQ(PictureBinSize(gmG4, w, h), 0);
    }
}

TEST(PackPictureBin, SizeIsPlanesTimesRowsTimesBytesPerRow) {
    EXPECT_EQ(PictureBinBytesPerRow(0), 0);
    EXPECT_EQ(PictureBinBytesPerRow(1), 1);
    EXPECT_EQ(PictureBinBytesPerRow(8), 1);
    EXPECT_EQ(PictureBinBytesPerRow(9), 2);
    EXPECT_EQ(PictureBinSize(gmBW, 9, 3), 6);
    EXPECT_EQ(PictureBinSize(gmG4, 10, 2), 8);
    EXPECT_EQ(PictureBinSize(gmG8, 6000, 4000), qint64(3) * 4000 * 750);
}

TEST(PackPictureBin, GraphicWithoutPixelsRaises) {
    const Picture icon = Picture::graphic(Picture::Kind::Icon, QImage(4, 4, QImage::Format_ARGB32));
    EXPECT_THROW(PackPictureBin(icon, gmG8, 4, 4), EInvalidOperation);
    EXPECT_TRUE(PackPictureBin(icon, gmG8, 0, 4).isEmpty());  // nothing to read
}

// --- The fast packer against the simple definition, on random renditions ---

class RandomPictures {
public:
    // Level colours of every mode, near misses, other colours, and alpha on all of them.
    QRgb color() {
        const int kind = pick(4);
        QRgb rgb;
        if (kind < 2) {
            const LevelTable& t = *LevelTableOf(kRenditionModes[pick(3)]);
            rgb = ToQRgb(t.colors[pick(t.levels())]);
        } else if (kind == 2) {
            rgb = ToQRgb(levels::kG8[pick(8)] ^ (1u << pick(24)));
        } else {
            rgb = rng_() & 0xFFFFFF;
        }
        return pick(4) == 0 ? (rgb & 0xFFFFFF) | (QRgb(pick(256)) << 24) : rgb | 0xFF000000;
    }

    QImage argb(int w, int h) {
        QImage image(w, h, QImage::Format_ARGB32);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                image.setPixel(x, y, color());
            }
        }
        return image;
    }

    // Any bytes at all, as a picture of the format may store them.
    QImage raw(int w, int h, QImage::Format format) {
        QImage image(w, h, format);
        for (int y = 0; y < h; ++y) {
            uchar* row = image.scanLine(y);
            for (qsizetype i = 0; i < image.bytesPerLine(); ++i) {
                row[i] = uchar(pick(256));
            }
        }
        return image;
    }

    // Level indexes, and now and then (when `outside`) an index past the levels.
    QImage indexes(TGrayMode mode, int w, int h, bool outside, QList<QRgb> table = {}) {
        QImage image = NewRenditionImage(mode, w, h);
        if (!table.isEmpty()) {
            image.setColorTable(table);
        }
        const int levels = LevelTableOf(mode)->levels();
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                image.scanLine(y)[x] =
                    uchar(outside && pick(16) == 0 ? levels + pick(256 - levels) : pick(levels));
            }
        }
        return image;
    }

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

private:
    std::mt19937 rng_{20240611};
};

void QuietMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

// QImage::pixel warns for every index past the colour table; the reference reads many.
class QuietQt {
public:
    QuietQt() : previous_(qInstallMessageHandler(QuietMessages)) {}
    ~QuietQt() { qInstallMessageHandler(previous_); }

private:
    QtMessageHandler previous_;
};

void ExpectFastMatchesReference(const char* name, const QImage& image) {
    SCOPED_TRACE(name);
    const Picture picture = Picture::bitmap(image);
    for (TGrayMode mode : kRenditionModes) {
        // The loaded picture's size around the rendition's: equal, narrower, wider, taller.
        const int w = image.width();
        const int h = image.height();
        for (auto [width, height] :
             {std::pair{w, h}, std::pair{w - 1, h}, std::pair{w + 9, h}, std::pair{w, h + 1}}) {
            ASSERT_EQ(PackPictureBin(picture, mode, width, height),
                      ReferencePack(picture, mode, width, height))
                << "mode " << mode << ", " << width << " x " << height << " over " << image.width()
                << " x " << image.height() << ", format " << image.format();
        }
    }
}

TEST(PackPictureBin, FastMatchesTheSimpleDefinition) {
    const QuietQt quiet;
    RandomPictures random;
    std::vector<QImage::Format> formats;  // every format but the indexed one
    for (int f = QImage::Format_Mono; f < QImage::NImageFormats; ++f) {
        if (f != QImage::Format_Indexed8) {
            formats.push_back(QImage::Format(f));
        }
    }
    QList<QRgb> mixedTable;  // levels out of order, near misses and alpha
    for (int i = 0; i < 40; ++i) {
        mixedTable.append(random.color());
    }
    for (int w : {1, 2, 7, 8, 9, 15, 16, 17, 31, 32, 33, 64 + 5, 200}) {
        const int h = 1 + w % 3;
        for (TGrayMode mode : kRenditionModes) {
            ExpectFastMatchesReference("level indexes", random.indexes(mode, w, h, false));
            ExpectFastMatchesReference("and others", random.indexes(mode, w, h, true));
            ExpectFastMatchesReference("another table",
                                       random.indexes(mode, w, h, true, mixedTable));
            ExpectFastMatchesReference("a short table",
                                       random.indexes(mode, w, h, true, {0xFF000000}));
        }
        ExpectFastMatchesReference("argb32", random.argb(w, h));
        for (QImage::Format format : formats) {
            ExpectFastMatchesReference("converted", random.argb(w, h).convertToFormat(format));
            ExpectFastMatchesReference("raw", random.raw(w, h, format));
        }
    }
}

}  // namespace
