#include "cli/dataformats.h"

namespace {

constexpr int kCBytesPerLine = 12;
constexpr int kAsmBytesPerLine = 16;

// The bytes as "<prefix>XX" items joined by ", ", `perLine` to a line; each line opened by
// `lineStart` and closed by `lineEnd`.
void AppendByteLines(QByteArray& out, QByteArrayView bytes, int perLine, const char* lineStart,
                     const char* prefix, const char* lineEnd) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        out += i % perLine == 0 ? lineStart : ", ";
        const auto b = static_cast<unsigned char>(bytes[i]);
        out += prefix;
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
        if (i % perLine == perLine - 1 || i == bytes.size() - 1) {
            out += lineEnd;
        }
    }
}

QByteArray FiguresText(const PictureFigures& f) {
    return QStringLiteral("width %1, height %2, planes %3, bytes per row %4")
        .arg(f.width)
        .arg(f.height)
        .arg(f.planes)
        .arg(f.bytesPerRow)
        .toLatin1();
}

}  // namespace

QByteArray FormatCHeader(const QString& identifier, const PictureFigures& figures,
                         QByteArrayView bytes) {
    const QByteArray name = identifier.toLatin1();
    const QByteArray upper = name.toUpper();
    QByteArray out;
    out.reserve(bytes.size() * 6 + 512);
    out += "/* " + name + ": picture BIN, " + FiguresText(figures) + ". */\n";
    out += "#ifndef " + upper + "_H\n";
    out += "#define " + upper + "_H\n\n";
    out += "#define " + upper + "_WIDTH " + QByteArray::number(figures.width) + '\n';
    out += "#define " + upper + "_HEIGHT " + QByteArray::number(figures.height) + '\n';
    out += "#define " + upper + "_PLANES " + QByteArray::number(figures.planes) + '\n';
    out += "#define " + upper + "_BYTES_PER_ROW " + QByteArray::number(figures.bytesPerRow) + '\n';
    if (!bytes.isEmpty()) {
        out += "\nstatic const unsigned char " + name + '[' + QByteArray::number(bytes.size()) +
               "] = {\n";
        AppendByteLines(out, bytes, kCBytesPerLine, "    ", "0x", ",\n");
        out += "};\n";
    }
    out += "\n#endif /* " + upper + "_H */\n";
    return out;
}

QByteArray FormatAsm(const QString& identifier, const PictureFigures& figures,
                     QByteArrayView bytes) {
    QByteArray out;
    out.reserve(bytes.size() * 5 + 128);
    out += "; " + identifier.toLatin1() + ": picture BIN, " + FiguresText(figures) + '\n';
    AppendByteLines(out, bytes, kAsmBytesPerLine, "\t.db ", "$", "\n");
    return out;
}
