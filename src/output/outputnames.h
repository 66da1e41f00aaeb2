// Where the outputs of one input go, and the C identifiers derived from their names. Pure
// string work on the names as the user gave them: no file system access.
#pragma once

#include <QString>

#include "conversion/graylevels.h"
#include "output/dataformats.h"

// "bw", "g4" or "g8": the name of a mode on the command line and in output names.
QString ModeName(TGrayMode mode);

// ".bin", ".h" or ".asm".
QString FormatExtension(OutputFormat format);

// The input's file name without its last extension, then ".bw", ".g4" or ".g8", then the
// format's extension: "art/sprite.bmp" in g4 as C gives "sprite.g4.h".
QString OutputFileName(const QString& input, TGrayMode mode, OutputFormat format);

// The transparency mask's name: "art/sprite.png" as C gives "sprite.mask.h".
QString MaskFileName(const QString& input, OutputFormat format);

// The mask beside an output named on the command line: "out/ship.bin" gives
// "out/ship.mask.bin".
QString MaskPath(const QString& outputPath);

// `fileName` in `directory`, or beside `input` when `directory` is empty, keeping the
// input's folder as it was written ("sprite.bmp" stays relative, "art/x.bmp" gives "art/").
QString OutputPath(const QString& input, const QString& directory, const QString& fileName);

// The preview beside an output: its name with the last extension replaced by ".png".
QString PreviewPath(const QString& outputPath);

// The part of a path's file name before its last dot (the whole name when it has none).
QString NameWithoutExtension(const QString& path);

// `name` reduced to a C identifier: every character other than an ASCII letter, digit or
// underscore becomes "_", and "pic_" goes in front of a leading digit or an empty name.
QString CIdentifier(const QString& name);

// True when `name` is an identifier as C and the assemblers take it: an ASCII letter or
// underscore, then ASCII letters, digits and underscores.
bool IsIdentifier(const QString& name);

// The identifier of a source file's label or array, made from its file name: "out/ship.g4.h"
// gives "ship_g4", with "pic_" before a name that the format reserves ("-o ld.asm").
QString IdentifierOfFile(const QString& path, OutputFormat format, AsmStyle style);
