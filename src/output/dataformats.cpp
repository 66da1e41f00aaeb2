#include "output/dataformats.h"

#include <QList>
#include <QStringList>
#include <algorithm>
#include <array>

namespace {

constexpr int kCBytesPerLine = 12;
constexpr int kAsmBytesPerLine = 16;

// How one language writes a line of bytes: "<start><prefix>XX<separator>...<end>".
struct ByteLine {
    const char* start;
    const char* hexPrefix;
    const char* binaryPrefix;  // nullptr: the language has no binary literal
    const char* separator;
    const char* end;
};

// How one assembler style writes everything but the bytes.
struct AsmDialect {
    const char* commentStart;
    const char* commentEnd;
    const char* constantStart;  // then the name, then constantMiddle, then the value
    const char* constantMiddle;
    ByteLine bytes;
    const char* word16;  // nullptr: the style has no words (z80 routines read bytes)
    const char* word32;
};

const AsmDialect& DialectOf(AsmStyle style) {
    // Motorola syntax ends the operands at the first blank, so its items take no space.
    static const AsmDialect kTasm{"; ",    "",     "", " .equ ", {"\t.db ", "$", "%", ", ", "\n"},
                                  nullptr, nullptr};
    static const AsmDialect kZ80{"; ",    "",     "", ": equ ", {"\tdb ", "$", "%", ", ", "\n"},
                                 nullptr, nullptr};
    static const AsmDialect kGas{
        "/* ",      " */",     "\t.equ ", ", ", {"\t.byte ", "0x", "0b", ", ", "\n"},
        "\t.word ", "\t.long "};
    static const AsmDialect kMotorola{
        "; ", "", "", " equ ", {"\tdc.b ", "$", "%", ",", "\n"}, "\tdc.w ", "\tdc.l "};
    switch (style) {
        case AsmStyle::Z80:
            return kZ80;
        case AsmStyle::Gas:
            return kGas;
        case AsmStyle::Motorola:
            return kMotorola;
        default:
            return kTasm;
    }
}

// The bytes `perLine` to a line, in binary when `binary` and the language has it.
void AppendByteLines(QByteArray& out, QByteArrayView bytes, int perLine, const ByteLine& line,
                     bool binary) {
    // Every byte value's text made once, so that the loop over a large picture only copies.
    struct Item {
        char text[12];
        qsizetype size;
    };
    static constexpr char kHex[] = "0123456789ABCDEF";
    const bool inBinary = binary && line.binaryPrefix != nullptr;
    const QByteArrayView prefix(inBinary ? line.binaryPrefix : line.hexPrefix);
    std::array<Item, 256> items;
    for (int b = 0; b < 256; ++b) {
        Item& item = items[b];
        std::copy(prefix.begin(), prefix.end(), item.text);
        item.size = prefix.size();
        if (inBinary) {
            for (int bit = 7; bit >= 0; --bit) {
                item.text[item.size++] = (b >> bit) & 1 ? '1' : '0';
            }
        } else {
            item.text[item.size++] = kHex[b >> 4];
            item.text[item.size++] = kHex[b & 0xF];
        }
    }
    const QByteArrayView start(line.start);
    const QByteArrayView separator(line.separator);
    const QByteArrayView end(line.end);
    // Room for the longest text, filled through a pointer and cut to what was written.
    const qsizetype lines = perLine > 0 ? (bytes.size() + perLine - 1) / perLine : 0;
    const qsizetype written = out.size();
    out.resize(written + bytes.size() * (separator.size() + prefix.size() + 8) +
               lines * (start.size() + end.size()));
    char* to = out.data() + written;
    const auto put = [&to](QByteArrayView text) { to = std::copy(text.begin(), text.end(), to); };
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const bool first = i % perLine == 0;
        put(first ? start : separator);
        const Item& item = items[static_cast<unsigned char>(bytes[i])];
        to = std::copy(item.text, item.text + item.size, to);
        if (i % perLine == perLine - 1 || i == bytes.size() - 1) {
            put(end);
        }
    }
    out.truncate(to - out.constData());
}

