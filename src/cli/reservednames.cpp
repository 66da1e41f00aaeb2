/*
 * Looks a name up in fixed word sets chosen by the output format and, for asm, by the assembler
 * style. Each set is built from one space-separated string on first use and kept for later calls.
 * C names are compared exactly; asm names are lowered first, so the two asm sets must hold
 * lower-case words.
 */
#include "cli/reservednames.h"

#include <QSet>

namespace {

// Splits at spaces and drops empty parts. The lists below are adjacent literals that the compiler
// joins, so each line but the last must end in a space; otherwise its last word and the next
// line's first become one word, and neither is found.
QSet<QString> WordsOf(const char* text) {
    QSet<QString> words;
    for (const QString& word : QString::fromLatin1(text).split(u' ', Qt::SkipEmptyParts)) {
        words.insert(word);
    }
    return words;
}

// C89 to C11 and C++20 keywords, and the alternative operator spellings.
const QSet<QString>& CKeywords() {
    static const QSet<QString> words = WordsOf(
        "auto break case char const continue default do double else enum extern float for goto "
        "if inline int long register restrict return short signed sizeof static struct switch "
        "typedef union unsigned void volatile while _Alignas _Alignof _Atomic _Bool _Complex "
        "_Generic _Imaginary _Noreturn _Static_assert _Thread_local "
        "alignas alignof and and_eq asm bitand bitor bool catch char8_t char16_t char32_t class "
        "compl concept consteval constexpr constinit const_cast co_await co_return co_yield "
        "decltype delete dynamic_cast explicit export false friend mutable namespace new noexcept "
        "not not_eq nullptr operator or or_eq private protected public reinterpret_cast requires "
        "static_assert static_cast template this thread_local throw true try typeid typename "
        "using virtual wchar_t xor xor_eq");
    return words;
}

// Registers, conditions, instructions, and the directives and operators that z80 assemblers
// such as pasmo refuse as labels; lower case.
const QSet<QString>& Z80Words() {
    static const QSet<QString> words = WordsOf(
        "a b c d e h l i r af bc de hl ix iy sp ixh ixl iyh iyl nz z nc po pe p m "
        "adc add and bit call ccf cp cpd cpdr cpi cpir cpl daa dec di djnz ei ex exx halt im in "
        "inc ind indr ini inir jp jr ld ldd lddr ldi ldir neg nop or otdr otir out outd outi pop "
        "push res ret reti retn rl rla rlc rlca rld rr rra rrc rrca rrd rst sbc scf set sla sll "
        "sra srl sub xor "
        "db dw ds defb defw defs defm defl equ org end if else endif include incbin macro endm "
        "rept irp exitm local public proc endp high low mod shl shr not eq ne lt le gt ge nul "
        "defined");
    return words;
}

// 68k registers, which labels may not shadow, and the data directives; lower case.
const QSet<QString>& M68kWords() {
    static const QSet<QString> words = WordsOf(
        "d0 d1 d2 d3 d4 d5 d6 d7 a0 a1 a2 a3 a4 a5 a6 a7 sp pc sr ccr usp ssp vbr sfc dfc cacr "
        "caar msp isp zpc fp0 fp1 fp2 fp3 fp4 fp5 fp6 fp7 fpcr fpsr fpiar za0 za1 za2 za3 za4 "
        "za5 za6 za7 zd0 zd1 zd2 zd3 zd4 zd5 zd6 zd7 dc ds dcb equ set");
    return words;
}

}  // namespace

// Formats other than C and asm reserve nothing. C is case-sensitive, so "Int" passes where "int"
// does not; in asm "HL" is lowered and found as "hl".
bool IsReservedName(const QString& name, OutputFormat format, AsmStyle style) {
    if (format == OutputFormat::C) {
        return CKeywords().contains(name);
    }
    if (format != OutputFormat::Asm) {
        return false;
    }
    const QString lower = name.toLower();
    // Gas falls under both tests, so a name must be free in both sets: "d0" is refused for gas and
    // motorola but passes for z80, and "ld" is refused for gas and z80 but passes for motorola.
    const bool z80 = style != AsmStyle::Motorola;
    const bool m68k = style == AsmStyle::Motorola || style == AsmStyle::Gas;
    return (z80 && Z80Words().contains(lower)) || (m68k && M68kWords().contains(lower));
}
