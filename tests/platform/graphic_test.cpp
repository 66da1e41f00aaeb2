// Icons and metafiles: they load at their size and can be drawn, but have no pixels to read.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QtEndian>

#include "expectraises.h"
#include "platform/errors/exceptions.h"
#include "platform/pictures/pictureloader.h"

namespace {

Picture Decode(const QByteArray& bytes, Picture::Kind kind,
               qint64 memoryLimit = PictureMemoryLimit()) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return DecodePicture(buffer, kind, memoryLimit);
}

QByteArray Seed(const char* name) {
    QFile file(QStringLiteral(PENUMBRIX_FUZZ_CORPUS "/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

template <typename T>
void Put(QByteArray& out, T value) {
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

// An icon of one 2 x 1 image at 32 bits: a red pixel and a transparent blue one.
QByteArray TwoPixelIcon() {
    QByteArray image;
    Put<quint32>(image, 40);
    Put<qint32>(image, 2);
    Put<qint32>(image, 2);  // the colours and the mask, one row each
    Put<quint16>(image, 1);
    Put<quint16>(image, 32);
    image.append(QByteArray(24, '\0'));
    image.append("\x00\x00\xFF\xFF\xFF\x00\x00\x00", 8);  // BGRA
    image.append("\x40\x00\x00\x00", 4);                  // mask: the second pixel
    QByteArray icon;
    Put<quint16>(icon, 0);
    Put<quint16>(icon, 1);
    Put<quint16>(icon, 1);
    icon.append("\x02\x01\x00\x00", 4);
    Put<quint16>(icon, 1);
    Put<quint16>(icon, 32);
    Put<quint32>(icon, quint32(image.size()));
    Put<quint32>(icon, 22);
    return icon + image;
}

void ExpectNoPixels(const Picture& p) {
    ExpectRaises<EInvalidOperation>([&] { p.pixel(0, 0); },
                                    "Can only modify an image if it contains a bitmap");
}

TEST(Icon, LoadsAtItsSizeWithoutPixelAccess) {
    const Picture p = Decode(TwoPixelIcon(), Picture::Kind::Icon);
    EXPECT_EQ(p.kind(), Picture::Kind::Icon);
    EXPECT_EQ(p.width(), 2);
    EXPECT_EQ(p.height(), 1);
    EXPECT_EQ(p.image().pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(p.image().pixelColor(1, 0).alpha(), 0);
    ExpectNoPixels(p);
}

TEST(Icon, BrokenIcons) {
    const QByteArray good = TwoPixelIcon();
    for (const QByteArray& bytes :
         {QByteArray(), good.left(6), good.left(30), good.chopped(5), QByteArray(100, '\0')}) {
        SCOPED_TRACE(bytes.size());
        ExpectRaises<EInvalidGraphic>([&] { Decode(bytes, Picture::Kind::Icon); },
                                      "Icon image is not valid");
    }
}

TEST(Metafile, WmfDrawnAtItsSize) {
    // One inch by half an inch: a red rectangle with a blue border over the top-left quarter.
    const Picture p = Decode(Seed("shapes.wmf"), Picture::Kind::Metafile);
    EXPECT_EQ(p.kind(), Picture::Kind::Metafile);
    EXPECT_EQ(p.width(), 96);
    EXPECT_EQ(p.height(), 48);
    EXPECT_EQ(p.image().pixelColor(20, 10), QColor(255, 0, 0));
    EXPECT_EQ(p.image().pixelColor(80, 6), QColor(255, 255, 255));
    ExpectNoPixels(p);
}

TEST(Metafile, WmfWithTextAndWithoutPlaceableHeader) {
    const Picture text = Decode(Seed("text.wmf"), Picture::Kind::Metafile);
    EXPECT_EQ(text.width(), 96);
    int inked = 0;
    for (int y = 0; y < text.height(); ++y) {
        for (int x = 0; x < text.width(); ++x) {
            inked += text.image().pixelColor(x, y) != QColor(255, 255, 255);
        }
    }
    EXPECT_GT(inked, 20);
    const Picture plain = Decode(Seed("plain.wmf"), Picture::Kind::Metafile);
    EXPECT_GT(plain.width(), 0);
    EXPECT_GT(plain.height(), 0);
}

TEST(Metafile, EmfHasItsSizeWithoutGui) {
    // No QGuiApplication here: nothing can be drawn on screen, and the size is all that counts.
    ASSERT_EQ(qobject_cast<QGuiApplication*>(QCoreApplication::instance()), nullptr);
    const Picture p = Decode(Seed("text.emf"), Picture::Kind::Metafile);
    EXPECT_EQ(p.kind(), Picture::Kind::Metafile);
    EXPECT_EQ(p.width(), 99);
    EXPECT_EQ(p.height(), 49);
    ExpectNoPixels(p);
}

TEST(Metafile, BrokenMetafiles) {
    const QByteArray wmf = Seed("shapes.wmf");
    const QByteArray emf = Seed("shapes.emf");
    for (const QByteArray& bytes : {QByteArray(), QByteArray(100, '\0'), wmf.left(30), wmf.left(22),
                                    emf.left(60), emf.left(100)}) {
        SCOPED_TRACE(bytes.size());
        ExpectRaises<EInvalidGraphic>([&] { Decode(bytes, Picture::Kind::Metafile); },
                                      "Metafile is not valid");
    }
}

TEST(Metafile, BeyondTheMemoryLimit) {
    EXPECT_THROW(Decode(Seed("shapes.wmf"), Picture::Kind::Metafile, 96 * 48 * 4 - 1),
                 EOutOfResources);
    EXPECT_THROW(Decode(Seed("shapes.emf"), Picture::Kind::Metafile, 99 * 49 * 4 - 1),
                 EOutOfResources);
}

}  // namespace