// The layout in two lines, three for a sheet, for a comment at the top of a source file.
QByteArray LayoutLines(const QByteArray& name, const PictureFigures& f) {
    const QString what =
        f.isSheet() ? QStringLiteral("tile sheet of %1 tiles, each a picture BIN").arg(f.tiles)
                    : QStringLiteral("picture BIN");
    QString first = QStringLiteral(
                        "%1: %2, width %3, height %4, planes %5 (plane 0 first), "
                        "bytes per row %6, plane size %7")
                        .arg(QString::fromLatin1(name), what)
                        .arg(f.width)
                        .arg(f.height)
                        .arg(f.planes)
                        .arg(f.bytesPerRow)
                        .arg(f.planeSize());
    first +=
        f.isSheet() ? QStringLiteral(", tile size %1.").arg(f.tileSize()) : QStringLiteral(".");
    const QString tiles = QStringLiteral(
        "Tiles left to right, then top to bottom, one after another: tile t at offset "
        "t * tile size, its plane k at t * tile size + k * plane size.");
    const QString planes =
        f.mask ? QStringLiteral(
                     "A bit is 1 where the pixel is transparent (alpha below 128), 0 "
                     "where it is opaque; rows top down; leftmost pixel in bit 7; "
                     "fill bits 0.")
               : QStringLiteral(
                     "Plane k is bit k of each pixel's ink (0 white .. %1 black); rows "
                     "top down; leftmost pixel in bit 7; fill bits 0.")
                     .arg((1 << f.planes) - 1);
    return first.toLatin1() + '\n' + (f.isSheet() ? tiles.toLatin1() + '\n' : QByteArray()) +
           planes.toLatin1();
}

struct Constant {
    const char* suffix;
    int value;
};

QList<Constant> ConstantsOf(const PictureFigures& f) {
    QList<Constant> constants{{"_WIDTH", f.width},
                              {"_HEIGHT", f.height},
                              {"_PLANES", f.planes},
                              {"_BYTES_PER_ROW", f.bytesPerRow},
                              {"_PLANE_SIZE", f.planeSize()}};
    if (f.isSheet()) {
        constants.append({{"_TILES", f.tiles}, {"_TILE_SIZE", f.tileSize()}});
    }
    return constants;
}

// Planes in the bytes: those of every tile of a sheet, one after another.
int PlaneCount(const PictureFigures& f) {
    return f.isSheet() ? f.tiles * f.planes : f.planes;
}

// The bytes of plane i of PlaneCount(); the last plane takes whatever is left, so that no
// byte is lost should `bytes` and the figures disagree.
QByteArrayView PlaneBytes(QByteArrayView bytes, const PictureFigures& f, int i) {
    const qsizetype start = qMin(bytes.size(), qsizetype(i) * f.planeSize());
    const qsizetype size = i == PlaneCount(f) - 1 ? bytes.size() - start : f.planeSize();
    return bytes.sliced(start, qMin(size, bytes.size() - start));
}

// What stands before plane i of PlaneCount(): "plane k", or "tile t, plane k" in a sheet.
QByteArray PlaneTitle(const PictureFigures& f, int i) {
    const QByteArray plane = "plane " + QByteArray::number(i % f.planes);
    return f.isSheet() ? "tile " + QByteArray::number(i / f.planes) + ", " + plane : plane;
}

int BytesPerLine(const PictureFigures& f, bool rows, int otherwise) {
    return rows ? qMax(1, f.bytesPerRow) : otherwise;
}

// The arranged outputs: the words a drawing routine takes (spritelayout.h).

constexpr int kWordsPerLine = 8;

const char* OrderName(RowOrder order) {
    switch (order) {
        case RowOrder::Interlaced:
            return "interlaced";
        case RowOrder::Masked:
            return "masked";
        default:
            return "planes";
    }
}

