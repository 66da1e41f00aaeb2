// Our calculator variable files as the calculator file library (libtifiles) reads them, and
// the same variables as its own writer writes them.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>

#include "output/calcvars.h"
#include "output/picturebin.h"
#include "testpictures.h"

// The library's headers are C: "restrict" is a keyword there, not in C++.
#define restrict __restrict
#include <tilp2/ticonv.h>
#include <tilp2/tifiles.h>
#undef restrict

namespace {

struct ContentDeleter {
    void operator()(FileContent* content) const { tifiles_content_delete_regular(content); }
};
using Content = std::unique_ptr<FileContent, ContentDeleter>;

CalcModel ModelOf(Calculator calculator) {
    switch (calculator) {
        case Calculator::Ti92Plus:
            return CALC_TI92P;
        case Calculator::V200:
            return CALC_V200;
        case Calculator::Ti83Plus:
            return CALC_TI83P;
        case Calculator::Ti84PlusCse:
            return CALC_TI84PC;
        case Calculator::Ti84PlusCe:
            return CALC_TI84PCE_USB;
        default:
            return CALC_TI89;
    }
}

// The name as the calculator shows it, from the raw name that the library read.
QByteArray ShownName(Calculator calculator, const VarEntry& entry) {
    char name[VARNAME_MAX * 4] = {};
    ticonv_varname_to_utf8_sn(ModelOf(calculator), entry.name, name, sizeof(name), entry.type);
    return QByteArray(name);
}

// The file as the library reads it; null when it refuses it (and has freed the content).
Content ReadWithLibrary(const QString& path) {
    Content content(tifiles_content_create_regular(CALC_NONE));
    if (tifiles_file_read_regular(path.toLocal8Bit().constData(), content.get()) != 0) {
        content.release();
    }
    return content;
}

// The same variables built as the library's structures and written by it.
// `names` in place of the variables' when given: the library takes some as the calculator shows
// them.
QByteArray LibraryWrites(const CalcFileHeader& header, const std::vector<CalcVariable>& variables,
                         const QString& path, const QList<QByteArray>& names = {}) {
    const CalcModel model = ModelOf(header.calculator);
    Content content(tifiles_content_create_regular(model));
    qstrncpy(content->default_folder, header.folder.constData(), sizeof(content->default_folder));
    qstrncpy(content->comment, header.comment.constData(), sizeof(content->comment));
    for (std::size_t i = 0; i < variables.size(); ++i) {
        // The entry owns its data, freed by the library.
        const QByteArray& data = variables[i].data;
        VarEntry* entry = tifiles_ve_create_alloc_data(uint32_t(data.size()));
        entry->size = uint32_t(data.size());  // which it leaves unset
        std::copy(data.begin(), data.end(), entry->data);
        qstrncpy(entry->folder, header.folder.constData(), sizeof(entry->folder));
        qstrncpy(entry->name, (names.isEmpty() ? variables[i].name : names[i]).constData(),
                 sizeof(entry->name));
        entry->type = variables[i].type            ? variables[i].type
                      : IsTi68k(header.calculator) ? 0x10
                                                   : 0x07;
        entry->version = uint8_t(variables[i].version);
        entry->attr = header.archive ? ATTRB_ARCHIVED : ATTRB_NONE;
        tifiles_content_add_entry(content.get(), entry);
    }
    EXPECT_EQ(tifiles_file_write_regular(path.toLocal8Bit().constData(), content.get(), nullptr),
              0);
    return ReadAll(path);
}

// A gray picture whose planes all differ, of a size that leaves fill bits in each row.
Picture GrayPicture(TGrayMode mode, int width, int height) {
    const LevelTable& levels = *LevelTableOf(mode);
    ColorRows rows(height, std::vector<TColor>(width));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            rows[y][x] = levels.colors[(x * 3 + y * 5) % levels.levels()];
        }
    }
    return LevelPicture(mode, rows);
}

struct FileCase {
    Calculator calculator;
    TGrayMode mode;
    int width;
    int height;
    bool archive;
    std::vector<QByteArray> shownNames;  // as the calculator shows them, plane 0 first
};

class LibtifilesReads : public ::testing::TestWithParam<FileCase> {
protected:
    static void SetUpTestSuite() { tifiles_library_init(); }
};

