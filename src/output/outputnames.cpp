/*
 * Derives output file names, paths and source identifiers from the names the user gave, by string
 * work alone. The path functions split a name at its last slash and last dot, then put a mode,
 * ".mask" or a new extension in place. For identifiers, the stem of the file name is reduced to
 * ASCII identifier characters and then checked against the names that the format reserves.
 */
#include "output/outputnames.h"

#include <algorithm>

#include "output/reservednames.h"

namespace {

// Without a slash lastIndexOf gives -1, so the sum is 0 and the whole path counts as the file
// name.
qsizetype FileNameStart(const QString& path) {
    return path.lastIndexOf(QLatin1Char('/')) + 1;
}

bool IsIdentifierCharacter(char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') ||
           c == U'_';
}

}  // namespace

QString FormatExtension(OutputFormat format) {
    switch (format) {
        case OutputFormat::C:
            return QStringLiteral(".h");
        case OutputFormat::Asm:
            return QStringLiteral(".asm");
        default:
            return QStringLiteral(".bin");
    }
}

// The directory is cut off first, so a dot in a folder's name is not taken for the extension's.
// Only the last extension goes: "out/ship.g4.h" gives "ship.g4", and ".bmp" gives an empty name.
QString NameWithoutExtension(const QString& path) {
    const QString name = path.mid(FileNameStart(path));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

QString OutputFileName(const QString& input, TGrayMode mode, OutputFormat format) {
    return NameWithoutExtension(input) + QLatin1Char('.') + ModeName(mode) +
           FormatExtension(format);
}

QString MaskFileName(const QString& input, OutputFormat format) {
    return NameWithoutExtension(input) + QStringLiteral(".mask") + FormatExtension(format);
}

QString MaskPath(const QString& outputPath) {
    const qsizetype start = FileNameStart(outputPath);
    const qsizetype dot = outputPath.lastIndexOf(QLatin1Char('.'));
    // A last dot before the file name belongs to a folder, or is -1 for no dot at all; ".mask"
    // then goes at the end: "out.d/ship" gives "out.d/ship.mask".
    return dot < start ? outputPath + QStringLiteral(".mask")
                       : outputPath.left(dot) + QStringLiteral(".mask") + outputPath.mid(dot);
}

QString OutputPath(const QString& input, const QString& directory, const QString& fileName) {
    if (directory.isEmpty()) {
        return input.left(FileNameStart(input)) + fileName;
    }
    return directory.endsWith(QLatin1Char('/')) ? directory + fileName
                                                : directory + QLatin1Char('/') + fileName;
}

QString PreviewPath(const QString& outputPath) {
    const qsizetype start = FileNameStart(outputPath);
    const qsizetype dot = outputPath.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot < start ? outputPath : outputPath.left(dot);
    return stem + QStringLiteral(".png");
}

QString CIdentifier(const QString& name) {
    QString identifier;
    // By code point, so that a character outside the BMP becomes one "_", not two.
    for (char32_t c : name.toUcs4()) {
        identifier += IsIdentifierCharacter(c) ? QChar(static_cast<char16_t>(c)) : QChar(u'_');
    }
    // Tested after the replacement, when only ASCII is left: "2x-a" has become "2x_a" and ends as
    // "pic_2x_a".
    if (identifier.isEmpty() || identifier.front().isDigit()) {
        identifier.prepend(QStringLiteral("pic_"));
    }
    return identifier;
}

bool IsIdentifier(const QString& name) {
    if (name.isEmpty() || name.front().isDigit()) {
        return false;
    }
    // Goes by UTF-16 unit, which is enough here: neither half of a surrogate pair is an identifier
    // character, so such a name is refused.
    return std::all_of(name.begin(), name.end(),
                       [](QChar c) { return IsIdentifierCharacter(c.unicode()); });
}

QString ModeName(TGrayMode mode) {
    const LevelTable* table = LevelTableOf(mode);
    return table ? QLatin1String(table->name) : QString();
}

QString IdentifierOfFile(const QString& path, OutputFormat format, AsmStyle style) {
    const QString identifier = CIdentifier(NameWithoutExtension(path));
    // The reduced name is the one checked, since that is what the source text will hold.
    return IsReservedName(identifier, format, style) ? QStringLiteral("pic_") + identifier
                                                     : identifier;
}