// The comment on an arranged picture's layout: what it is, where each row goes, what a row
// is, what its bits mean, and what the sizes count.
QByteArray ArrangedLines(const QByteArray& name, const PictureFigures& f, const SourceLayout& l,
                         const char* sizes) {
    const Arrangement& a = l.arrangement;
    const ArrangedFigures m = MeasureArranged(f, a);
    QStringList lines;
    lines << QStringLiteral("%1: %2, width %3, height %4, planes %5 (plane 0 first), layout %6.")
                 .arg(QString::fromLatin1(name),
                      f.isSheet() ? QStringLiteral("tile sheet of %1 tiles").arg(f.tiles)
                                  : QStringLiteral("sprite"))
                 .arg(f.width)
                 .arg(f.height)
                 .arg(f.planes)
                 .arg(QLatin1String(OrderName(a.order)));
    const QString order[] = {
        QStringLiteral("Each plane's rows top down, plane 0 first, then plane 1's, ..."),
        QStringLiteral("Each row's planes one after another: row y of plane 0, of plane 1, "
                       "..., then row y + 1."),
        QStringLiteral("Each row's mask, then its planes: row y of the mask, of plane 0, of "
                       "plane 1, ..., then row y + 1.")};
    lines << order[int(a.order)];
    if (a.word > 0) {
        lines << QStringLiteral(
                     "A row is one %1-bit word, the leftmost pixel its most significant bit, "
                     "padded on the right.")
                     .arg(a.word)
              << QStringLiteral(
                     "Columns of words: %1, left to right, each with all its rows before the "
                     "next (each a sprite %2 pixels wide).")
                     .arg(m.columns)
                     .arg(a.word);
        if (a.word > 8 && l.style == AsmStyle::Gas) {
            lines << QStringLiteral(
                "Words in the target's byte order: big-endian on the 68k, little-endian on "
                "the z80.");
        }
    } else {
        lines << QStringLiteral("A row is %1 byte(s), the leftmost pixel in bit 7 of the first.")
                     .arg(f.bytesPerRow);
    }
    lines << (f.mask || a.order == RowOrder::Masked
                  ? QStringLiteral(
                        "Plane k is bit k of each pixel's ink (0 white .. %1 black); padding is "
                        "0.\nThe mask is 1 where the pixel is transparent (alpha below 128), "
                        "and there every plane is 0; its padding is 1.")
                  : QStringLiteral("Plane k is bit k of each pixel's ink (0 white .. %1 black); "
                                   "padding is 0."))
                 .arg((1 << f.planes) - 1);
    if (f.isSheet()) {
        lines << QStringLiteral(
            "Tiles left to right, then top to bottom: tile t at t * tile size.");
    }
    lines << QStringLiteral("Sizes count %1.").arg(QLatin1String(sizes));
    return lines.join(QLatin1Char('\n')).toLatin1();
}

QList<Constant> ArrangedConstants(const PictureFigures& f, const Arrangement& a, int unit) {
    const ArrangedFigures m = MeasureArranged(f, a);
    QList<Constant> constants{{"_WIDTH", f.width}, {"_HEIGHT", f.height}, {"_PLANES", f.planes}};
    if (a.word > 0) {
        constants.append({{"_COLUMNS", m.columns}, {"_COLUMN_SIZE", m.columnSize() * unit}});
    } else {
        constants.append({"_BYTES_PER_ROW", f.bytesPerRow});
    }
    if (a.order == RowOrder::Planes) {
        constants.append({"_PLANE_SIZE", m.planeSize() * unit});
    } else {
        constants.append({"_ROW_SIZE", m.rowSize() * unit});
    }
    if (f.isSheet()) {
        constants.append({{"_TILES", f.tiles}, {"_TILE_SIZE", m.tileSize() * unit}});
    }
    return constants;
}

// The parts of an arranged picture that start on a line of their own, with their titles:
// each plane of each tile in RowOrder::Planes, otherwise each tile.
struct Part {
    QByteArray title;  // empty: none
    int plane;         // -1: not a plane of its own
    qsizetype start;   // in elements
    qsizetype size;
};

