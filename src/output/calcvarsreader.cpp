#include "output/calcvarsreader.h"

#include <QImage>
#include <vector>

#include "output/calcvars.h"
#include "platform/errors/exceptions.h"

namespace {

// The TI-84 Plus C SE's colours 1 .. 15 as 5-6-5 triples.
constexpr int kOsColours[15][3] = {{0, 0, 31},   {31, 0, 0},   {0, 0, 0},    {31, 0, 31},
                                   {0, 39, 0},   {31, 35, 4},  {22, 8, 0},   {0, 0, 15},
                                   {0, 36, 31},  {31, 63, 0},  {31, 63, 31}, {28, 56, 28},
                                   {24, 48, 24}, {17, 34, 17}, {10, 21, 10}};

[[noreturn]] void Damaged(const QString& why) {
    throw Exception(QStringLiteral("Damaged calculator file: %1.").arg(why));
}

int Le16(QByteArrayView b, qsizetype at) {
    return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}
int Be16(QByteArrayView b, qsizetype at) {
    return static_cast<unsigned char>(b[at]) << 8 | static_cast<unsigned char>(b[at + 1]);
}
quint32 Le32(QByteArrayView b, qsizetype at) {
    return quint32(Le16(b, at)) | quint32(Le16(b, at + 2)) << 16;
}

// `count` bytes at `at`, or the refusal of a file that ends before them.
QByteArrayView Take(QByteArrayView bytes, qsizetype at, qsizetype count) {
    if (at < 0 || count < 0 || at + count > bytes.size()) {
        Damaged(QStringLiteral("it ends inside its data"));
    }
    return bytes.sliced(at, count);
}

// One monochrome plane: its figures and rows.
struct Plane {
    int width;
    int height;
    QByteArrayView rows;
};

Plane Pic68kPlane(QByteArrayView data) {
    const int length = Be16(data, 0);
    const int height = Be16(data, 2);
    const int width = Be16(data, 4);
    if (length != data.size() - 2 || length != 4 + (width + 7) / 8 * height + 1 ||
        static_cast<unsigned char>(data.back()) != 0xDF) {
        Damaged(QStringLiteral("a PIC's length word does not match its size"));
    }
    return {width, height, data.sliced(6, length - 5)};
}

// The variables' data of a 68k file, each checked against its checksum; PICs only.
std::vector<Plane> Planes68k(QByteArrayView bytes) {
    const int entries = Le16(Take(bytes, 0x3A, 2), 0);
    std::vector<Plane> planes;
    for (int i = 0; i < entries; ++i) {
        const QByteArrayView entry = Take(bytes, 0x3C + 16 * i, 16);
        const int type = static_cast<unsigned char>(entry[12]);
        if (type == 0x1F) {
            continue;  // a folder
        }
        if (type != 0x10) {
            throw Exception(
                QStringLiteral("The calculator file holds a variable that is no "
                               "picture."));
        }
        const qsizetype at = qsizetype(Le32(entry, 0)) + 4;
        const int length = Be16(Take(bytes, at, 2), 0);
        const QByteArrayView data = Take(bytes, at, 2 + length);
        if (Le16(Take(bytes, at + 2 + length, 2), 0) != CalcChecksum(data)) {
            Damaged(QStringLiteral("a variable's checksum is wrong"));
        }
        planes.push_back(Pic68kPlane(data));
    }
    return planes;
}

// The variables of a TI-83 Plus family file, the section's checksum checked first.
struct Variable83 {
    int type;
    int version;
    QByteArrayView data;
};

std::vector<Variable83> Variables83(QByteArrayView bytes) {
    const int length = Le16(Take(bytes, 53, 2), 0);
    const QByteArrayView section = Take(bytes, 55, length);
    if (Le16(Take(bytes, 55 + length, 2), 0) != CalcChecksum(section)) {
        Damaged(QStringLiteral("its checksum is wrong"));
    }
    std::vector<Variable83> variables;
    for (qsizetype at = 0; at < section.size();) {
        const int header = Le16(Take(section, at, 2), 0);
        const int size = Le16(Take(section, at + 2, 2), 0);
        const int type = static_cast<unsigned char>(Take(section, at + 4, 1)[0]);
        const int version =
            header >= 0x0D ? static_cast<unsigned char>(Take(section, at + 13, 1)[0]) : 0;
        if (Le16(Take(section, at + 2 + header, 2), 0) != size) {
            Damaged(QStringLiteral("a variable's two lengths differ"));
        }
        const QByteArrayView data = Take(section, at + 4 + header, size);
        if (size < 2 || Le16(data, 0) != size - 2) {
            Damaged(QStringLiteral("a variable's length word does not match its size"));
        }
        variables.push_back({type, version, data.sliced(2)});
        at += 4 + header + size;
    }
    return variables;
}

Picture ColourPic(QByteArrayView data) {
    QImage image(kCsePicWidth, kCsePicHeight, QImage::Format_RGB32);
    const int rowBytes = (kCsePicWidth + 1) / 2;
    for (int y = 0; y < kCsePicHeight; ++y) {
        for (int x = 0; x < kCsePicWidth; ++x) {
            const auto byte = static_cast<unsigned char>(data[y * rowBytes + x / 2]);
            const int colour = x % 2 ? byte & 0xF : byte >> 4;
            const int* c = kOsColours[colour == 0 ? 10 : colour - 1];  // no colour: white
            image.setPixel(x, y, qRgb(c[0] * 255 / 31, c[1] * 255 / 63, c[2] * 255 / 31));
        }
    }
    return Picture::bitmap(image);
}

Picture CeImage(QByteArrayView data) {
    QImage image(kCeImageWidth, kCeImageHeight, QImage::Format_RGB32);
    const int rowBytes = kCeImageWidth * 2 + 2;
    for (int y = 0; y < kCeImageHeight; ++y) {
        for (int x = 0; x < kCeImageWidth; ++x) {
            const int rgb = Le16(data, 1 + qsizetype(kCeImageHeight - 1 - y) * rowBytes + x * 2);
            const int r = rgb >> 11, g = rgb >> 5 & 0x3F, b = rgb & 0x1F;
            image.setPixel(x, y, qRgb(r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2));
        }
    }
    return Picture::bitmap(image);
}

// Planes of one size as a gray picture: ink k of n levels the gray (n - 1 - k) x 255 / (n - 1),
// evenly spaced, so that each lands in its own level's band when converted again.
Picture PlanesPicture(const std::vector<Plane>& planes) {
    if (planes.empty() || planes.size() > 3) {
        throw Exception(QStringLiteral("The calculator file holds no picture of 1 to 3 planes."));
    }
    const int w = planes[0].width;
    const int h = planes[0].height;
    for (const Plane& p : planes) {
        if (p.width != w || p.height != h) {
            throw Exception(QStringLiteral("The calculator file's pictures differ in size."));
        }
    }
    const int levels = 1 << planes.size();
    QImage image(w, h, QImage::Format_RGB32);
    const int rowBytes = (w + 7) / 8;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int ink = 0;
            for (std::size_t k = 0; k < planes.size(); ++k) {
                const auto byte = static_cast<unsigned char>(planes[k].rows[y * rowBytes + x / 8]);
                ink |= (byte >> (7 - x % 8) & 1) << k;
            }
            const int gray = (levels - 1 - ink) * 255 / (levels - 1);
            image.setPixel(x, y, qRgb(gray, gray, gray));
        }
    }
    return Picture::bitmap(image);
}

