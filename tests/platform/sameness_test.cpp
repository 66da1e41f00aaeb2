// Our BMP reader against Qt's on every file of the BMP corpus and of the fuzz corpus: the
// same pixels, or the same refusal, wherever Qt reads a file right. The files where it does
// not are listed with the reason; each must still differ, so that the list stays true.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QtEndian>
#include <bit>
#include <cstring>
#include <map>

#include "conversion/conversion.h"
#include "corpusfiles.h"

#include "platform/errors/exceptions.h"
#include "platform/pictures/pictureloader.h"

namespace {

const QString kSuite = QStringLiteral(PENUMBRIX_BMPSUITE);
const QString kCorpus = QStringLiteral(PENUMBRIX_FUZZ_CORPUS);

// Qt's reading of the file as the loader took it before it had a reader of its own: into an
// image of the size and layout that the reader announces, cleared first (pixels that
// run-length data skips are index 0), with an index past the colour table black. A null image
// when Qt refuses the file.
QImage QtReading(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp");
    QImage image;
    if (reader.size().isValid() && reader.imageFormat() != QImage::Format_Invalid) {
        image = QImage(reader.size(), reader.imageFormat());
        image.fill(0);
    }
    if (!reader.read(&image)) {
        return {};
    }
    const int entries = image.depth() == 1 ? 2 : 256;
    if (image.depth() <= 8 && image.colorCount() < entries) {
        QList<QRgb> colors = image.colorTable();
        colors.resize(entries, qRgb(0, 0, 0));
        image.setColorTable(colors);
    }
    return image;
}

// Ours: a null image when it refuses, or for a picture without pixels.
QImage OurReading(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        return DecodePicture(buffer, Picture::Kind::Bitmap).pixels();
    } catch (const Exception&) {
        return {};
    }
}

// "same", or what differs.
std::string Compare(const QImage& ours, const QImage& qt) {
    if (ours.isNull() || qt.isNull()) {
        if (ours.isNull() && qt.isNull()) {
            return "same";
        }
        return ours.isNull() ? "only Qt reads it" : "only ours reads it";
    }
    if (ours.size() != qt.size()) {
        return "sizes differ";
    }
    int differ = 0;
    QString first;
    for (int y = 0; y < ours.height(); ++y) {
        for (int x = 0; x < ours.width(); ++x) {
            if (ours.pixel(x, y) != qt.pixel(x, y) && differ++ == 0) {
                first = QStringLiteral(", first at %1,%2: ours %3, Qt's %4")
                            .arg(x)
                            .arg(y)
                            .arg(ours.pixel(x, y), 8, 16, QLatin1Char('0'))
                            .arg(qt.pixel(x, y), 8, 16, QLatin1Char('0'));
            }
        }
    }
    return differ == 0 ? "same" : std::to_string(differ) + " pixels differ" + first.toStdString();
}

// The files where Qt 6.4's reading is not the Windows reading, by name.
const std::map<QString, const char*>& KnownDifferences() {
    static const char* const kWidening =
        "bit fields widen by repeating their bits (31 of 5 bits is 255); Qt shifts them left "
        "(248)";
    static const char* const kWideFields =
        "fields wider than 8 bits keep their top 8 bits and narrow ones repeat theirs; Qt "
        "shifts narrow fields left and reads some wide ones as 0";
    static const char* const kRunsPastTheRow =
        "run-length codes that run past the row's end or jump past the picture: ours drops "
        "what lies outside; Qt carries runs into the neighbouring row and pulls jumps back "
        "inside";
    static const char* const kShortPixels =
        "pixel data shorter than the header declares: our header check refuses it with "
        "\"Stream read error\", as the loader always did; Qt reads what is there";
    static const std::map<QString, const char*> known = {
        {"g/rgb16.bmp", kWidening},
        {"g/rgb16bfdef.bmp", kWidening},
        {"g/rgb16-565.bmp", kWidening},
        {"g/rgb16-565pal.bmp", kWidening},
        {"q/rgb16faketrns.bmp", kWidening},
        {"q/rgb16-231.bmp", kWidening},
        {"q/rgb16-3103.bmp", kWidening},
        {"q/rgba16-1924.bmp", kWidening},
        {"q/rgba16-4444.bmp", kWidening},
        {"q/rgba16-5551.bmp", kWidening},
        {"corpus/rgb16.bmp", kWidening},
        {"corpus/rgb16-565.bmp", kWidening},
        {"q/rgb32-111110.bmp", kWideFields},
        {"q/rgb32-7187.bmp", kWideFields},
        {"q/rgba32-1010102.bmp", kWideFields},
        {"q/rgba32-61754.bmp", kWideFields},
        {"q/rgba32-81284.bmp", kWideFields},
        {"q/pal8os2v2-16.bmp", "an OS/2 2.x header of 16 bytes: Qt reads it as a core header"},
        {"q/rgb32h52.bmp", "an info header of 52 bytes with the masks inside: Qt refuses it"},
        {"q/rgba32h56.bmp", "an info header of 56 bytes with the masks inside: Qt refuses it"},
        {"b/badrle.bmp", kRunsPastTheRow},
        {"b/badrlebis.bmp", kRunsPastTheRow},
        {"b/badrleter.bmp", kRunsPastTheRow},
        {"b/badrle4.bmp", kRunsPastTheRow},
        {"b/badrle4bis.bmp", kRunsPastTheRow},
        {"b/badrle4ter.bmp", kRunsPastTheRow},
        {"b/shortfile.bmp", kShortPixels},
        {"q/pal8os2sp.bmp", kShortPixels},
    };
    return known;
}

