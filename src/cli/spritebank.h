// A bank of sprites: several inputs converted into one file a mode (options.bank()), in the
// order of the arguments. The inputs run at once and each puts what it made here; the bank is
// written at the end, whole, and only when every input succeeded, since a bank that lacks a
// sprite would be a wrong success.
//
// C: each sprite's own header (figures, array, macros, as its single output has them) one
// after another, then the table named after the file:
//     #define SPRITES_COUNT n
//     struct sprites_entry { const unsigned char *bytes; unsigned long size;
//                            int width; int height; int planes; };
//     static const struct sprites_entry sprites[SPRITES_COUNT] = {...};
// bytes is the sprite's array (a null pointer for an empty picture), of the array's element
// type (--word, --stdint), size its count of elements; a tile sheet's width and height are a
// tile's.
// asm: a label NAME_start, each sprite's own source, then the table: NAME_COUNT and the label
// NAME, then for each sprite its offset from NAME_start and its size in bytes (16-bit words
// in the z80 styles tasm and z80; 32-bit in gas and motorola, after an alignment to 2), then
// its width, height and planes (16-bit words); words in the target's byte order.
// BIN: the sprites' bytes one after another; with --index, first the index (BankIndex).
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <mutex>
#include <optional>
#include <vector>

#include "cli/console.h"
#include "cli/options.h"
#include "output/dataformats.h"

// One sprite in one bank: its name and figures, its bytes as arranged, and for C and asm the
// text its own single output would have.
struct BankSprite {
    QString identifier;
    PictureFigures figures;
    QByteArray bytes;
    QByteArray source;
};

// The index of a BIN bank, every number little-endian:
//   offset 0   4 bytes  "PXBK"
//   offset 4   4 bytes  the count of sprites, n
//   offset 8 + 16 i, for sprite i from 0 to n - 1:
//              4 bytes  its offset from the start of the file
//              4 bytes  its size in bytes
//              2 bytes  its width, 2 bytes its height (a tile's for a tile sheet)
//              2 bytes  its planes, 2 bytes 0
// The first sprite's bytes are at 8 + 16 n.
inline constexpr char kBankMagic[] = "PXBK";
inline constexpr int kBankHeaderSize = 8;
inline constexpr int kBankEntrySize = 16;

// The bank's files' contents. `table` is the bank's identifier, from its file's name.
QByteArray FormatCBank(const QString& table, const std::vector<BankSprite>& sprites,
                       const SourceLayout& layout);
QByteArray FormatAsmBank(const QString& table, const std::vector<BankSprite>& sprites,
                         const SourceLayout& layout);
QByteArray BinBank(const std::vector<BankSprite>& sprites, bool index);

// A name that two sprites of a C or asm bank define, or a sprite and the table: "NAME is
// defined by A and by B". Names are compared ignoring case, as some assemblers do. `inputs`
// names the sprites' inputs for the message.
std::optional<QString> BankClash(const QString& table, const std::vector<BankSprite>& sprites,
                                 const QStringList& inputs, OutputFormat format);

// What the inputs made, kept for the banks: one bank for each output that an input plans.
// The sprites are kept until every input ran, beyond any input's reservation from the memory
// bound, so the bank has a share of the bound of its own (the batch gives it half): half of the
// share for what the inputs made, half for the files made of them at the end.
class SpriteBank {
public:
    SpriteBank(int inputs, int banks, qint64 bytes)
        : sprites_(inputs, std::vector<BankSprite>(banks)), room_(bytes / 2) {}
    // Input `input` made the sprite of bank `bank`. Raises EOutOfResources when the bank's share
    // cannot keep it.
    void put(int input, int bank, BankSprite sprite);
    // The sprites of bank `bank`, in the order of the inputs.
    std::vector<BankSprite> sprites(int bank) const;

private:
    mutable std::mutex mutex_;
    std::vector<std::vector<BankSprite>> sprites_;
    qint64 room_;  // what the sprites may still take
};

// Writes every bank of the run, each with the safe replacement, after every input ran; when
// `inputsFailed` (a count) is not 0 it writes none and says so. A bank that would replace an
// input, or whose names clash, is refused before any bank is written.
struct BanksWritten {
    int files = 0;
    bool failed = false;
};
BanksWritten WriteBanks(const CliOptions& options, const SpriteBank& bank, int inputsFailed,
                        const QHash<QByteArray, QString>& inputFiles, Console& console);
