/*
 * Collects the sprites that concurrent inputs make and turns them into one file a mode at the end.
 * Inputs call SpriteBank::put, which stores each sprite by input and bank under a mutex and
 * charges it to a shared allowance. Once they have all finished, WriteBanks takes the sprites of
 * each bank in input order, checks source banks for name clashes and formats the contents in
 * memory. Writing starts after that has succeeded for the whole set, so a clash in the last bank
 * leaves the first unwritten too.
 */
#include "cli/spritebank.h"

#include <QRegularExpression>
#include <QSet>
#include <QtEndian>
#include <new>
#include <utility>

#include "cli/inputjob.h"
#include "cli/messages.h"
#include "cli/outputplan.h"
#include "platform/errors/exceptions.h"
#include "platform/files/filenames.h"
#include "platform/files/fileservices.h"
#include "platform/files/pathlinks.h"
#include "platform/limits/memorylimit.h"

namespace {

// How an asm style writes the table's numbers: addresses and sizes in `wide` words, figures in
// `narrow` ones, after `align` (none for the z80 styles, whose words need no alignment).
struct TableWords {
    const char* wide;
    const char* narrow;
    const char* align;
    const char* separator;
};

TableWords TableWordsOf(AsmStyle style) {
    switch (style) {
        case AsmStyle::Z80:
            return {"\tdw ", "\tdw ", nullptr, ", "};
        case AsmStyle::Gas:
            return {"\t.long ", "\t.word ", "\t.balign 2\n", ", "};
        case AsmStyle::Motorola:
            return {"\tdc.l ", "\tdc.w ", "\teven\n", ","};
        default:
            return {"\t.dw ", "\t.dw ", nullptr, ", "};
    }
}

// Joins already formatted items, so an expression such as a label difference can stand beside
// plain numbers.
QByteArray Numbers(std::initializer_list<QByteArray> items, const char* separator) {
    QByteArrayList list(items);
    return list.join(separator);
}

// The names that a sprite's own C or asm text defines: macros and arrays, constants and labels.
QSet<QString> DefinedNames(const QByteArray& source, OutputFormat format) {
    // For "static const unsigned char ship[32]" the lazy part skips the type and the second group
    // takes "ship", the name directly before the bracket.
    static const QRegularExpression c(
        QStringLiteral("^(?:#define ([A-Za-z_][A-Za-z0-9_]*)|static const "
                       "[^\\n\\[]*?([A-Za-z_][A-Za-z0-9_]*)\\[)"),
        QRegularExpression::MultilineOption);
    static const QRegularExpression asmNames(
        QStringLiteral("^(?:([A-Za-z_][A-Za-z0-9_]*)(?::| \\.equ | equ )|\\t\\.equ "
                       "([A-Za-z_][A-Za-z0-9_]*),)"),
        QRegularExpression::MultilineOption);
    QSet<QString> names;
    const QString text = QString::fromLatin1(source);
    auto matches = (format == OutputFormat::C ? c : asmNames).globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        // Only one of the two groups takes part in a match; the other is empty.
        names.insert(match.captured(1).isEmpty() ? match.captured(2) : match.captured(1));
    }
    return names;
}

// The names of the bank itself.
QStringList TableNames(const QString& table, OutputFormat format) {
    const QString upper = table.toUpper();
    if (format == OutputFormat::C) {
        return {table, upper + QStringLiteral("_COUNT"), upper + QStringLiteral("_H"),
                table + QStringLiteral("_entry")};
    }
    return {table, table + QStringLiteral("_start"), upper + QStringLiteral("_COUNT")};
}

void WriteBankFile(const QString& path, const QByteArray& bytes,
                   const QHash<QByteArray, QString>& inputFiles) {
    // WriteBanks has already compared the path with the inputs, but that was before the contents
    // were made. The callback compares again what is at the destination as the new file is placed,
    // and throws before put() if it is an input.
    WriteWholeFile(path, bytes, PictureMemoryLimit(), {[&](const FileInPlacing& placing) {
                       const QByteArray there = placing.there();
                       if (const auto input = inputFiles.constFind(there);
                           input != inputFiles.cend()) {
                           throw Exception(SameFileText(path, *input));
                       }
                       placing.put();
                   }});
}

}  // namespace

