// The C and asm outputs of penumbrix-convert fed, as written, to real assemblers and compilers:
// each must give back exactly the bytes of the picture BIN file, with its constants and
// labels usable. A missing assembler or compiler fails these tests (scripts/setup installs
// them).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>

#include "clifixture.h"
#include "conversion/conversion.h"
#include "output/dataformats.h"
#include "output/tilesheet.h"
#include "programrun.h"
#include "spritereference.h"

namespace {

// Grays of many brightnesses, so that every plane of g8 has ones and zeros.
QImage GrayPattern(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int v = (x * 23 + y * 71) % 256;
            image.setPixel(x, y, qRgb(v, v, v));
        }
    }
    return image;
}

// A picture to convert, with the figures that its constants must carry.
struct Sample {
    const char* file;
    const char* mode;
    int width, height, planes;
    int bytesPerRow() const { return (width + 7) / 8; }
    int planeSize() const { return height * bytesPerRow(); }
};

// 12 wide: four fill bits in each row's last byte. 40 x 9 in g8: planes of 45 bytes, so
// lines of 16 bytes end inside a plane. The empty picture has labels but no bytes.
const Sample kSamples[] = {
    {"sprite.bmp", "g8", 12, 3, 3},
    {"wide.bmp", "g8", 40, 9, 3},
    {"sprite.bmp", "bw", 12, 3, 1},
    {"empty.bmp", "g4", 0, 0, 2},
};

// A tile sheet of 3 x 2 tiles of 12 x 3 (four fill bits in each row), packed here as the
// converter packs one, for the outputs of a sheet.
struct Sheet {
    const char* mode;
    TGrayMode grayMode;
    int planes;
    static constexpr int kWidth = 12;
    static constexpr int kHeight = 3;
    static constexpr int kTiles = 6;
    static constexpr int kBytesPerRow = 2;
    int planeSize() const { return kHeight * kBytesPerRow; }
    int tileSize() const { return planes * planeSize(); }
    PictureFigures figures() const { return {kWidth, kHeight, planes, kBytesPerRow, kTiles}; }
};

const Sheet kSheets[] = {{"g8", gmG8, 3}, {"bw", gmBW, 1}};

// A sprite with transparent pixels, 20 x 5: in three columns of 8-bit words, two of 16 and
// one of 32, each time with padding on the right.
constexpr int kSpriteWidth = 20;
constexpr int kSpriteHeight = 5;

bool Transparent(int x, int y) {
    return (x + 2 * y) % 7 == 0;
}

QImage MaskedPattern() {
    QImage image(kSpriteWidth, kSpriteHeight, QImage::Format_ARGB32);
    for (int y = 0; y < kSpriteHeight; ++y) {
        for (int x = 0; x < kSpriteWidth; ++x) {
            const int v = (x * 37 + y * 91) % 256;
            image.setPixel(x, y, qRgba(v, v, v, Transparent(x, y) ? 0 : 255));
        }
    }
    return image;
}

// The masked sprite in a mode, whole or as a sheet of two 10 x 5 tiles.
struct Masked {
    const char* mode;
    int planes;
    const char* tiles;  // "": none
    int tileCount;
    int width() const { return kSpriteWidth / tileCount; }
};

const Masked kMasked[] = {
    {"g4", 2, "", 1}, {"g8", 3, "", 1}, {"bw", 1, "", 1}, {"g4", 2, "10x5", 2}};

const char* const kOrders[] = {"planes", "interlaced", "masked"};

class Sources : public Cli {
protected:
    void SetUp() override {
        Cli::SetUp();
        ASSERT_TRUE(GrayPattern(12, 3).save(path("sprite.bmp"), "BMP"));
        ASSERT_TRUE(GrayPattern(40, 9).save(path("wide.bmp"), "BMP"));
        QFile empty(path("empty.bmp"));  // a zero-byte BMP loads as a 0 x 0 picture
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
        ASSERT_TRUE(MaskedPattern().save(path("masked.png"), "PNG"));
    }

    // masked.png's plain BIN and mask BIN, which the arranged outputs are rebuilt from.
    BinSprite plainSprite(const Masked& m) const {
        QStringList arguments{"-q", "-m", m.mode, "--mask", "-o", "plain.bin"};
        if (*m.tiles != '\0') {
            arguments << "--tiles" << m.tiles;
        }
        const Outcome r = run(arguments << "masked.png");
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return {read("plain.bin"), read("plain.mask.bin"), m.width(), kSpriteHeight, m.planes,
                m.tileCount};
    }

    // Converts masked.png with --mask, --layout `order` and --word `word` (0: none) into
    // `output` in `format`; returns whether that worked.
    bool convertMasked(const Masked& m, const QString& order, int word, const QStringList& format,
                       const QString& output) const {
        QStringList arguments{"-q", "-m", m.mode, "--mask", "--layout", order};
        if (word > 0) {
            arguments << "--word" << QString::number(word);
        }
        if (*m.tiles != '\0') {
            arguments << "--tiles" << m.tiles;
        }
        const Outcome r = run(arguments << format << "-o" << output << "masked.png");
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return r.exitCode == 0;
    }

    // Runs a tool in the temporary folder; a tool that cannot start fails the test.
    Outcome runTool(const QString& program, const QStringList& arguments) const {
        const Outcome r =
            RunProgram({.arguments = Encoded(arguments), .folder = folder(), .program = program});
        EXPECT_TRUE(r.started) << program.toStdString()
                               << " is missing: install it with scripts/setup";
        return r;
    }

    // Converts `sample` with `options` into `output`; returns whether that worked.
    bool convert(const Sample& sample, const QStringList& options, const QString& output) const {
        QStringList arguments{"-q", "-m", sample.mode};
        arguments << options << "-o" << output << sample.file;
        const Outcome r = run(arguments);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return r.exitCode == 0;
    }

    QByteArray binOf(const Sample& sample) const {
        return convert(sample, {}, "expected.bin") ? read("expected.bin") : QByteArray();
    }

    static QByteArray binOf(const Sheet& sheet) {
        const Renditions renditions = ConvertToRenditions(
            Picture::bitmap(GrayPattern(3 * Sheet::kWidth, 2 * Sheet::kHeight)));
        return PackTileSheet(renditions.of(sheet.grayMode), sheet.grayMode,
                             QSize(Sheet::kWidth, Sheet::kHeight));
    }
};

// One way of assembling: the style it takes, the line that the test adds to use the
// constants and labels, and the commands from source.asm to out.bin.
struct Assembler {
    const char* name;
    const char* style;
    const char* byteDirective;
    const char* separator;
    std::vector<QStringList> commands;
    bool bigEndian = false;  // the target's byte order, for words
};