Picture Picture83(const std::vector<Variable83>& variables) {
    std::vector<Plane> planes;
    for (const Variable83& v : variables) {
        const qsizetype size = v.data.size();
        if (v.type == 0x07 && size == kTi83PicWidth / 8 * kTi83PicHeight) {
            planes.push_back({kTi83PicWidth, kTi83PicHeight, v.data});
        } else if (variables.size() == 1 && v.type == 0x07 && v.version == 0x0A &&
                   size == (kCsePicWidth + 1) / 2 * kCsePicHeight) {
            return ColourPic(v.data);
        } else if (variables.size() == 1 && v.type == 0x1A &&
                   size == 1 + kCeImageHeight * (kCeImageWidth * 2 + 2)) {
            return CeImage(v.data);
        } else {
            throw Exception(
                QStringLiteral("The calculator file holds a variable that is no "
                               "picture."));
        }
    }
    return PlanesPicture(planes);
}

}  // namespace

bool StartsAsCalcVariableFile(QByteArrayView head) {
    for (const char* signature : {"**TI89**", "**TI92P*", "**V200**", "**TI83F*"}) {
        if (head.startsWith(QByteArrayView(signature))) {
            return true;
        }
    }
    return false;
}

Picture DecodeCalcVariableFile(QByteArrayView bytes) {
    if (bytes.startsWith("**TI83F*")) {
        return Picture83(Variables83(bytes));
    }
    return PlanesPicture(Planes68k(bytes));
}

Picture DecodePictureBin(QByteArrayView bin, int planes, int width, int height) {
    const qsizetype planeSize = qsizetype((width + 7) / 8) * height;
    if (bin.size() != planes * planeSize) {
        throw Exception(QStringLiteral("The picture BIN file has %1 bytes, not the %2 of %3 "
                                       "plane(s) of %4 x %5 pixels.")
                            .arg(bin.size())
                            .arg(planes * planeSize)
                            .arg(planes)
                            .arg(width)
                            .arg(height));
    }
    std::vector<Plane> planeViews;
    for (int k = 0; k < planes; ++k) {
        planeViews.push_back({width, height, bin.sliced(k * planeSize, planeSize)});
    }
    return PlanesPicture(planeViews);
}