// The table entries refer to each sprite's _WIDTH, _HEIGHT and _PLANES macros by name, so its
// source must define them under its identifier in upper case, and must come before the table.
QByteArray FormatCBank(const QString& table, const std::vector<BankSprite>& sprites,
                       const SourceLayout& layout) {
    const QByteArray name = table.toLatin1();
    const QByteArray upper = name.toUpper();
    const QByteArray element = CElementType(layout);
    const int elementBytes = layout.arrangement.elementBytes();
    QByteArray out;
    out += "/* " + name + ": a bank of " + QByteArray::number(qsizetype(sprites.size())) +
           " sprites in the order they were given. Each sprite's figures, array and\n"
           "   macros come first, as its own header has them; then the table " +
           name + "[" + upper +
           "_COUNT],\n"
           "   an entry a sprite in that order: its array (a null pointer for an empty "
           "picture),\n"
           "   the array's size in elements, its width, height and planes (a tile's width "
           "and\n"
           "   height for a tile sheet). */\n";
    out += "#ifndef " + upper + "_H\n#define " + upper + "_H\n\n";
    if (layout.stdintTypes) {
        out += "#include <stdint.h>\n\n";
    }
    for (const BankSprite& sprite : sprites) {
        out += sprite.source + '\n';
    }
    out += "#define " + upper + "_COUNT " + QByteArray::number(qsizetype(sprites.size())) + "\n\n";
    out += "struct " + name + "_entry {\n    const " + element +
           " *bytes;\n    unsigned long size;\n    int width;\n    int height;\n    int planes;\n};"
           "\n\n";
    out += "static const struct " + name + "_entry " + name + '[' + upper + "_COUNT] = {\n";
    for (const BankSprite& sprite : sprites) {
        const QByteArray id = sprite.identifier.toLatin1();
        const QByteArray up = id.toUpper();
        // Counts array elements, not bytes: 32 bytes in 2-byte elements give 16UL. With no
        // elements the entry gets 0 for its pointer, so it does not name an array.
        const qsizetype elements = sprite.bytes.size() / elementBytes;
        out += "    {" + (elements > 0 ? id : QByteArray("0")) + ", " +
               QByteArray::number(elements) + "UL, " + up + "_WIDTH, " + up + "_HEIGHT, " + up +
               "_PLANES},\n";
    }
    out += "};\n\n#endif /* " + upper + "_H */\n";
    return out;
}

// Offsets are written as label differences for the assembler to work out. The start label precedes
// all sprite data, so they count forward from it.
QByteArray FormatAsmBank(const QString& table, const std::vector<BankSprite>& sprites,
                         const SourceLayout& layout) {
    const QByteArray name = table.toLatin1();
    const QByteArray upper = name.toUpper();
    const QByteArray start = name + "_start";
    const TableWords words = TableWordsOf(layout.style);
    const bool wide = layout.style == AsmStyle::Gas || layout.style == AsmStyle::Motorola;
    QByteArray out = AsmComment(
        layout.style,
        name + ": a bank of " + QByteArray::number(qsizetype(sprites.size())) +
            " sprites in the order they were given, from the label " + start +
            ".\nEach sprite's constants and labels come first, as its own source has them; "
            "then\n" +
            upper + "_COUNT and the table " + name +
            ", an entry a sprite in that order: its offset from\n" + start +
            " and its size in bytes (" + (wide ? "32" : "16") +
            "-bit words), then its width, height and planes\n(16-bit words; a tile's width "
            "and height for a tile sheet).");
    out += start + ":\n";
    for (const BankSprite& sprite : sprites) {
        out += sprite.source;
    }
    out += AsmConstant(layout.style, upper + "_COUNT", qsizetype(sprites.size()));
    // The padding goes before the table's label, so that the label marks the first entry and not
    // the padding.
    if (words.align) {
        out += words.align;
    }
    out += name + ":\n";
    for (const BankSprite& sprite : sprites) {
        const QByteArray offset = sprite.identifier.toLatin1() + '-' + start;
        const QByteArray size = QByteArray::number(sprite.bytes.size());
        const QByteArray figures = Numbers(
            {QByteArray::number(sprite.figures.width), QByteArray::number(sprite.figures.height),
             QByteArray::number(sprite.figures.planes)},
            words.separator);
        // Styles with 32-bit addresses need two lines an entry, since the word size changes; the
        // others fit in one. A 16 x 8 sprite "ship" of 2 planes and 32 bytes in a bank "sprites"
        // becomes "dw ship-sprites_start, 32, 16, 8, 2" for z80, and for gas a .long line with the
        // first two values and a .word line with the rest.
        if (wide) {
            out += words.wide + Numbers({offset, size}, words.separator) + '\n';
            out += words.narrow + figures + '\n';
        } else {
            out += words.wide + Numbers({offset, size}, words.separator) + words.separator +
                   figures + '\n';
        }
    }
    return out;
}