void PrintTo(const Assembler& a, std::ostream* os) {
    *os << a.name;
}

QStringList Binutils(const char* as, QStringList flags) {
    flags.prepend(QString::fromLatin1(as));
    flags << "-o"
          << "out.o"
          << "source.asm";
    return flags;
}

QStringList Objcopy(const char* objcopy) {
    return {objcopy, "-O", "binary", "out.o", "out.bin"};
}

const Assembler kAssemblers[] = {
    {"tasm_binutils_z80",
     "tasm",
     "\t.db ",
     ", ",
     {Binutils("z80-unknown-coff-as", {"--fatal-warnings"}), Objcopy("z80-unknown-coff-objcopy")}},
    {"z80_pasmo", "z80", "\tdb ", ", ", {{"pasmo", "source.asm", "out.bin"}}},
    {"z80_z80asm", "z80", "\tdb ", ", ", {{"z80asm", "-o", "out.bin", "source.asm"}}},
    {"gas_binutils_z80",
     "gas",
     "\t.byte ",
     ", ",
     {Binutils("z80-unknown-coff-as", {"--fatal-warnings"}), Objcopy("z80-unknown-coff-objcopy")}},
    {"gas_binutils_m68k",
     "gas",
     "\t.byte ",
     ", ",
     {Binutils("m68k-linux-gnu-as", {"--fatal-warnings"}), Objcopy("m68k-linux-gnu-objcopy")},
     true},
    {"motorola_binutils_m68k_mri",
     "motorola",
     "\tdc.b ",
     ",",
     {Binutils("m68k-linux-gnu-as", {"--fatal-warnings", "--mri"}),
      Objcopy("m68k-linux-gnu-objcopy")},
     true},
};

class Assemblers : public Sources, public ::testing::WithParamInterface<Assembler> {
protected:
    // Assembles source.asm into out.bin, every command without complaint.
    QByteArray assemble() const {
        QFile::remove(path("out.bin"));
        for (const QStringList& command : GetParam().commands) {
            const Outcome r = runTool(command.front(), command.mid(1));
            EXPECT_EQ(r.exitCode, 0) << command.join(' ').toStdString() << "\n"
                                     << r.err.toStdString() << "\n"
                                     << read("source.asm").toStdString();
            EXPECT_EQ(r.err, "") << command.join(' ').toStdString();
        }
        return read("out.bin");
    }
};

TEST_P(Assemblers, GiveExactlyTheBinBytesAndUsableConstantsAndLabels) {
    const Assembler& a = GetParam();
    for (const Sample& sample : kSamples) {
        const QByteArray bin = binOf(sample);
        for (const bool rows : {false, true}) {
            SCOPED_TRACE(QStringLiteral("%1 %2%3")
                             .arg(sample.file, sample.mode, rows ? " --rows" : "")
                             .toStdString());
            QStringList options{"-f", "asm", "--asm-style", a.style, "-n", "pic"};
            if (rows) {
                options << "--rows";
            }
            ASSERT_TRUE(convert(sample, options, "source.asm"));
            const QByteArray source = read("source.asm");

            EXPECT_EQ(assemble().toHex(' '), bin.toHex(' '));

            // The same source with a line that puts each constant and each plane's offset
            // from the first label into a byte of its own after the picture.
            QStringList uses{"PIC_WIDTH", "PIC_HEIGHT", "PIC_PLANES", "PIC_BYTES_PER_ROW",
                             "PIC_PLANE_SIZE"};
            QByteArray expected = bin;
            expected += char(sample.width);
            expected += char(sample.height);
            expected += char(sample.planes);
            expected += char(sample.bytesPerRow());
            expected += char(sample.planeSize());
            for (int k = 0; k < sample.planes; ++k) {
                uses << QStringLiteral("pic_plane%1-pic").arg(k);
                expected += char(k * sample.planeSize());
            }
            writeFile("source.asm",
                      source + a.byteDirective + uses.join(a.separator).toLatin1() + '\n');
            EXPECT_EQ(assemble().toHex(' '), expected.toHex(' '));
        }
    }
}

// The style that --asm-style names, for the outputs that the test formats itself.
AsmStyle StyleOf(const QString& name) {
    if (name == "z80") {
        return AsmStyle::Z80;
    }
    if (name == "gas") {
        return AsmStyle::Gas;
    }
    return name == "motorola" ? AsmStyle::Motorola : AsmStyle::Tasm;
}

TEST_P(Assemblers, GiveASheetsBytesAndUsableTileConstants) {
    const Assembler& a = GetParam();
    for (const Sheet& sheet : kSheets) {
        const QByteArray bin = binOf(sheet);
        ASSERT_EQ(bin.size(), Sheet::kTiles * sheet.tileSize());
        for (const bool rows : {false, true}) {
            SCOPED_TRACE(
                QStringLiteral("sheet %1%2").arg(sheet.mode, rows ? " --rows" : "").toStdString());
            const QByteArray source =
                FormatAsm("pic", sheet.figures(), bin, SourceLayout{StyleOf(a.style), rows});
            writeFile("source.asm", source);
            EXPECT_EQ(assemble().toHex(' '), bin.toHex(' '));

            const QStringList uses{"PIC_WIDTH",         "PIC_HEIGHT",     "PIC_PLANES",
                                   "PIC_BYTES_PER_ROW", "PIC_PLANE_SIZE", "PIC_TILES",
                                   "PIC_TILE_SIZE"};
            QByteArray expected = bin;
            for (const int value :
                 {Sheet::kWidth, Sheet::kHeight, sheet.planes, Sheet::kBytesPerRow,
                  sheet.planeSize(), Sheet::kTiles, sheet.tileSize()}) {
                expected += char(value);
            }
            writeFile("source.asm",
                      source + a.byteDirective + uses.join(a.separator).toLatin1() + '\n');
            EXPECT_EQ(assemble().toHex(' '), expected.toHex(' '));
        }
    }
}

TEST_F(Sources, ArrangedBinIsTheBinRebuilt) {
    for (const Masked& m : kMasked) {
        const BinSprite sprite = plainSprite(m);
        const BinSprite mask{sprite.mask, {}, sprite.width, sprite.height, 1, m.tileCount, true};
        for (const char* order : kOrders) {
            SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(m.mode, m.tiles, order).toStdString());
            QFile::remove(path("arranged.mask.bin"));
            ASSERT_TRUE(convertMasked(m, order, 0, {}, "arranged.bin"));
            EXPECT_EQ(read("arranged.bin").toHex(' '),
                      ExpectedBytes(sprite, order, 0, true).toHex(' '));
            // The masked layout holds the mask; the others write it beside, as the plain
            // BIN in the plain layout, otherwise with its padding transparent.
            EXPECT_EQ(QFile::exists(path("arranged.mask.bin")), QString(order) != "masked");
            if (QString(order) == "planes") {
                EXPECT_EQ(read("arranged.mask.bin").toHex(' '), sprite.mask.toHex(' '));
            } else if (QString(order) == "interlaced") {
                EXPECT_EQ(read("arranged.mask.bin").toHex(' '),
                          ExpectedBytes(mask, "planes", 0, true).toHex(' '));
            }
        }
    }
}

