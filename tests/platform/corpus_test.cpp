// Every file of the fuzzer's corpus and of the BMP test suite, through the decoder of every
// kind: a picture or one of the program's errors, never a crash (the sanitizer build
// checks the rest).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <exception>
#include <map>

#include "corpusfiles.h"
#include "platform/errors/exceptions.h"
#include "platform/pictures/bmpheader.h"
#include "platform/pictures/pictureloader.h"

namespace {

const QString kSuite = QStringLiteral(PENUMBRIX_BMPSUITE);
const QString kCorpus = QStringLiteral(PENUMBRIX_FUZZ_CORPUS);

// "picture WxH" for a picture of the kind asked for, the class and message of an error a load
// may give, or what else came out: a picture of another kind or any other exception.
std::string Outcome(const QByteArray& bytes, Picture::Kind kind) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        const Picture p = DecodePicture(buffer, kind);
        if (p.kind() != kind) {
            return "picture of kind " + std::to_string(int(p.kind()));
        }
        return "picture " + std::to_string(p.width()) + "x" + std::to_string(p.height());
    } catch (const EInvalidGraphic& e) {
        return "EInvalidGraphic " + e.message().toStdString();
    } catch (const EReadError& e) {
        return "EReadError " + e.message().toStdString();
    } catch (const EOutOfResources& e) {
        return "EOutOfResources " + e.message().toStdString();
    } catch (const Exception& e) {
        return "another error: " + e.message().toStdString();
    } catch (const std::exception& e) {
        return std::string("a foreign exception: ") + e.what();
    }
}

// Decoded as each kind, the file gives a picture of that kind or one of the load errors.
void ExpectPictureOrError(const QString& path) {
    SCOPED_TRACE(path.toStdString());
    const QByteArray bytes = Contents(path);
    for (Picture::Kind kind :
         {Picture::Kind::Bitmap, Picture::Kind::Icon, Picture::Kind::Metafile}) {
        EXPECT_THAT(Outcome(bytes, kind),
                    ::testing::MatchesRegex(
                        "picture [0-9]+x[0-9]+|(EInvalidGraphic|EReadError|EOutOfResources) .+"));
    }
}

TEST(Corpus, FuzzCorpusGivesPicturesOrErrors) {
    const QStringList files = FilesUnder(kCorpus);
    ASSERT_FALSE(files.isEmpty()) << "no corpus at " << kCorpus.toStdString();
    for (const QString& path : files) {
        ExpectPictureOrError(path);
    }
}

// Inputs the fuzzer found failing, each with what it gives now.
TEST(Corpus, FuzzFindingsGiveTheirErrors) {
    const std::map<QString, std::string> expected = {
        // libemf2svg read the header's description past the end of the record.
        {"regress-emf-description.emf", "EInvalidGraphic Metafile is not valid"},
        // A size whose bytes overflowed the memory check.
        {"regress-emf-huge-size.emf", "EOutOfResources Out of system resources"},
        // A largest record of gigabytes in a file of 140 bytes: libwmf allocated it.
        {"regress-wmf-largest-record.wmf", "EInvalidGraphic Metafile is not valid"},
        // libwmf read a null font in its text drawing: its child process dies, the load fails.
        {"regress-wmf-text-null.wmf", "EInvalidGraphic Metafile is not valid"},
        {"regress-wmf-text-draw.wmf", "EInvalidGraphic Metafile is not valid"},
        // 138240 x 19968 pixels: within the memory bound of a large machine but beyond what
        // gd counts in int; libwmf drew on into the canvas that gd had refused.
        {"regress-wmf-beyond-gd.wmf", "EOutOfResources Out of system resources"},
    };
    for (const auto& [name, outcome] : expected) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(Outcome(Contents(kCorpus + "/" + name), Picture::Kind::Metafile), outcome);
    }
}

// A missing suite fails every case: the tests carry their data.
class BmpSuite : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDir(kSuite).exists())
            << "The BMP test suite is not at " << kSuite.toStdString();
    }
};

TEST_F(BmpSuite, EveryFileGivesAPictureOrAnError) {
    const QStringList files = FilesUnder(kSuite);
    ASSERT_GT(files.size(), 50);
    for (const QString& path : files) {
        ExpectPictureOrError(path);
    }
}

TEST_F(BmpSuite, GoodFilesLoadWithTheirSize) {
    const std::map<QString, QSize> unusual = {
        {"pal8nonsquare.bmp", {127, 32}},
        {"pal8w124.bmp", {124, 61}},
        {"pal8w125.bmp", {125, 62}},
        {"pal8w126.bmp", {126, 63}},
    };
    const QStringList files = FilesUnder(kSuite + "/g");
    ASSERT_GT(files.size(), 20);
    for (const QString& path : files) {
        const QString name = QFileInfo(path).fileName();
        SCOPED_TRACE(name.toStdString());
        const auto size = unusual.find(name);
        const QSize expected = size == unusual.end() ? QSize(127, 64) : size->second;
        const std::string want =
            "picture " + std::to_string(expected.width()) + "x" + std::to_string(expected.height());
        EXPECT_EQ(Outcome(Contents(path), Picture::Kind::Bitmap), want);
    }
}

TEST_F(BmpSuite, BadFilesGiveTheirErrors) {
    const std::map<QString, std::string> expected = {
        {"badplanes.bmp", "EInvalidGraphic Bitmap image is not valid"},
        {"badbitcount.bmp", "EInvalidGraphic Bitmap image is not valid"},
        {"badheadersize.bmp", "EInvalidGraphic Bitmap image is not valid"},
        {"badpalettesize.bmp", "EReadError Stream read error"},
        {"shortfile.bmp", "EReadError Stream read error"},
        {"reallybig.bmp", "EReadError Stream read error"},
        {"badwidth.bmp", "EInvalidGraphic Bitmap image is not valid"},
    };
    for (const auto& [name, outcome] : expected) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(Outcome(Contents(kSuite + "/b/" + name), Picture::Kind::Bitmap), outcome);
    }
}

// The storage had before decoding is the one the reader fills: its layout is the reader's.
TEST_F(BmpSuite, HeaderGivesTheReadersLayout) {
    for (const QString& path : FilesUnder(kSuite)) {
        SCOPED_TRACE(path.toStdString());
        QBuffer buffer;
        buffer.setData(Contents(path));
        buffer.open(QIODevice::ReadOnly);
        try {
            const Picture p = DecodePicture(buffer, Picture::Kind::Bitmap);
            if (p.width() == 0 || p.height() == 0) {
                continue;
            }
            buffer.seek(0);
            EXPECT_EQ(ReadBmpHeader(buffer).format, p.pixels().format());
        } catch (const Exception&) {
        }
    }
}

}  // namespace