QByteArray BinBank(const std::vector<BankSprite>& sprites, bool index) {
    QByteArray out;
    if (index) {
        const qsizetype count = qsizetype(sprites.size());
        // Sized in full and zeroed first: the pointer taken next stays valid while the entries are
        // filled, and the last two bytes of each entry keep their 0.
        out.resize(kBankHeaderSize + kBankEntrySize * count, '\0');
        char* at = out.data();
        std::copy(kBankMagic, kBankMagic + 4, at);
        qToLittleEndian<quint32>(quint32(count), at + 4);
        // The data starts right after the index. With two sprites of 32 and 16 bytes that is 8 +
        // 16 * 2 = 40, so their offsets are 40 and 72. The loop after the index must append the
        // bytes in this same order for the offsets to hold.
        quint32 offset = quint32(out.size());
        for (qsizetype i = 0; i < count; ++i) {
            const BankSprite& sprite = sprites[i];
            char* entry = at + kBankHeaderSize + kBankEntrySize * i;
            qToLittleEndian<quint32>(offset, entry);
            qToLittleEndian<quint32>(quint32(sprite.bytes.size()), entry + 4);
            qToLittleEndian<quint16>(quint16(sprite.figures.width), entry + 8);
            qToLittleEndian<quint16>(quint16(sprite.figures.height), entry + 10);
            qToLittleEndian<quint16>(quint16(sprite.figures.planes), entry + 12);
            offset += quint32(sprite.bytes.size());
        }
    }
    for (const BankSprite& sprite : sprites) {
        out += sprite.bytes;
    }
    return out;
}

// Enters the table's names first, then each sprite's, and stops at the first name that already has
// another owner.
std::optional<QString> BankClash(const QString& table, const std::vector<BankSprite>& sprites,
                                 const QStringList& inputs, OutputFormat format) {
    // A name in lower case: which sprite defines it (-1 the table), and who that is. The same
    // file given twice is two sprites, and a clash.
    QHash<QString, std::pair<int, QString>> owners;
    const auto define = [&](const QString& name, int sprite,
                            const QString& owner) -> std::optional<QString> {
        const QString key = name.toLower();
        // A repeat within one sprite is no clash, which lets its identifier be entered both by
        // itself and from its source. Keys are lower case for C too, so sprites "ship" and "Ship"
        // clash in either format.
        if (const auto other = owners.constFind(key);
            other != owners.cend() && other->first != sprite) {
            return BankClashText(name, other->second, owner);
        }
        owners.insert(key, {sprite, owner});
        return std::nullopt;
    };
    for (const QString& name : TableNames(table, format)) {
        if (auto clash = define(name, -1, BankTableName(table))) {
            return clash;
        }
    }
    for (std::size_t i = 0; i < sprites.size(); ++i) {
        // The sprite's own name first, so that the message names it when it is the one.
        QStringList names = DefinedNames(sprites[i].source, format).values();
        // A QSet has no fixed order; sorting makes the same inputs report the same clash on every
        // run.
        names.sort();
        names.prepend(sprites[i].identifier);
        for (const QString& name : names) {
            if (auto clash = define(name, int(i), inputs.value(qsizetype(i)))) {
                return clash;
            }
        }
    }
    return std::nullopt;
}

