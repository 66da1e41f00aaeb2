// Names that the label or array of a source output may not take, because the compiler or an
// assembler it is written for reads them as something else.
#pragma once

#include <QString>

#include "cli/options.h"

// True for a keyword of C or C++ (the C header), or for a register, instruction, directive or
// operator name of the processors of `style` (asm; case does not matter there): z80 for tasm
// and z80, 68k for motorola, both for gas.
bool IsReservedName(const QString& name, OutputFormat format, AsmStyle style);