TEST_P(LibtifilesReads, EveryFieldAndTheLibrarysOwnBytes) {
    const FileCase& c = GetParam();
    const int planes = LevelTableOf(c.mode)->planes;
    const QByteArray bin =
        PackPictureBin(GrayPicture(c.mode, c.width, c.height), c.mode, c.width, c.height);
    const CalcFileHeader header{c.calculator, "main", "Penumbrix: ship.png", c.archive};
    const std::vector<CalcVariable> variables =
        PlaneVariables(c.calculator, {"ship", 3}, bin, planes, c.width, c.height);
    const bool group = variables.size() > 1;
    QTemporaryDir dir;
    const QString ours = dir.filePath(QStringLiteral("ours") + CalcExtension(c.calculator, group));
    WriteAll(ours, CalcVariableFile(header, variables, group));

    const Content content = ReadWithLibrary(ours);
    ASSERT_TRUE(content);
    EXPECT_EQ(content->model, ModelOf(c.calculator));
    EXPECT_STREQ(content->comment, "Penumbrix: ship.png");
    // The library only warns on a bad checksum, so compare the stored one with its own sum.
    EXPECT_EQ(content->stored_checksum, content->checksum);
    ASSERT_EQ(content->num_entries, unsigned(planes));
    const qsizetype planeSize = qsizetype((c.width + 7) / 8) * c.height;
    for (int k = 0; k < planes; ++k) {
        const VarEntry& entry = *content->entries[k];
        SCOPED_TRACE(k);
        EXPECT_EQ(QByteArray(entry.name), variables[k].name);
        EXPECT_EQ(ShownName(c.calculator, entry), c.shownNames[k]);
        EXPECT_EQ(entry.attr, c.archive ? ATTRB_ARCHIVED : ATTRB_NONE);
        const QByteArray data(reinterpret_cast<const char*>(entry.data), entry.size);
        const QByteArray plane = bin.sliced(k * planeSize, planeSize);
        if (IsTi68k(c.calculator)) {
            EXPECT_EQ(entry.type, 0x10);
            EXPECT_STREQ(entry.folder, "main");
            ASSERT_EQ(data.size(), 6 + planeSize + 1);
            EXPECT_EQ(quint8(data[2]) << 8 | quint8(data[3]), c.height);
            EXPECT_EQ(quint8(data[4]) << 8 | quint8(data[5]), c.width);
            EXPECT_EQ(data.sliced(6, planeSize), plane);
            EXPECT_EQ(quint8(data.back()), 0xDF);
        } else {
            EXPECT_EQ(entry.type, 0x07);
            ASSERT_EQ(data.size(), 2 + planeSize);
            EXPECT_EQ(data.sliced(2), plane);
        }
    }
    const QString theirs =
        dir.filePath(QStringLiteral("theirs") + CalcExtension(c.calculator, group));
    QByteArray expected = ReadAll(ours);
    if (c.calculator == Calculator::V200) {
        // The library writes the Voyage 200's files as the TI-92 Plus's (and reads both).
        expected.replace(0, 8, "**TI92P*");
    }
    EXPECT_EQ(LibraryWrites(header, variables, theirs), expected);
}