QList<Part> PartsOf(const PictureFigures& f, const Arrangement& a, qsizetype elements) {
    const ArrangedFigures m = MeasureArranged(f, a);
    const bool planes = a.order == RowOrder::Planes;
    const int tiles = f.isSheet() ? f.tiles : 1;
    QList<Part> parts;
    for (int t = 0; t < tiles; ++t) {
        const QByteArray tile = f.isSheet() ? "tile " + QByteArray::number(t) : QByteArray();
        for (int k = 0; k < (planes ? f.planes : 1); ++k) {
            const QByteArray plane = planes ? "plane " + QByteArray::number(k) : QByteArray();
            const qsizetype size = planes ? m.planeSize() : m.tileSize();
            parts.append({tile.isEmpty() || plane.isEmpty() ? tile + plane : tile + ", " + plane,
                          planes ? k : -1, qsizetype(t) * m.tileSize() + k * size, size});
        }
    }
    if (!parts.isEmpty()) {  // whatever is left goes to the last, so no byte is lost
        parts.last().size = elements - parts.last().start;
    }
    return parts;
}

// Element i of `bytes`, `bytesEach` bytes big-endian.
quint32 ElementAt(QByteArrayView bytes, qsizetype i, int bytesEach) {
    quint32 value = 0;
    for (int b = 0; b < bytesEach; ++b) {
        value = value << 8 | static_cast<unsigned char>(bytes[i * bytesEach + b]);
    }
    return value;
}

// Elements [start, start + count) in lines of `perLine`.
void AppendElementLines(QByteArray& out, QByteArrayView bytes, int word, qsizetype start,
                        qsizetype count, int perLine, const ByteLine& line, bool binary) {
    const int bits = word > 0 ? word : 8;
    const bool inBinary = binary && line.binaryPrefix != nullptr;
    for (qsizetype i = 0; i < count; ++i) {
        out += i % perLine == 0 ? line.start : line.separator;
        const quint32 value = ElementAt(bytes, start + i, bits / 8);
        out += inBinary ? line.binaryPrefix : line.hexPrefix;
        out += QByteArray::number(value, inBinary ? 2 : 16)
                   .rightJustified(inBinary ? bits : bits / 4, '0')
                   .toUpper();
        if (i % perLine == perLine - 1 || i == count - 1) {
            out += line.end;
        }
    }
}

int ElementsPerLine(const PictureFigures& f, const SourceLayout& l, int otherwise) {
    if (l.rows) {
        return qMax(1, MeasureArranged(f, l.arrangement).rowElements);
    }
    return l.arrangement.word > 8 ? kWordsPerLine : otherwise;
}

const char* CTypeOf(int word, bool stdintTypes) {
    switch (word) {
        case 16:
            return stdintTypes ? "uint16_t" : "unsigned short";
        case 32:
            return stdintTypes ? "uint32_t" : "unsigned long";
        default:
            return stdintTypes ? "uint8_t" : "unsigned char";
    }
}

QByteArray ArrangedCHeader(const QByteArray& name, const PictureFigures& f, QByteArrayView bytes,
                           const SourceLayout& l) {
    const Arrangement& a = l.arrangement;
    const QByteArray upper = name.toUpper();
    const qsizetype elements = bytes.size() / a.elementBytes();
    QByteArray out;
    out.reserve(bytes.size() * 6 + 2048);
    out += "/* " + ArrangedLines(name, f, l, "array elements").replace("\n", "\n   ") + " */\n";
    out += "#ifndef " + upper + "_H\n";
    out += "#define " + upper + "_H\n\n";
    if (l.stdintTypes) {
        out += "#include <stdint.h>\n\n";
    }
    for (const Constant& c : ArrangedConstants(f, a, 1)) {
        out += "#define " + upper + c.suffix + ' ' + QByteArray::number(c.value) + '\n';
    }
    if (elements > 0) {
        if (a.order == RowOrder::Planes) {
            out += "\n/* Plane k" + QByteArray(f.isSheet() ? " of the first tile" : "") +
                   ", for k from 0 to " + upper + "_PLANES - 1. */\n";
            out +=
                "#define " + upper + "_PLANE(k) (" + name + " + (k) * " + upper + "_PLANE_SIZE)\n";
        }
        if (f.isSheet()) {
            out += "/* Tile t, for t from 0 to " + upper + "_TILES - 1. */\n";
            out += "#define " + upper + "_TILE(t) (" + name + " + (t) * " + upper + "_TILE_SIZE)\n";
        }
        out += "\nstatic const " + QByteArray(CTypeOf(a.word, l.stdintTypes)) + ' ' + name + '[' +
               QByteArray::number(elements) + "] = {\n";
        const ByteLine line{"    ", "0x", nullptr, ", ", ",\n"};
        for (const Part& part : PartsOf(f, a, elements)) {
            if (!part.title.isEmpty()) {
                out += "    /* " + part.title + " */\n";
            }
            AppendElementLines(out, bytes, a.word, part.start, part.size,
                               ElementsPerLine(f, l, kCBytesPerLine), line, false);
        }
        out += "};\n";
    }
    out += "\n#endif /* " + upper + "_H */\n";
    return out;
}

