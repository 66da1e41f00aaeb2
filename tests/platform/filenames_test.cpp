// File names as bytes through QString: every name comes back byte for byte, and valid UTF-8
// reads as the text it is.
#include <gtest/gtest.h>

#include "platform/files/filenames.h"

namespace {

TEST(FileNames, EveryNameComesBackByteForByte) {
    const QByteArray names[] = {
        "plain.bmp",
        "n\xC3\xA4me \xE2\x9C\x93 \xF0\x9F\x98\x80.bmp",  // valid: 2, 3 and 4 byte sequences
        "bad\xFFname.bmp",
        "\x80\xBF lone continuation bytes",
        "\xC3 cut short at the end \xE2\x9C",
        "\xC0\xAF overlong slash, \xE0\x80\xAF and \xF0\x80\x80\xAF",
        "\xED\xB3\xBF an encoded surrogate, which is not UTF-8",
        "\xF4\x90\x80\x80 past U+10FFFF, \xF5\x80\x80\x80 and \xF8",
        "\xFF\xFE\xFD",
        "",
    };
    for (const QByteArray& name : names) {
        EXPECT_EQ(EncodeFileName(DecodeFileName(name)), name) << name.toHex(' ').toStdString();
    }
}

TEST(FileNames, ValidUtf8IsItsText) {
    const QByteArray name = "n\xC3\xA4me \xE2\x9C\x93 \xF0\x9F\x98\x80.bmp";
    EXPECT_EQ(DecodeFileName(name), QString::fromUtf8(name));
    EXPECT_EQ(EncodeFileName(QString::fromUtf8(name)), name);
}

TEST(FileNames, OtherBytesAreKeptOneByOne) {
    // Each byte that is not part of valid UTF-8 is one character of its own, and the valid
    // text around it is unharmed.
    const QString decoded = DecodeFileName("a\xFF\xC3\xA4\xE2\x9C");
    EXPECT_EQ(decoded, QString::fromUtf16(u"a\xDCFF\u00E4\xDCE2\xDC9C"));
}

}  // namespace