// A colour picture of a gray picture's renditions, its pixels checked one by one against the
// grays of the BIN file's inks.
TEST(LibtifilesColour, PicAndImageHoldEachPixelsColour) {
    tifiles_library_init();
    QTemporaryDir dir;
    for (Calculator calculator : {Calculator::Ti84PlusCse, Calculator::Ti84PlusCe}) {
        SCOPED_TRACE(int(calculator));
        const auto [w, h] = RequiredSize(calculator);
        const QByteArray bin = PackPictureBin(GrayPicture(gmG8, w, h), gmG8, w, h);
        const std::vector<int> inkGrays{255, 219, 183, 147, 111, 75, 39, 0};
        const QByteArray grays = GraysOfBin(bin, 3, w, h, inkGrays);
        const CalcFileHeader header{calculator, "main", "Penumbrix: sky.png", true};
        const std::vector<CalcVariable> variables{ColourPicture(calculator, grays, 0)};
        const QString ours =
            dir.filePath(QStringLiteral("ours") + CalcExtension(calculator, false));
        WriteAll(ours, CalcVariableFile(header, variables, false));

        const Content content = ReadWithLibrary(ours);
        ASSERT_TRUE(content);
        EXPECT_EQ(content->stored_checksum, content->checksum);
        ASSERT_EQ(content->num_entries, 1u);
        const VarEntry& entry = *content->entries[0];
        EXPECT_EQ(entry.attr, ATTRB_ARCHIVED);
        EXPECT_EQ(entry.version, 0x0A);
        const QByteArray data(reinterpret_cast<const char*>(entry.data), entry.size);
        const auto gray = [&](int x, int y) {
            return static_cast<unsigned char>(grays[y * w + x]);
        };
        if (calculator == Calculator::Ti84PlusCse) {
            EXPECT_EQ(entry.type, 0x07);
            EXPECT_EQ(ShownName(calculator, entry), "Pic0");
            ASSERT_EQ(data.size(), 2 + 21945);
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    const unsigned char byte = data[2 + y * 133 + x / 2];
                    ASSERT_EQ(x % 2 ? byte & 0xF : byte >> 4, ColourOfGray(gray(x, y)))
                        << x << ',' << y;
                }
            }
        } else {
            EXPECT_EQ(entry.type, 0x1A);
            EXPECT_EQ(QByteArray(entry.name), "\x3C\x09");  // Image0
            ASSERT_EQ(data.size(), 2 + 22245);
            EXPECT_EQ(quint8(data[2]), 0x81);
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    const qsizetype at = 3 + qsizetype(h - 1 - y) * 268 + x * 2;
                    const int rgb = quint8(data[at]) | quint8(data[at + 1]) << 8;
                    const int g = gray(x, y);
                    ASSERT_EQ(rgb, (g >> 3) << 11 | (g >> 2) << 5 | g >> 3) << x << ',' << y;
                }
            }
        }
        const QString theirs =
            dir.filePath(QStringLiteral("theirs") + CalcExtension(calculator, false));
        // Its writer takes the Image's name as shown, the Pic's as stored.
        const QList<QByteArray> names{calculator == Calculator::Ti84PlusCe ? "Image0" : "\x60\x09"};
        EXPECT_EQ(LibraryWrites(header, variables, theirs, names), ReadAll(ours));
    }
}

// The comparison of checksums above catches a wrong one, which the library only warns of.
TEST(LibtifilesChecksum, AWrongStoredSumDiffersFromTheComputedOne) {
    tifiles_library_init();
    QTemporaryDir dir;
    for (Calculator calculator : {Calculator::Ti89, Calculator::Ti83Plus}) {
        const QByteArray pic =
            IsTi68k(calculator) ? Pic68k(QByteArray(4, '\x55'), 16, 2) : Pic83(QByteArray(756, 1));
        QByteArray file =
            CalcVariableFile({calculator, "main", "", false},
                             {{IsTi68k(calculator) ? "pic" : Pic83Token(1), pic}}, false);
        file[file.size() - 2] = char(file[file.size() - 2] ^ 1);
        const QString path =
            dir.filePath(QStringLiteral("damaged") + CalcExtension(calculator, false));
        WriteAll(path, file);
        const Content content = ReadWithLibrary(path);
        ASSERT_TRUE(content);
        EXPECT_NE(content->stored_checksum, content->checksum);
    }
}

INSTANTIATE_TEST_SUITE_P(
    CalcVars, LibtifilesReads,
    ::testing::Values(
        FileCase{Calculator::Ti89, gmBW, 10, 3, false, {"ship"}},
        FileCase{Calculator::Ti89, gmG4, 17, 5, true, {"shipl", "shipd"}},
        FileCase{Calculator::Ti92Plus, gmG8, 9, 4, false, {"ship0", "ship1", "ship2"}},
        FileCase{Calculator::V200, gmG4, 240, 128, false, {"shipl", "shipd"}},
        FileCase{Calculator::Ti83Plus, gmBW, 96, 63, true, {"Pic3"}},
        FileCase{Calculator::Ti83Plus, gmG8, 96, 63, false, {"Pic3", "Pic4", "Pic5"}}));

}  // namespace
