#include "output/reservednames.h"

#include <QSet>

namespace {

QSet<QString> WordsOf(const char* text) {
    QSet<QString> words;
    for (const QString& word : QString::fromLatin1(text).split(u' ', Qt::SkipEmptyParts)) {
        words.insert(word);
    }
    return words;
}

// C89 to C2x and C++98 to C++23 keywords, GNU C's, and the alternative operator spellings.
const QSet<QString>& CKeywords() {
    static const QSet<QString> words = WordsOf(
        "typeof typeof_unqual "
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

// What <stdio.h>, <stdlib.h>, <string.h> and <stdint.h> declare or define, with the C library
// and the compilers of this system, in every standard and in their default (GNU) modes, C and
// C++ alike, names with a reserved prefix left out; the compilers' own macros (linux, unix,
// i386 elsewhere); and names that other common headers define (errno, assert, offsetof, the
// C2x and <stdbool.h> names), or that the compilers treat specially (main).
const QSet<QString>& CStandardNames() {
    static const QSet<QString> words = WordsOf(
        "BIG_ENDIAN BUFSIZ BYTE_ORDER EOF EXIT_FAILURE EXIT_SUCCESS FD_CLR FD_ISSET FD_SET "
        "FD_SETSIZE FD_ZERO FILE FILENAME_MAX FOPEN_MAX INT16_C INT16_MAX INT16_MIN "
        "INT16_WIDTH INT32_C INT32_MAX INT32_MIN INT32_WIDTH INT64_C INT64_MAX INT64_MIN "
        "INT64_WIDTH INT8_C INT8_MAX INT8_MIN INT8_WIDTH INTMAX_C INTMAX_MAX INTMAX_MIN "
        "INTMAX_WIDTH INTPTR_MAX INTPTR_MIN INTPTR_WIDTH INT_FAST16_MAX INT_FAST16_MIN "
        "INT_FAST16_WIDTH INT_FAST32_MAX INT_FAST32_MIN INT_FAST32_WIDTH INT_FAST64_MAX "
        "INT_FAST64_MIN INT_FAST64_WIDTH INT_FAST8_MAX INT_FAST8_MIN INT_FAST8_WIDTH "
        "INT_LEAST16_MAX INT_LEAST16_MIN INT_LEAST16_WIDTH INT_LEAST32_MAX INT_LEAST32_MIN "
        "INT_LEAST32_WIDTH INT_LEAST64_MAX INT_LEAST64_MIN INT_LEAST64_WIDTH INT_LEAST8_MAX "
        "INT_LEAST8_MIN INT_LEAST8_WIDTH LITTLE_ENDIAN L_ctermid L_cuserid L_tmpnam MB_CUR_MAX "
        "NFDBITS NULL PDP_ENDIAN PTRDIFF_MAX PTRDIFF_MIN PTRDIFF_WIDTH P_tmpdir RAND_MAX "
        "RENAME_EXCHANGE RENAME_NOREPLACE RENAME_WHITEOUT SEEK_CUR SEEK_DATA SEEK_END "
        "SEEK_HOLE SEEK_SET SIG_ATOMIC_MAX SIG_ATOMIC_MIN SIG_ATOMIC_WIDTH SIZE_MAX SIZE_WIDTH "
        "TMP_MAX UINT16_C UINT16_MAX UINT16_WIDTH UINT32_C UINT32_MAX UINT32_WIDTH UINT64_C "
        "UINT64_MAX UINT64_WIDTH UINT8_C UINT8_MAX UINT8_WIDTH UINTMAX_C UINTMAX_MAX "
        "UINTMAX_WIDTH UINTPTR_MAX UINTPTR_WIDTH UINT_FAST16_MAX UINT_FAST16_WIDTH "
        "UINT_FAST32_MAX UINT_FAST32_WIDTH UINT_FAST64_MAX UINT_FAST64_WIDTH UINT_FAST8_MAX "
        "UINT_FAST8_WIDTH UINT_LEAST16_MAX UINT_LEAST16_WIDTH UINT_LEAST32_MAX "
        "UINT_LEAST32_WIDTH UINT_LEAST64_MAX UINT_LEAST64_WIDTH UINT_LEAST8_MAX "
        "UINT_LEAST8_WIDTH WCHAR_MAX WCHAR_MIN WCHAR_WIDTH WCONTINUED WEXITED WEXITSTATUS "
        "WIFCONTINUED WIFEXITED WIFSIGNALED WIFSTOPPED WINT_MAX WINT_MIN WINT_WIDTH WNOHANG "
        "WNOWAIT WSTOPPED WSTOPSIG WTERMSIG WUNTRACED a64l abort abs aligned_alloc alloca "
        "arc4random arc4random_buf arc4random_uniform asprintf assert at_quick_exit atexit "
        "atof atoi atol atoll bcmp bcopy be16toh be32toh be64toh blkcnt_t blksize_t bool "
        "bsearch bzero caddr_t calloc canonicalize_file_name clearenv clearerr "
        "clearerr_unlocked clock_t clockid_t comparison_fn_t cookie_close_function_t "
        "cookie_io_functions_t cookie_read_function_t cookie_seek_function_t "
        "cookie_write_function_t ctermid cuserid daddr_t dev_t div div_t dprintf drand48 "
        "drand48_r ecvt ecvt_r erand48 erand48_r errno exit explicit_bzero false fclose "
        "fcloseall fcvt fcvt_r fd_mask fd_set fdopen feof feof_unlocked ferror ferror_unlocked "
        "fflush fflush_unlocked ffs ffsl ffsll fgetc fgetc_unlocked fgetpos fgetpos64 fgets "
        "fgets_unlocked fileno fileno_unlocked flockfile fmemopen fopen fopen64 fopencookie "
        "fpos64_t fpos_t fprintf fputc fputc_unlocked fputs fputs_unlocked fread "
        "fread_unlocked free freopen freopen64 fsblkcnt_t fscanf fseek fseeko fseeko64 fsetpos "
        "fsetpos64 fsfilcnt_t fsid_t ftell ftello ftello64 ftrylockfile funlockfile fwrite "
        "fwrite_unlocked gcvt getc getc_unlocked getchar getchar_unlocked getdelim getenv "
        "getline getloadavg getpt gets getsubopt getw gid_t grantpt htobe16 htobe32 htobe64 "
        "htole16 htole32 htole64 i386 id_t index initstate initstate_r ino_t int16_t int32_t "
        "int64_t int8_t int_fast16_t int_fast32_t int_fast64_t int_fast8_t int_least16_t "
        "int_least32_t int_least64_t int_least8_t intmax_t intptr_t jrand48 jrand48_r key_t "
        "l64a labs lcong48 lcong48_r ldiv ldiv_t le16toh le32toh le64toh linux llabs lldiv "
        "lldiv_t locale_t loff_t lrand48 lrand48_r main malloc mblen mbstowcs mbtowc memccpy "
        "memchr memcmp memcpy memfrob memmem memmove mempcpy memset mkdtemp mkostemp "
        "mkostemp64 mkostemps mkostemps64 mkstemp mkstemp64 mkstemps mkstemps64 mktemp mode_t "
        "mrand48 mrand48_r nlink_t nrand48 nrand48_r nullptr_t obstack_printf obstack_vprintf "
        "off64_t off_t offsetof on_exit open_memstream pclose perror pid_t popen "
        "posix_memalign posix_openpt printf pselect pthread_attr_t pthread_barrier_t "
        "pthread_barrierattr_t pthread_cond_t pthread_condattr_t pthread_key_t pthread_mutex_t "
        "pthread_mutexattr_t pthread_once_t pthread_rwlock_t pthread_rwlockattr_t "
        "pthread_spinlock_t pthread_t ptrdiff_t ptsname ptsname_r putc putc_unlocked putchar "
        "putchar_unlocked putenv puts putw qecvt qecvt_r qfcvt qfcvt_r qgcvt qsort qsort_r "
        "quad_t quick_exit rand rand_r random random_r realloc reallocarray realpath "
        "register_t remove rename renameat renameat2 rewind rindex rpmatch scanf secure_getenv "
        "seed48 seed48_r select setbuf setbuffer setenv setlinebuf setstate setstate_r setvbuf "
        "sigabbrev_np sigdescr_np sigset_t size_t snprintf sprintf srand srand48 srand48_r "
        "srandom srandom_r sscanf ssize_t std stderr stdin stdout stpcpy stpncpy strcasecmp "
        "strcasecmp_l strcat strchr strcmp strcoll strcoll_l strcpy strcspn strdup strdupa "
        "strerror strerror_l strerror_r strerrordesc_np strerrorname_np strfromd strfromf "
        "strfromf32 strfromf32x strfromf64 strfromf64x strfroml strfry strlen strncasecmp "
        "strncasecmp_l strncat strncmp strncpy strndup strndupa strnlen strpbrk strrchr strsep "
        "strsignal strspn strstr strtod strtod_l strtof strtof32 strtof32_l strtof32x "
        "strtof32x_l strtof64 strtof64_l strtof64x strtof64x_l strtof_l strtok strtok_r strtol "
        "strtol_l strtold strtold_l strtoll strtoll_l strtoq strtoul strtoul_l strtoull "
        "strtoull_l strtouq strverscmp strxfrm strxfrm_l suseconds_t system tempnam time_t "
        "timer_t tmpfile tmpfile64 tmpnam tmpnam_r true u_char u_int u_int16_t u_int32_t "
        "u_int64_t u_int8_t u_long u_quad_t u_short uid_t uint uint16_t uint32_t uint64_t "
        "uint8_t uint_fast16_t uint_fast32_t uint_fast64_t uint_fast8_t uint_least16_t "
        "uint_least32_t uint_least64_t uint_least8_t uintmax_t uintptr_t ulong ungetc unix "
        "unlockpt unsetenv ushort va_arg va_copy va_end va_list va_start valloc vasprintf "
        "vdprintf vfprintf vfscanf vprintf vscanf vsnprintf vsprintf vsscanf wchar_t wcstombs "
        "wctomb");
    return words;
}

// The suffixes of the macros a C header defines beside its array (dataformats).
constexpr const char* kCMacroSuffixes[] = {
    "_H",     "_WIDTH", "_HEIGHT",    "_PLANES", "_BYTES_PER_ROW", "_PLANE_SIZE",
    "_PLANE", "_TILES", "_TILE_SIZE", "_TILE",   "_TILE_PLANE"};

// A name that begins with an underscore and a letter or a second underscore: reserved to the
// compiler and library as it is (__LINE__, _Pragma) or in its upper case (_ship gives the
// macro _SHIP_H, which a library header may use).
bool HasReservedPrefix(const QString& name) {
    return name.size() > 1 && name[0] == u'_' && (name[1] == u'_' || name[1].isLetter());
}

bool IsReservedInC(const QString& name) {
    if (HasReservedPrefix(name) || CKeywords().contains(name) || CStandardNames().contains(name)) {
        return true;
    }
    const QString upper = name.toUpper();
    for (const char* suffix : kCMacroSuffixes) {
        if (CStandardNames().contains(upper + QLatin1String(suffix))) {
            return true;
        }
    }
    return false;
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

bool IsReservedName(const QString& name, OutputFormat format, AsmStyle style) {
    if (format == OutputFormat::C) {
        return IsReservedInC(name);
    }
    if (format != OutputFormat::Asm) {
        return false;
    }
    const QString lower = name.toLower();
    const bool z80 = style != AsmStyle::Motorola;
    const bool m68k = style == AsmStyle::Motorola || style == AsmStyle::Gas;
    return (z80 && Z80Words().contains(lower)) || (m68k && M68kWords().contains(lower));
}