TEST_P(Assemblers, GiveTheWordsOfEveryLayoutAsTheBinRebuilt) {
    const Assembler& a = GetParam();
    const bool words = QString(a.style) == "gas" || QString(a.style) == "motorola";
    for (const Masked& m : kMasked) {
        const BinSprite sprite = plainSprite(m);
        for (const char* order : kOrders) {
            for (const int word : {0, 8, 16, 32}) {
                if (word > 8 && !words) {
                    continue;  // refused: see LayoutsAndWordsRefuseWhatCannotWork
                }
                for (const bool rows : {false, true}) {
                    SCOPED_TRACE(QStringLiteral("%1 %2 %3 --word %4%5")
                                     .arg(m.mode, m.tiles, order)
                                     .arg(word)
                                     .arg(rows ? " --rows" : "")
                                     .toStdString());
                    QStringList format{"-f", "asm", "--asm-style", a.style, "-n", "pic"};
                    if (rows) {
                        format << "--rows";
                    }
                    ASSERT_TRUE(convertMasked(m, order, word, format, "source.asm"));
                    EXPECT_EQ(assemble().toHex(' '),
                              ExpectedBytes(sprite, order, word, a.bigEndian).toHex(' '));
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Real, Assemblers, ::testing::ValuesIn(kAssemblers),
                         [](const auto& info) { return std::string(info.param.name); });

// A program that reaches every plane through the header's PLANE(k) and prints the
// figures, then each plane's bytes in hex.
const char kCProgram[] = R"(#include <stdio.h>
#include "pic.h"

int main(void) {
    int k, i;
    printf("%d %d %d %d %d\n", PIC_WIDTH, PIC_HEIGHT, PIC_PLANES, PIC_BYTES_PER_ROW,
           PIC_PLANE_SIZE);
    for (k = 0; k < PIC_PLANES; ++k) {
        const unsigned char* plane = PIC_PLANE(k);
        for (i = 0; i < PIC_PLANE_SIZE; ++i) {
            printf("%02X", plane[i]);
        }
        printf("\n");
    }
    return sizeof pic == PIC_PLANES * PIC_PLANE_SIZE ? 0 : 3;
}
)";

// The empty picture's header has no array: only its figures can be used.
const char kCProgramWithoutBytes[] = R"(#include <stdio.h>
#include "pic.h"

int main(void) {
    printf("%d %d %d %d %d\n", PIC_WIDTH, PIC_HEIGHT, PIC_PLANES, PIC_BYTES_PER_ROW,
           PIC_PLANE_SIZE);
    return 0;
}
)";

// A program that reaches every plane of every tile through the sheet's TILE_PLANE(t, k) and
// prints the figures, then each plane's bytes in hex.
const char kCSheetProgram[] = R"(#include <stdio.h>
#include "pic.h"

int main(void) {
    int t, k, i;
    printf("%d %d %d %d %d %d %d\n", PIC_WIDTH, PIC_HEIGHT, PIC_PLANES, PIC_BYTES_PER_ROW,
           PIC_PLANE_SIZE, PIC_TILES, PIC_TILE_SIZE);
    for (t = 0; t < PIC_TILES; ++t) {
        if (PIC_TILE(t) != PIC_TILE_PLANE(t, 0)) {
            return 4;
        }
        for (k = 0; k < PIC_PLANES; ++k) {
            const unsigned char* plane = PIC_TILE_PLANE(t, k);
            if (t == 0 && plane != PIC_PLANE(k)) {
                return 5;
            }
            for (i = 0; i < PIC_PLANE_SIZE; ++i) {
                printf("%02X", plane[i]);
            }
            printf("\n");
        }
    }
    return sizeof pic == PIC_TILES * PIC_TILE_SIZE ? 0 : 3;
}
)";

struct Compiler {
    const char* program;
    const char* language;
    const char* standard;
};

void PrintTo(const Compiler& c, std::ostream* os) {
    *os << c.standard;
}

class CHeader : public Sources, public ::testing::WithParamInterface<Compiler> {
protected:
    // Builds `source` as main.c, which includes pic.h, into "program", strictly with the
    // parameter's compiler and standard.
    void buildProgram(const char* source) const {
        const Compiler& c = GetParam();
        writeFile("main.c", source);
        QFile::remove(path("program"));
        const Outcome build = runTool(
            c.program, {"-x", c.language, QStringLiteral("-std=%1").arg(c.standard), "-Wall",
                        "-Wextra", "-pedantic", "-Werror", "-o", "program", "main.c"});
        ASSERT_EQ(build.exitCode, 0) << build.err.toStdString() << read("pic.h").toStdString();
        EXPECT_EQ(build.err, "");
    }
};

TEST_P(CHeader, CompilesStrictlyAndReachesEveryPlane) {
    for (const Sample& sample : kSamples) {
        const QByteArray bin = binOf(sample);
        for (const bool rows : {false, true}) {
            SCOPED_TRACE(QStringLiteral("%1 %2%3")
                             .arg(sample.file, sample.mode, rows ? " --rows" : "")
                             .toStdString());
            QStringList options{"-f", "c", "-n", "pic"};
            if (rows) {
                options << "--rows";
            }
            ASSERT_TRUE(convert(sample, options, "pic.h"));
            ASSERT_NO_FATAL_FAILURE(
                buildProgram(bin.isEmpty() ? kCProgramWithoutBytes : kCProgram));

            QByteArray expected = QStringLiteral("%1 %2 %3 %4 %5\n")
                                      .arg(sample.width)
                                      .arg(sample.height)
                                      .arg(sample.planes)
                                      .arg(sample.bytesPerRow())
                                      .arg(sample.planeSize())
                                      .toLatin1();
            for (int k = 0; k < sample.planes && !bin.isEmpty(); ++k) {
                expected += bin.mid(k * sample.planeSize(), sample.planeSize()).toHex().toUpper();
                expected += '\n';
            }
            const Outcome program = runTool(path("program"), {});
            EXPECT_EQ(program.exitCode, 0);
            EXPECT_EQ(program.out, expected);
        }
    }
}

TEST_P(CHeader, SheetCompilesStrictlyAndReachesEveryPlaneOfEveryTile) {
    for (const Sheet& sheet : kSheets) {
        const QByteArray bin = binOf(sheet);
        for (const bool rows : {false, true}) {
            SCOPED_TRACE(
                QStringLiteral("sheet %1%2").arg(sheet.mode, rows ? " --rows" : "").toStdString());
            writeFile("pic.h", FormatCHeader("pic", sheet.figures(), bin, rows));
            ASSERT_NO_FATAL_FAILURE(buildProgram(kCSheetProgram));

            QByteArray expected = QStringLiteral("%1 %2 %3 %4 %5 %6 %7\n")
                                      .arg(Sheet::kWidth)
                                      .arg(Sheet::kHeight)
                                      .arg(sheet.planes)
                                      .arg(Sheet::kBytesPerRow)
                                      .arg(sheet.planeSize())
                                      .arg(Sheet::kTiles)
                                      .arg(sheet.tileSize())
                                      .toLatin1();
            for (int t = 0; t < Sheet::kTiles; ++t) {
                for (int k = 0; k < sheet.planes; ++k) {
                    expected +=
                        bin.mid(t * sheet.tileSize() + k * sheet.planeSize(), sheet.planeSize())
                            .toHex()
                            .toUpper();
                    expected += '\n';
                }
            }
            const Outcome program = runTool(path("program"), {});
            EXPECT_EQ(program.exitCode, 0);
            EXPECT_EQ(program.out, expected);
        }
    }
}

// Names the converter must refuse with -n, or make safe when they come from a file name,
// because a C header cannot take them in some C or C++ standard: the compilers' macros, the
// names the four headers below declare or define, names of reserved form, keywords of some
// standard only, and names whose NAME_WIDTH those headers define.
const char* const kHostileNames[] = {"linux",  "unix",  "i386",  "__LINE__", "_Pragma", "_ship",
                                     "typeof", "stdin", "errno", "size_t",   "NULL",    "std",
                                     "index",  "main",  "bool",  "int8",     "size",    "alloca"};

// Names that stay as they are, file name or -n alike.
const char* const kPlainNames[] = {"ship", "Linux", "Size_t", "_1up", "stdin2"};

// Every C and C++ standard with both compilers, and their default modes (""): one program each.
const Compiler kEveryStandard[] = {{"gcc", "c", ""},
                                   {"gcc", "c", "c89"},
                                   {"gcc", "c", "c99"},
                                   {"gcc", "c", "c11"},
                                   {"gcc", "c", "c17"},
                                   {"gcc", "c", "c2x"},
                                   {"clang-14", "c", ""},
                                   {"clang-14", "c", "c89"},
                                   {"clang-14", "c", "c99"},
                                   {"clang-14", "c", "c11"},
                                   {"clang-14", "c", "c17"},
                                   {"clang-14", "c", "c2x"},
                                   {"g++", "c++", ""},
                                   {"g++", "c++", "c++98"},
                                   {"g++", "c++", "c++11"},
                                   {"g++", "c++", "c++14"},
                                   {"g++", "c++", "c++17"},
                                   {"g++", "c++", "c++20"},
                                   {"g++", "c++", "c++2b"},
                                   {"clang++-14", "c++", ""},
                                   {"clang++-14", "c++", "c++98"},
                                   {"clang++-14", "c++", "c++11"},
                                   {"clang++-14", "c++", "c++14"},
                                   {"clang++-14", "c++", "c++17"},
                                   {"clang++-14", "c++", "c++20"},
                                   {"clang++-14", "c++", "c++2b"}};

TEST_F(Sources, NamesOfCHeadersCompileInEveryStandardAfterTheLibraryHeaders) {
    QByteArray includes =
        "#include <stdio.h>\n#include <stdlib.h>\n#include <string.h>\n"
        "#include <stdint.h>\n";
    QByteArray uses;
    int count = 0;
    const auto use = [&](const QString& header, const QString& identifier) {
        includes += "#include \"" + header.toLatin1() + "\"\n";
        uses += "    total += sizeof " + identifier.toLatin1() + " + " +
                identifier.toUpper().toLatin1() + "_WIDTH;\n";
        ++count;
    };
    for (const char* name : kHostileNames) {
        SCOPED_TRACE(name);
        const QStringList common{"-q", "-m", "bw", "-f", "c"};
        Outcome r = run(common + QStringList{"-n", name, "-o", "refused.h", "sprite.bmp"});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.contains("is reserved in this output")) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(path("refused.h")));
        // From the file name it is made safe.
        const QString header = QStringLiteral("%1.h").arg(name);
        r = run(common + QStringList{"-o", header, "sprite.bmp"});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        use(header, QStringLiteral("pic_%1").arg(name));
    }
    for (const char* name : kPlainNames) {
        const QString header = QStringLiteral("%1.h").arg(name);
        const QString named = QStringLiteral("named_%1.h").arg(name);
        for (const QStringList& arguments :
             {QStringList{"-o", header}, QStringList{"-n", name, "-o", named}}) {
            const Outcome r = run(QStringList{"-q", "-m", "bw", "-f", "c"} + arguments +
                                  QStringList{"sprite.bmp"});
            ASSERT_EQ(r.exitCode, 0) << name << ": " << r.err.toStdString();
        }
        use(header, name);
        // The same name twice in one program: the second header stands alone, checked alone.
        ASSERT_TRUE(read(named).contains(QByteArray("unsigned char ") + name + "[6]"));
    }
    writeFile("main.c", includes + "\nint main(void) {\n    size_t total = 0;\n" + uses +
                            "    printf(\"%lu\\n\", (unsigned long)total);\n    return 0;\n}\n");

    // 12 x 3 in bw: 6 bytes and a width of 12 each.
    const QByteArray expected = QByteArray::number(count * 18) + '\n';
    for (const Compiler& c : kEveryStandard) {
        SCOPED_TRACE(std::string(c.program) + " " + c.standard);
        QStringList arguments{"-x", c.language, "-Wall", "-Werror", "-o", "program", "main.c"};
        if (*c.standard != '\0') {
            arguments << QStringLiteral("-std=%1").arg(c.standard);
        }
        QFile::remove(path("program"));
        const Outcome build = runTool(c.program, arguments);
        ASSERT_EQ(build.exitCode, 0) << build.err.toStdString();
        EXPECT_EQ(runTool(path("program"), {}).out, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Strict, CHeader,
                         ::testing::Values(Compiler{"gcc", "c", "c89"}, Compiler{"gcc", "c", "c99"},
                                           Compiler{"gcc", "c", "c11"},
                                           Compiler{"g++", "c++", "c++98"},
                                           Compiler{"g++", "c++", "c++20"}),
                         [](const auto& info) {
                             std::string name = info.param.standard;
                             for (char& ch : name) {
                                 ch = ch == '+' ? 'p' : ch;
                             }
                             return name;
                         });

// A C compiler for a calculator's processor, and the commands from main.c, which includes
// pic.h, to out.bin, holding the array's bytes as the target stores them.
struct DataCompiler {
    const char* name;
    std::vector<QStringList> commands;
    bool bigEndian;
    bool onlyTheArray;  // out.bin holds the array alone; otherwise the array comes first
    const char* use;    // a line that uses the array NAME, so that no compiler leaves it out
};

void PrintTo(const DataCompiler& c, std::ostream* os) {
    *os << c.name;
}

// The read-only data of a 68k object, and the code area of a z80 program linked at 0, in
// which sdcc puts constant data in the order it is defined, before any code: so the z80
// program uses the array through a constant pointer, not a function.
const DataCompiler kDataCompilers[] = {
    {"m68k_gcc",
     {{"m68k-linux-gnu-gcc", "-std=c89", "-pedantic", "-Wall", "-Wextra", "-Werror",
       "-ffreestanding", "-c", "-o", "out.o", "main.c"},
      {"m68k-linux-gnu-objcopy", "-O", "binary", "-j", ".rodata", "out.o", "out.bin"}},
     true,
     true,
     "const void *address(void);\nconst void *address(void) { return NAME; }\n"},
    {"z80_sdcc",
     {{"sdcc", "-mz80", "--std-c89", "--Werror", "-c", "-o", "main.rel", "main.c"},
      {"sdcc", "-mz80", "--no-std-crt0", "--code-loc", "0", "--data-loc", "0x8000", "-o", "out.ihx",
       "main.rel"},
      {"makebin", "-p", "out.ihx", "out.bin"}},
     false,
     false,
     "const void *const address = NAME;\n"},
};

// main.c for `compiler`, using the array `name` of pic.h.
QByteArray DataProgram(const DataCompiler& compiler, const QByteArray& name = "pic") {
    return "#include \"pic.h\"\n" + QByteArray(compiler.use).replace("NAME", name);
}

class CompiledWords : public Sources, public ::testing::WithParamInterface<DataCompiler> {
protected:
    // Compiles pic.h as main.c uses it; the bytes of its array as the target holds them.
    QByteArray compile(qsizetype size) const {
        writeFile("main.c", DataProgram(GetParam()));
        QFile::remove(path("out.bin"));
        for (const QStringList& command : GetParam().commands) {
            const Outcome r = runTool(command.front(), command.mid(1));
            EXPECT_EQ(r.exitCode, 0) << command.join(' ').toStdString() << "\n"
                                     << r.err.toStdString() << r.out.toStdString() << "\n"
                                     << read("pic.h").toStdString();
        }
        const QByteArray data = read("out.bin");
        return GetParam().onlyTheArray ? data : data.left(size);
    }
};

TEST_P(CompiledWords, HoldTheWordsOfEveryLayoutAsTheBinRebuilt) {
    const DataCompiler& c = GetParam();
    for (const Masked& m : kMasked) {
        const BinSprite sprite = plainSprite(m);
        for (const char* order : kOrders) {
            for (const int word : {0, 8, 16, 32}) {
                for (const bool stdint : {false, true}) {
                    SCOPED_TRACE(QStringLiteral("%1 %2 %3 --word %4%5")
                                     .arg(m.mode, m.tiles, order)
                                     .arg(word)
                                     .arg(stdint ? " --stdint" : "")
                                     .toStdString());
                    QStringList format{"-f", "c", "-n", "pic"};
                    if (stdint) {
                        format << "--stdint";
                    }
                    ASSERT_TRUE(convertMasked(m, order, word, format, "pic.h"));
                    const QByteArray expected = ExpectedBytes(sprite, order, word, c.bigEndian);
                    EXPECT_EQ(compile(expected.size()).toHex(' '), expected.toHex(' '));
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Calculators, CompiledWords, ::testing::ValuesIn(kDataCompilers),
                         [](const auto& info) { return std::string(info.param.name); });

// Each layout, as the 68k compiler stores it (or as the BIN holds it without words), drawn
// by a masked gray sprite routine at an odd place over a screen of every ink: the opaque
// pixels take the BIN's inks, and the transparent ones and the padding leave the screen as
// it was.
TEST_F(Sources, EveryLayoutDrawsTheMaskedSprite) {
    const DataCompiler& m68k = kDataCompilers[0];
    for (const Masked& m : kMasked) {
        if (*m.tiles != '\0') {
            continue;
        }
        const BinSprite sprite = plainSprite(m);
        const auto background = [&](int x, int y) { return (x * 3 + y) % (1 << m.planes); };
        for (const char* order : kOrders) {
            for (const int word : {0, 8, 16, 32}) {
                SCOPED_TRACE(
                    QStringLiteral("%1 %2 --word %3").arg(m.mode, order).arg(word).toStdString());
                QByteArray bytes;
                QByteArray mask;
                const auto compiled = [&](const QString& header, const QByteArray& name) {
                    QFile::remove(path("pic.h"));
                    QFile::rename(path(header), path("pic.h"));
                    writeFile("main.c", DataProgram(m68k, name));
                    for (const QStringList& command : m68k.commands) {
                        EXPECT_EQ(runTool(command.front(), command.mid(1)).exitCode, 0);
                    }
                    return read("out.bin");
                };
                if (word == 0) {
                    ASSERT_TRUE(convertMasked(m, order, 0, {}, "sprite.bin"));
                    bytes = read("sprite.bin");
                    mask = read("sprite.mask.bin");
                } else {
                    ASSERT_TRUE(
                        convertMasked(m, order, word, {"-f", "c", "-n", "pic"}, "sprite.h"));
                    if (QString(order) != "masked") {
                        mask = compiled("sprite.mask.h", "pic_mask");
                    }
                    bytes = compiled("sprite.h", "pic");
                }
                PlaneBuffer screen(48, 9, m.planes);
                for (int y = 0; y < screen.height; ++y) {
                    for (int x = 0; x < screen.width; ++x) {
                        screen.setInk(x, y, background(x, y));
                    }
                }
                constexpr int kX = 5;
                constexpr int kY = 2;
                // The plain BIN's mask has fill bits 0, as the BIN always had: a routine
                // draws only the picture's width from it. Every arranged mask pads with 1.
                const bool plain = word == 0 && QString(order) == "planes";
                DrawMaskedSprite(screen, bytes, mask, order, word, kSpriteWidth, kSpriteHeight, kX,
                                 kY, !plain);
                int wrong = 0;
                for (int y = 0; y < screen.height; ++y) {
                    for (int x = 0; x < screen.width; ++x) {
                        const int sx = x - kX;
                        const int sy = y - kY;
                        const bool inside =
                            sx >= 0 && sx < kSpriteWidth && sy >= 0 && sy < kSpriteHeight;
                        int expected = background(x, y);
                        if (inside && !Transparent(sx, sy)) {
                            expected = 0;
                            for (int k = 0; k < m.planes; ++k) {
                                expected |= sprite.bit(0, k, sx, sy) << k;
                            }
                        }
                        wrong += screen.ink(x, y) != expected ? 1 : 0;
                    }
                }
                EXPECT_EQ(wrong, 0);
            }
        }
    }
}

// Every layout, word and type in one program, in every C and C++ standard of the host's
// compilers: the figures and the arrays' sizes agree.
TEST_F(Sources, WordHeadersCompileInEveryStandard) {
    QByteArray includes = "#include <stdio.h>\n";
    QByteArray uses;
    long total = 0;
    for (const char* order : kOrders) {
        for (const int word : {0, 8, 16, 32}) {
            for (const bool stdint : {false, true}) {
                const QString name =
                    QStringLiteral("%1_%2%3").arg(order).arg(word).arg(stdint ? "_std" : "");
                QStringList format{"-f", "c", "-n", name};
                if (stdint) {
                    format << "--stdint";
                }
                ASSERT_TRUE(convertMasked(kMasked[0], order, word, format, name + ".h"));
                includes += "#include \"" + name.toLatin1() + ".h\"\n";
                const QByteArray upper = name.toUpper().toLatin1();
                // The array's elements, from the figures in two ways: by plane or row, and
                // by column of words.
                const bool planes = QString(order) == "planes";
                const QByteArray columns = word > 0 ? upper + "_COLUMNS" : QByteArray("1");
                const QByteArray elements =
                    "(sizeof " + name.toLatin1() + " / sizeof " + name.toLatin1() + "[0])";
                uses += "    if (" + elements + " != " +
                        (planes ? upper + "_PLANE_SIZE * " + upper + "_PLANES"
                                : upper + "_ROW_SIZE * " + upper + "_HEIGHT * " + columns) +
                        ") return 1;\n";
                if (word > 0) {
                    uses += "    if (" + elements + " != " + upper + "_COLUMN_SIZE * " + columns +
                            (planes ? " * " + upper + "_PLANES" : QByteArray()) + ") return 2;\n";
                }
                uses += "    total += " + upper + "_WIDTH;\n";
                total += kSpriteWidth;
            }
        }
    }
    writeFile("main.c", includes + "\nint main(void) {\n    long total = 0;\n" + uses +
                            "    printf(\"%ld\\n\", total);\n    return 0;\n}\n");
    for (const Compiler& c : kEveryStandard) {
        SCOPED_TRACE(std::string(c.program) + " " + c.standard);
        QStringList arguments{"-x",      c.language, "-Wall",   "-Wextra",
                              "-Werror", "-o",       "program", "main.c"};
        if (*c.standard != '\0') {
            arguments << QStringLiteral("-std=%1").arg(c.standard) << "-pedantic";
        }
        QFile::remove(path("program"));
        const Outcome build = runTool(c.program, arguments);
        ASSERT_EQ(build.exitCode, 0) << build.err.toStdString();
        const Outcome program = runTool(path("program"), {});
        EXPECT_EQ(program.exitCode, 0);
        EXPECT_EQ(program.out, QByteArray::number(total) + '\n');
    }
}

// Combinations that cannot work are refused before anything is written.
TEST_F(Sources, LayoutsAndWordsRefuseWhatCannotWork) {
    const struct {
        QStringList arguments;
        const char* complaint;
    } cases[] = {
        {{"--word", "12", "-f", "c"}, "Unknown word '12': use 8, 16 or 32."},
        {{"--word", "16"}, "--word needs --format c or asm."},
        {{"--word", "16", "-f", "asm"}, "--word 16 needs --asm-style gas or motorola"},
        {{"--word", "32", "-f", "asm", "--asm-style", "z80"}, "--word 32 needs --asm-style gas"},
        {{"--stdint", "-f", "asm"}, "--stdint needs --format c."},
        {{"--layout", "rows"}, "Unknown layout 'rows': use planes, interlaced or masked."},
        {{"--layout", "masked", "-f", "c"}, "--layout masked needs --mask."},
        {{"--layout", "planes", "-f", "var", "--calc", "ti89"},
         "--layout needs --format bin, c or asm."},
    };
    for (const auto& [arguments, complaint] : cases) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const Outcome r =
            run(QStringList{"-m", "g4"} + arguments + QStringList{"-o", "out", "masked.png"});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.contains(complaint)) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(path("out")));
    }
    // The masked layout holds the mask, so standard output can take it.
    const Outcome r =
        run({"-q", "-m", "g4", "--mask", "--layout", "masked", "-o", "-", "masked.png"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.size(), 3 * kSpriteHeight * 3);
}

// Banks of sprites: several FILEs with --output in one file, each sprite's bytes those of its
// own single output, then the table of them.

const char* const kBankInputs[] = {"sprite.bmp", "wide.bmp", "empty.bmp"};

class Banks : public Sources {
protected:
    // Each bank input's own picture BIN in g8, as a single output makes it.
    std::vector<QByteArray> singleBins() const {
        std::vector<QByteArray> bins;
        for (const char* input : kBankInputs) {
            const Outcome r = run({"-q", "-m", "g8", "-o", "single.bin", input});
            EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
            bins.push_back(read("single.bin"));
        }
        return bins;
    }

    // Converts the bank inputs in g8 with `options` into `output`; returns whether that worked.
    bool convertBank(const QStringList& options, const QString& output) const {
        QStringList arguments{"-q", "-m", "g8"};
        arguments << options << "-o" << output;
        for (const char* input : kBankInputs) {
            arguments << input;
        }
        const Outcome r = run(arguments);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return r.exitCode == 0;
    }
};

// The figures of the bank inputs in g8, in their order.
struct BankFigures {
    int width, height, planes;
};
const BankFigures kBankFigures[] = {{12, 3, 3}, {40, 9, 3}, {0, 0, 3}};

// Appends `value` in `bytes` bytes, in the byte order asked for.
void PutNumber(QByteArray& out, quint32 value, int bytes, bool bigEndian) {
    for (int i = 0; i < bytes; ++i) {
        const int shift = bigEndian ? 8 * (bytes - 1 - i) : 8 * i;
        out += char((value >> shift) & 0xFF);
    }
}

TEST_P(Assemblers, BankHoldsEachSpritesBinThenItsTable) {
    const Assembler& a = GetParam();
    const QStringList bankSuffix{"-f", "asm", "--asm-style", a.style};
    std::vector<QByteArray> bins;
    for (const char* input : kBankInputs) {
        const Outcome r = run({"-q", "-m", "g8", "-o", "single.bin", input});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        bins.push_back(read("single.bin"));
    }
    QStringList arguments{"-q", "-m", "g8"};
    arguments << bankSuffix << "-o"
              << "source.asm";
    for (const char* input : kBankInputs) {
        arguments << input;
    }
    const Outcome r = run(arguments);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

    // Offsets and sizes in 32-bit words after an alignment to 2 in the 68k styles (gas also
    // for the z80), 16-bit in the z80 styles; the figures in 16-bit words.
    const bool wide = QString(a.style) == "gas" || QString(a.style) == "motorola";
    QByteArray expected;
    std::vector<quint32> offsets;
    for (const QByteArray& bin : bins) {
        offsets.push_back(quint32(expected.size()));
        expected += bin;
    }
    if (wide && expected.size() % 2 != 0) {
        expected += '\0';
    }
    for (std::size_t i = 0; i < bins.size(); ++i) {
        PutNumber(expected, offsets[i], wide ? 4 : 2, a.bigEndian);
        PutNumber(expected, quint32(bins[i].size()), wide ? 4 : 2, a.bigEndian);
        for (const int figure :
             {kBankFigures[i].width, kBankFigures[i].height, kBankFigures[i].planes}) {
            PutNumber(expected, quint32(figure), 2, a.bigEndian);
        }
    }
    // The count and the sprites' own constants and labels are usable.
    expected += char(3);
    expected += char(12);
    expected += char(bins[0].size());
    writeFile("source.asm", read("source.asm") + a.byteDirective + QByteArray("SOURCE_COUNT") +
                                a.separator + "SPRITE_G8_WIDTH" + a.separator +
                                "wide_g8-sprite_g8\n");
    // A section aligned to 2 comes out of z80 COFF padded to an even size.
    QByteArray assembled = assemble();
    if (wide && assembled.size() == expected.size() + 1 && assembled.endsWith('\0')) {
        assembled.chop(1);
    }
    EXPECT_EQ(assembled.toHex(' '), expected.toHex(' ')) << read("source.asm").toStdString();
}

// Prints the count, then for each entry its size, figures and bytes in hex.
const char kBankProgram[] = R"(#include <stdio.h>
#include "bank.h"

int main(void) {
    int i;
    unsigned long j;
    printf("%d\n", BANK_COUNT);
    for (i = 0; i < BANK_COUNT; ++i) {
        printf("%lu %d %d %d ", bank[i].size, bank[i].width, bank[i].height, bank[i].planes);
        for (j = 0; j < bank[i].size; ++j) {
            printf("%02X", bank[i].bytes[j]);
        }
        printf("\n");
    }
    return sizeof sprite_g8 == SPRITE_G8_PLANES * SPRITE_G8_PLANE_SIZE ? 0 : 3;
}
)";

TEST_F(Banks, CBankCompilesInEveryStandardAndItsTableHoldsEachSpritesOwnBin) {
    const std::vector<QByteArray> bins = singleBins();
    ASSERT_TRUE(convertBank({"-f", "c"}, "bank.h"));
    QByteArray expected = "3\n";
    for (std::size_t i = 0; i < bins.size(); ++i) {
        expected += QStringLiteral("%1 %2 %3 %4 ")
                        .arg(bins[i].size())
                        .arg(kBankFigures[i].width)
                        .arg(kBankFigures[i].height)
                        .arg(kBankFigures[i].planes)
                        .toLatin1() +
                    bins[i].toHex().toUpper() + '\n';
    }
    writeFile("main.c", kBankProgram);
    for (const Compiler& c :
         {Compiler{"gcc", "c", "c89"}, Compiler{"gcc", "c", "c99"}, Compiler{"gcc", "c", "c11"},
          Compiler{"gcc", "c", "c17"}, Compiler{"gcc", "c", "c2x"}, Compiler{"g++", "c++", "c++98"},
          Compiler{"g++", "c++", "c++20"}}) {
        SCOPED_TRACE(std::string(c.program) + " " + c.standard);
        QFile::remove(path("program"));
        const Outcome build = runTool(
            c.program, {"-x", c.language, QStringLiteral("-std=%1").arg(c.standard), "-Wall",
                        "-Wextra", "-pedantic", "-Werror", "-o", "program", "main.c"});
        ASSERT_EQ(build.exitCode, 0) << build.err.toStdString() << read("bank.h").toStdString();
        EXPECT_EQ(build.err, "");
        const Outcome program = runTool(path("program"), {});
        EXPECT_EQ(program.exitCode, 0);
        EXPECT_EQ(program.out, expected);
    }
}

// Big-endian numbers of the 68k.
quint32 BigEndian(const QByteArray& bytes, qsizetype at, int size) {
    quint32 value = 0;
    for (int i = 0; i < size; ++i) {
        value = value << 8 | quint8(bytes.at(at + i));
    }
    return value;
}

// The 68k's table, linked with the read-only data at a known address, read entry by entry:
// each pointer leads to the sprite's own BIN bytes.
TEST_F(Banks, CBankOnThe68kLeadsThroughItsTableToEachSpritesOwnBin) {
    const std::vector<QByteArray> bins = singleBins();
    for (const bool stdint : {false, true}) {
        SCOPED_TRACE(stdint ? "--stdint" : "");
        QStringList options{"-f", "c"};
        if (stdint) {
            options << "--stdint";
        }
        ASSERT_TRUE(convertBank(options, "bank.h"));
        writeFile("main.c",
                  "#include \"bank.h\"\nconst void *address(void);\n"
                  "const void *address(void) { return bank; }\n");
        constexpr quint32 kBase = 0x10000;
        for (const QStringList& command :
             {QStringList{"m68k-linux-gnu-gcc", "-std=c89", "-pedantic", "-Wall", "-Wextra",
                          "-Werror", "-ffreestanding", "-fno-pic", "-c", "-o", "out.o", "main.c"},
              QStringList{"m68k-linux-gnu-ld", "-e", "0", "--section-start=.rodata=0x10000", "-o",
                          "out.elf", "out.o"},
              QStringList{"m68k-linux-gnu-objcopy", "-O", "binary", "-j", ".rodata", "out.elf",
                          "out.bin"}}) {
            const Outcome r = runTool(command.front(), command.mid(1));
            ASSERT_EQ(r.exitCode, 0) << command.join(' ').toStdString() << "\n"
                                     << r.err.toStdString() << read("bank.h").toStdString();
            EXPECT_EQ(r.err, "");
        }
        const Outcome nm = runTool("m68k-linux-gnu-nm", {"out.elf"});
        quint32 table = 0;
        for (const QByteArray& line : nm.out.split('\n')) {
            if (line.endsWith(" r bank")) {
                table = line.left(8).toUInt(nullptr, 16);
            }
        }
        ASSERT_GE(table, kBase) << nm.out.toStdString();
        const QByteArray data = read("out.bin");
        // An entry: the pointer, the size (unsigned long) and three ints, 4 bytes each.
        for (std::size_t i = 0; i < bins.size(); ++i) {
            const qsizetype entry = qsizetype(table - kBase) + qsizetype(20 * i);
            ASSERT_LE(entry + 20, data.size());
            const quint32 pointer = BigEndian(data, entry, 4);
            const quint32 size = BigEndian(data, entry + 4, 4);
            EXPECT_EQ(size, quint32(bins[i].size()));
            EXPECT_EQ(BigEndian(data, entry + 8, 4), quint32(kBankFigures[i].width));
            EXPECT_EQ(BigEndian(data, entry + 12, 4), quint32(kBankFigures[i].height));
            EXPECT_EQ(BigEndian(data, entry + 16, 4), quint32(kBankFigures[i].planes));
            if (bins[i].isEmpty()) {
                EXPECT_EQ(pointer, 0u);
            } else {
                EXPECT_EQ(data.mid(pointer - kBase, size).toHex(' '), bins[i].toHex(' '));
            }
        }
    }
}

TEST_F(Banks, BinBankIsTheBinsOneAfterAnotherAfterTheIndexAskedFor) {
    const std::vector<QByteArray> bins = singleBins();
    QByteArray all;
    for (const QByteArray& bin : bins) {
        all += bin;
    }
    ASSERT_TRUE(convertBank({}, "bank.bin"));
    EXPECT_EQ(read("bank.bin").toHex(' '), all.toHex(' '));

    ASSERT_TRUE(convertBank({"--index"}, "indexed.bin"));
    const QByteArray indexed = read("indexed.bin");
    const qsizetype header = 8 + 16 * qsizetype(bins.size());
    ASSERT_EQ(indexed.size(), header + all.size());
    EXPECT_EQ(indexed.left(4), "PXBK");
    const auto little = [&](qsizetype at, int size) {
        quint32 value = 0;
        for (int i = size - 1; i >= 0; --i) {
            value = value << 8 | quint8(indexed.at(at + i));
        }
        return value;
    };
    EXPECT_EQ(little(4, 4), quint32(bins.size()));
    quint32 offset = quint32(header);
    for (std::size_t i = 0; i < bins.size(); ++i) {
        SCOPED_TRACE(kBankInputs[i]);
        const qsizetype entry = 8 + 16 * qsizetype(i);
        EXPECT_EQ(little(entry, 4), offset);
        EXPECT_EQ(little(entry + 4, 4), quint32(bins[i].size()));
        EXPECT_EQ(little(entry + 8, 2), quint32(kBankFigures[i].width));
        EXPECT_EQ(little(entry + 10, 2), quint32(kBankFigures[i].height));
        EXPECT_EQ(little(entry + 12, 2), quint32(kBankFigures[i].planes));
        EXPECT_EQ(little(entry + 14, 2), 0u);
        EXPECT_EQ(indexed.mid(offset, bins[i].size()).toHex(' '), bins[i].toHex(' '));
        offset += quint32(bins[i].size());
    }
    EXPECT_EQ(indexed.mid(header).toHex(' '), all.toHex(' '));
}

// Several modes make a bank a mode, named by the rule of the mask; the masks a bank of their own.
TEST_F(Banks, SeveralModesMakeABankAModeAndTheMasksOneMore) {
    const Outcome r = run({"-q", "-f", "c", "--mask", "-o", "art.h", "sprite.bmp", "masked.png"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    for (const char* name : {"art.bw.h", "art.g4.h", "art.g8.h", "art.mask.h"}) {
        SCOPED_TRACE(name);
        const QByteArray text = read(name);
        const QByteArray table = QByteArray(name).chopped(2).replace('.', '_');
        EXPECT_TRUE(text.contains("static const struct " + table + "_entry " + table + "["))
            << text.toStdString();
    }
    EXPECT_TRUE(read("art.g4.h").contains("masked_g4[")) << read("art.g4.h").toStdString();
    EXPECT_TRUE(read("art.mask.h").contains("masked_mask[")) << read("art.mask.h").toStdString();
    EXPECT_FALSE(QFile::exists(path("art.h")));
}

TEST_F(Banks, NameClashIsRefusedAndNothingWritten) {
    writeFile("kept.h", "kept");
    QDir().mkpath(path("other"));
    ASSERT_TRUE(QFile::copy(path("sprite.bmp"), path("other/sprite.bmp")));
    ASSERT_TRUE(QFile::copy(path("sprite.bmp"), path("Sprite.bmp")));
    const QStringList before = files();
    // The same file given twice is two sprites of one name too.
    for (const QStringList& clash : {QStringList{"sprite.bmp", "other/sprite.bmp"},
                                     QStringList{"sprite.bmp", "wide.bmp", "Sprite.bmp"},
                                     QStringList{"sprite.bmp", "sprite.bmp"}}) {
        for (const char* format : {"c", "asm"}) {
            for (const char* output : {"clash.h", "kept.h"}) {
                SCOPED_TRACE(clash.join(' ').toStdString() + " " + format + " " + output);
                const Outcome r =
                    run(QStringList{"-q", "-m", "g4", "-f", format, "-o", output} + clash);
                EXPECT_EQ(r.exitCode, 1);
                EXPECT_TRUE(r.err.contains("is defined both by sprite.bmp and by"))
                    << r.err.toStdString();
                EXPECT_EQ(files(), before);
                EXPECT_EQ(read("kept.h"), "kept");
            }
        }
    }
}

TEST_F(Banks, FailingInputLeavesNoBank) {
    writeFile("kept.bin", "kept");
    writeFile("broken.bmp", "BM not a picture");
    const QStringList before = files();
    for (const char* format : {"c", "asm", "bin"}) {
        for (const char* output : {"bank.out", "kept.bin"}) {
            SCOPED_TRACE(std::string(format) + " " + output);
            const Outcome r = run(
                {"-m", "bw", "-f", format, "-o", output, "sprite.bmp", "broken.bmp", "wide.bmp"});
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_TRUE(r.err.contains(QByteArray(output) + ": not written: 1 of its pictures "
                                                            "failed"))
                << r.err.toStdString();
            EXPECT_EQ(files(), before);
            EXPECT_EQ(read("kept.bin"), "kept");
        }
    }
}

TEST_F(Banks, BankThatIsAnInputIsRefused) {
    const QByteArray bmp = read("wide.bmp");
    const Outcome r = run({"-q", "-m", "bw", "-o", "wide.bmp", "sprite.bmp", "wide.bmp"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("are the same file")) << r.err.toStdString();
    EXPECT_EQ(read("wide.bmp"), bmp);
}

}  // namespace