QByteArray ArrangedAsm(const QByteArray& name, const PictureFigures& f, QByteArrayView bytes,
                       const SourceLayout& l) {
    const AsmDialect& dialect = DialectOf(l.style);
    const Arrangement& a = l.arrangement;
    const QByteArray upper = name.toUpper();
    const QByteArray commentEnd = QByteArray(dialect.commentEnd) + '\n';
    QByteArray out;
    out.reserve(bytes.size() * 8 + 2048);
    out += dialect.commentStart +
           ArrangedLines(name, f, l, "bytes").replace("\n", commentEnd + dialect.commentStart) +
           commentEnd;
    for (const Constant& c : ArrangedConstants(f, a, a.elementBytes())) {
        out += dialect.constantStart + upper + c.suffix + dialect.constantMiddle +
               QByteArray::number(c.value) + '\n';
    }
    out += name + ":\n";
    ByteLine line = dialect.bytes;
    line.start = a.word == 16 ? dialect.word16 : a.word == 32 ? dialect.word32 : line.start;
    for (const Part& part : PartsOf(f, a, bytes.size() / a.elementBytes())) {
        if (part.plane >= 0 && !f.isSheet()) {
            out += name + "_plane" + QByteArray::number(part.plane) + ":\n";
        } else if (!part.title.isEmpty()) {
            out += dialect.commentStart + part.title + commentEnd;
        }
        AppendElementLines(out, bytes, a.word, part.start, part.size,
                           ElementsPerLine(f, l, kAsmBytesPerLine), line, l.rows);
    }
    return out;
}

}  // namespace

qint64 SourceTextBound(const PictureFigures& f, const SourceLayout& l) {
    const Arrangement& a = l.arrangement;
    const bool plain = a.plain() && !l.stdintTypes;
    const qint64 tiles = f.isSheet() ? f.tiles : 1;
    const ArrangedFigures m = MeasureArranged(f, a);
    const qint64 tileElements = plain ? qint64(f.planes) * f.height * f.bytesPerRow
                                      : qint64(m.columns) * m.height * m.rowElements * m.layers;
    const qint64 elements = tiles * tileElements;
    const qint64 parts = tiles * std::max(f.planes, 1);
    const int bits = a.word > 0 ? a.word : 8;
    // The prefix, the digits (binary in asm rows) and the separator: "%11110000, ", "0xFF, ".
    const qint64 perElement = 4 + (l.rows ? bits : bits / 4);
    const int perLine =
        plain ? BytesPerLine(f, l.rows, kCBytesPerLine) : ElementsPerLine(f, l, kCBytesPerLine);
    const qint64 lines = elements / perLine + parts;
    const qint64 arranged =
        plain ? 0 : elements * a.elementBytes() + parts * qint64(sizeof(Part) + 64);
    // A line's start and end ("\t.byte ", ",\n"), a part's comment or label.
    return 4096 + elements * perElement + lines * 16 + parts * 64 + arranged;
}

QByteArray CElementType(const SourceLayout& layout) {
    return CTypeOf(layout.arrangement.word, layout.stdintTypes);
}

QByteArray AsmComment(AsmStyle style, const QByteArray& lines) {
    const AsmDialect& dialect = DialectOf(style);
    const QByteArray end = QByteArray(dialect.commentEnd) + '\n';
    return dialect.commentStart + QByteArray(lines).replace("\n", end + dialect.commentStart) + end;
}

QByteArray AsmConstant(AsmStyle style, const QByteArray& name, qint64 value) {
    const AsmDialect& dialect = DialectOf(style);
    return dialect.constantStart + name + dialect.constantMiddle + QByteArray::number(value) + '\n';
}

