#include "cli/dataformats.h"

#include <QList>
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
};

const AsmDialect& DialectOf(AsmStyle style) {
    // Motorola syntax ends the operands at the first blank, so its items take no space.
    static const AsmDialect kTasm{"; ", "", "", " .equ ", {"\t.db ", "$", "%", ", ", "\n"}};
    static const AsmDialect kZ80{"; ", "", "", ": equ ", {"\tdb ", "$", "%", ", ", "\n"}};
    static const AsmDialect kGas{
        "/* ", " */", "\t.equ ", ", ", {"\t.byte ", "0x", "0b", ", ", "\n"}};
    static const AsmDialect kMotorola{"; ", "", "", " equ ", {"\tdc.b ", "$", "%", ",", "\n"}};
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

}  // namespace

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