// The size is checked before it is subtracted, so a refused sprite changes neither the room nor
// the stored sprites. Room is not given back, so each slot is meant to be filled once. Both
// indexes must lie within the counts given to the constructor.
void SpriteBank::put(int input, int bank, BankSprite sprite) {
    const qint64 bytes = sprite.bytes.size() + sprite.source.size();
    const std::lock_guard lock(mutex_);
    if (bytes > room_) {
        throw EOutOfResources();
    }
    room_ -= bytes;
    sprites_[input][bank] = std::move(sprite);
}

// Returns copies, though QByteArray and QString share their data until changed, so the sprites'
// bytes are not duplicated. A slot that was never filled comes back as an empty BankSprite, with
// nothing to tell it from a real one; WriteBanks therefore stops before this call when an input
// failed.
std::vector<BankSprite> SpriteBank::sprites(int bank) const {
    const std::lock_guard lock(mutex_);
    std::vector<BankSprite> sprites;
    for (const std::vector<BankSprite>& input : sprites_) {
        sprites.push_back(input[bank]);
    }
    return sprites;
}

BanksWritten WriteBanks(const CliOptions& options, const SpriteBank& bank, int inputsFailed,
                        const QHash<QByteArray, QString>& inputFiles, Console& console) {
    BanksWritten result;
    // Set at the start so that each early return reports failure; it is cleared only after the
    // last file is written.
    result.failed = true;
    // A bank's place in this list is also its index in SpriteBank, so inputs must have put their
    // sprites in the order of PlanOutputs. The inputs list must not be empty.
    const std::vector<PlannedOutput> banks = PlanOutputs(options, options.inputs.first());
    if (inputsFailed > 0) {
        for (const PlannedOutput& out : banks) {
            console.failure(out.path, BankNotWrittenText(inputsFailed));
        }
        return result;
    }
    QStringList inputs;
    for (const QString& input : options.inputs) {
        inputs << InputName(input);
    }
    const SourceLayout layout = options.sourceLayout();
    std::vector<QByteArray> made;
    try {
        for (std::size_t i = 0; i < banks.size(); ++i) {
            const QString& path = banks[i].path;
            // The key is a file identity rather than the path text, to match the keys of
            // inputFiles.
            const QByteArray key = FileIdentity(EncodeFileName(path));
            if (const auto input = inputFiles.constFind(key); input != inputFiles.cend()) {
                console.failure(path, SameFileText(path, *input));
                return result;
            }
            const std::vector<BankSprite> sprites = bank.sprites(int(i));
            if (options.format == OutputFormat::Bin) {
                made.push_back(BinBank(sprites, options.index));
                continue;
            }
            const QString table = TableIdentifierFor(options, banks[i]);
            if (const auto clash = BankClash(table, sprites, inputs, options.format)) {
                console.failure(path, *clash);
                return result;
            }
            made.push_back(options.format == OutputFormat::C
                               ? FormatCBank(table, sprites, layout)
                               : FormatAsmBank(table, sprites, layout));
        }
    } catch (const std::bad_alloc&) {
        // Running out of memory here concerns the banks as a set, so it is reported once, under
        // the first path.
        console.failure(banks.front().path, EOutOfResources().message());
        return result;
    }
    // A failure here ends the run of writes but does not undo earlier ones: if the second of three
    // banks fails, the first stays, files is 1 and failed is true.
    for (std::size_t i = 0; i < banks.size(); ++i) {
        const QString& path = banks[i].path;
        try {
            WriteBankFile(path, made[i], inputFiles);
        } catch (const Exception& e) {
            console.failure(path, e.message());
            return result;
        } catch (const std::bad_alloc&) {
            console.failure(path, EOutOfResources().message());
            return result;
        }
        ++result.files;
        if (options.verbose) {
            console.note(WroteNote(path));
        }
    }
    result.failed = false;
    return result;
}
