// Names that the label or array of a source output may not take, because the compiler or an
// assembler it is written for reads them as something else.
#pragma once

#include <QString>

#include "conversion/graylevels.h"
#include "output/dataformats.h"

// True for a name that a C header (the C format) cannot take in every C and C++ standard with
// <stdio.h>, <stdlib.h>, <string.h> and <stdint.h> included before it: a keyword, a name those
// headers or the compilers define, a name of reserved form, or one whose macros (NAME_WIDTH
// ...) those headers define. In asm, true for a register, instruction, directive or operator
// name of the processors of `style` (case does not matter there): z80 for tasm and z80, 68k
// for motorola, both for gas.
bool IsReservedName(const QString& name, OutputFormat format, AsmStyle style);