TEST(Sameness, EveryCorpusFileReadsAsQtReadsIt) {
    ASSERT_TRUE(QFileInfo(kSuite).isDir()) << "no BMP corpus at " << kSuite.toStdString();
    const QStringList files = FilesUnder(kSuite, {QStringLiteral("*.bmp")}) +
                              FilesUnder(kCorpus, {QStringLiteral("*.bmp")});
    ASSERT_GT(files.size(), 100);
    for (const QString& path : files) {
        const QString name = QFileInfo(path).dir().dirName() + "/" + QFileInfo(path).fileName();
        SCOPED_TRACE(name.toStdString());
        const QByteArray bytes = Contents(path);
        const std::string outcome = Compare(OurReading(bytes), QtReading(bytes));
        const auto known = KnownDifferences().find(name);
        if (known == KnownDifferences().end()) {
            EXPECT_EQ(outcome, "same");
        } else {
            EXPECT_NE(outcome, "same") << "listed as differing: " << known->second;
        }
    }
}

// The widening rule as the Windows drawing layer states it, for one field of a 16-bit word.
int WindowsField(quint32 word, quint32 mask) {
    if (mask == 0) {
        return 0;
    }
    const int shift = std::countr_zero(mask);
    const int n = std::bit_width(mask >> shift);
    const quint32 v = (word & mask) >> shift;
    if (n > 8) {
        return int(v >> (n - 8));
    }
    if (n >= 4) {
        return int((v << (8 - n)) | (v >> (2 * n - 8)));
    }
    return int(((v << (8 - n)) | (v << (8 - 2 * n))) & 0xFF);
}

// The reference for a valid file: Qt's reading, with the pixels of a 16-bit file (40-byte
// header, bottom-up) worked out from their stored words by the widening rule.
QImage Reference(const QByteArray& bytes) {
    QImage image = QtReading(bytes).convertToFormat(QImage::Format_RGB32);
    const auto* file = reinterpret_cast<const uchar*>(bytes.constData());
    if (qFromLittleEndian<quint16>(file + 28) != 16) {
        return image;
    }
    const quint32 offset = qFromLittleEndian<quint32>(file + 10);
    const bool fields = qFromLittleEndian<quint32>(file + 30) == 3;
    const quint32 masks[3] = {fields ? qFromLittleEndian<quint32>(file + 54) : 0x7C00,
                              fields ? qFromLittleEndian<quint32>(file + 58) : 0x03E0,
                              fields ? qFromLittleEndian<quint32>(file + 62) : 0x001F};
    const int stride = (image.width() * 2 + 3) / 4 * 4;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = file + offset + (image.height() - 1 - y) * stride;
        for (int x = 0; x < image.width(); ++x) {
            const quint32 word = qFromLittleEndian<quint16>(row + 2 * x);
            image.setPixel(x, y,
                           qRgb(WindowsField(word, masks[0]), WindowsField(word, masks[1]),
                                WindowsField(word, masks[2])));
        }
    }
    return image;
}

// Every valid file gives, in all three modes, the renditions of its reference byte for byte.
TEST(Sameness, ValidFilesGiveTheRenditionsOfTheWindowsReading) {
    const QStringList files = FilesUnder(kSuite + "/g", {QStringLiteral("*.bmp")});
    ASSERT_EQ(files.size(), 27) << "the valid set of the BMP corpus at " << kSuite.toStdString();
    for (const QString& path : files) {
        SCOPED_TRACE(path.toStdString());
        const QByteArray bytes = Contents(path);
        const Renditions ours = ConvertToRenditions(Picture::bitmap(OurReading(bytes)));
        const Renditions want = ConvertToRenditions(Picture::bitmap(Reference(bytes)));
        for (TGrayMode mode : {gmBW, gmG4, gmG8}) {
            const QImage& a = ours.of(mode).pixels();
            const QImage& b = want.of(mode).pixels();
            ASSERT_EQ(a.size(), b.size());
            int differ = 0;
            for (int y = 0; y < a.height(); ++y) {
                differ += std::memcmp(a.constScanLine(y), b.constScanLine(y), a.width()) != 0;
            }
            EXPECT_EQ(differ, 0) << "rows differ in mode " << mode;
        }
    }
}

}  // namespace