bool HasWords(AsmStyle style) {
    return DialectOf(style).word16 != nullptr;
}

QByteArray FormatCHeader(const QString& identifier, const PictureFigures& figures,
                         QByteArrayView bytes, const SourceLayout& layout) {
    if (!layout.arrangement.plain() || layout.stdintTypes) {
        return ArrangedCHeader(identifier.toLatin1(), figures, bytes, layout);
    }
    return FormatCHeader(identifier, figures, bytes, layout.rows);
}

QByteArray FormatCHeader(const QString& identifier, const PictureFigures& figures,
                         QByteArrayView bytes, bool rows) {
    const QByteArray name = identifier.toLatin1();
    const QByteArray upper = name.toUpper();
    QByteArray out;
    out.reserve(bytes.size() * 6 + 1024);
    out += "/* " + LayoutLines(name, figures).replace("\n", "\n   ") + " */\n";
    out += "#ifndef " + upper + "_H\n";
    out += "#define " + upper + "_H\n\n";
    for (const Constant& c : ConstantsOf(figures)) {
        out += "#define " + upper + c.suffix + ' ' + QByteArray::number(c.value) + '\n';
    }
    if (!bytes.isEmpty()) {
        out += "\n/* Plane k" + QByteArray(figures.isSheet() ? " of the first tile" : "") +
               ", for k from 0 to " + upper + "_PLANES - 1. */\n";
        out += "#define " + upper + "_PLANE(k) (" + name + " + (k) * " + upper + "_PLANE_SIZE)\n";
        if (figures.isSheet()) {
            out +=
                "/* Tile t, for t from 0 to " + upper + "_TILES - 1, and plane k of tile t. */\n";
            out += "#define " + upper + "_TILE(t) (" + name + " + (t) * " + upper + "_TILE_SIZE)\n";
            out += "#define " + upper + "_TILE_PLANE(t, k) (" + upper + "_TILE(t) + (k) * " +
                   upper + "_PLANE_SIZE)\n";
        }
        out += "\nstatic const unsigned char " + name + '[' + QByteArray::number(bytes.size()) +
               "] = {\n";
        const ByteLine line{"    ", "0x", nullptr, ", ", ",\n"};
        const int perLine = BytesPerLine(figures, rows, kCBytesPerLine);
        for (int i = 0; i < PlaneCount(figures); ++i) {
            out += "    /* " + PlaneTitle(figures, i) + " */\n";
            AppendByteLines(out, PlaneBytes(bytes, figures, i), perLine, line, rows);
        }
        out += "};\n";
    }
    out += "\n#endif /* " + upper + "_H */\n";
    return out;
}

QByteArray FormatAsm(const QString& identifier, const PictureFigures& figures, QByteArrayView bytes,
                     SourceLayout layout) {
    if (!layout.arrangement.plain()) {
        return ArrangedAsm(identifier.toLatin1(), figures, bytes, layout);
    }
    const AsmDialect& dialect = DialectOf(layout.style);
    const QByteArray name = identifier.toLatin1();
    const QByteArray upper = name.toUpper();
    const QByteArray commentEnd = QByteArray(dialect.commentEnd) + '\n';
    QByteArray out;
    out.reserve(bytes.size() * (layout.rows ? 12 : 6) + 1024);
    out += dialect.commentStart +
           LayoutLines(name, figures).replace("\n", commentEnd + dialect.commentStart) + commentEnd;
    for (const Constant& c : ConstantsOf(figures)) {
        out += dialect.constantStart + upper + c.suffix + dialect.constantMiddle +
               QByteArray::number(c.value) + '\n';
    }
    out += name + ":\n";
    const int perLine = BytesPerLine(figures, layout.rows, kAsmBytesPerLine);
    for (int i = 0; i < PlaneCount(figures); ++i) {
        if (figures.isSheet()) {
            out += dialect.commentStart + PlaneTitle(figures, i) + commentEnd;
        } else {
            out += name + "_plane" + QByteArray::number(i) + ":\n";
        }
        AppendByteLines(out, PlaneBytes(bytes, figures, i), perLine, dialect.bytes, layout.rows);
    }
    return out;
}
