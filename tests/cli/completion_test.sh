#!/usr/bin/env bash
# The bash completion of penumbrix-convert, sourced into bash and asked for completions as
# bash asks: option names, their values, folders and pictures for FILE. Also that it
# knows exactly the options of the converter's --help, and that every value it offers is one
# the converter takes.
#   completion_test.sh COMPLETION_FILE CONVERTER
set -uo pipefail
completion=$(realpath "$1")
converter=$(realpath "$2")
picture=$(realpath "$(dirname "$0")/../data/bmpsuite/g/rgb24.bmp")
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

[ -f "$completion" ] || { echo "FAIL: no completion file at $completion" >&2; exit 1; }
source "$completion"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir sub art
touch -- a.bmp B.BMP notes.txt -dash.bmp art/ship.bmp art/ship.bin art/ship.png art/ship.tga
cp "$picture" pic.bmp

# complete WORD...: the sorted completions for the last word, the words split as bash
# splits them (so "--mode=g" is "--mode" "=" "g").
complete_words() {
    COMP_WORDS=(penumbrix-convert "$@")
    COMP_CWORD=$#
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _penumbrix_convert
    printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

# The words sorted, on one line.
sorted_words() {
    tr ' ' '\n' <<<"$*" | sort | tr '\n' ' ' | sed 's/ $//'
}
# The mode names of the converter's --help ("bw, g4, g8 or all (default all)."), which it
# makes from its mode table: all of them, and those that begin with "g".
modes=$("$converter" --help | sed -n 's/^  -m, --mode <MODE> *\(.*\) (default .*/\1/p' |
    sed 's/,//g; s/ or / /')
[ -n "$modes" ] || fail "no mode names in --help"
all_modes=$(sorted_words $modes)
g_modes=$(sorted_words $(tr ' ' '\n' <<<"$modes" | grep '^g'))

# words | expected completions
cases=(
    "--m|--mask --mode"
    "--dither |atkinson floyd-steinberg none ordered"
    "--he|--help --help-all"
    "-m |$all_modes"
    "--mode g|$g_modes"
    "--mode = |$all_modes"
    "--mode = g|$g_modes"
    "-f |asm bin c var"
    "--format=|asm bin c var"
    "--calc |ti83p ti84pce ti84pcse ti89 ti92p v200"
    "-m g4 -f a|asm"
    "|-dash.bmp B.BMP a.bmp art pic.bmp sub"
    "a|a.bmp art"
    "art/|art/ship.bmp art/ship.png art/ship.tga"
    "-q -m bw |-dash.bmp B.BMP a.bmp art pic.bmp sub"
    "-d |art sub"
    "-o art/|art/ship.bin art/ship.bmp art/ship.png art/ship.tga"
    "-- -|-dash.bmp"
    "-- -m |-dash.bmp B.BMP a.bmp art pic.bmp sub"
)
for case in "${cases[@]}"; do
    line=${case%%|*}
    expected=${case#*|}
    # "--format=" is split by bash into "--format" "=" and an empty word.
    line=${line//=/ = }
    read -ra words <<<"$line"
    [[ -z $line || $line == *' ' ]] && words+=("")
    got=$(complete_words "${words[@]}")
    [ "$got" = "$expected" ] || fail "'penumbrix-convert $case' gave '$got'"
done
[ "$(complete -p penumbrix-convert)" = "complete -F _penumbrix_convert penumbrix-convert" ] ||
    fail "the completion is not registered for penumbrix-convert"

# The options of --help, each as "names" or "names <VALUE>".
# "-h --help" and "--help-all" are two lines there, one here.
help_options=$("$converter" --help | sed -n 's/^  \(-[^ ].*\)$/\1/p' |
    sed -E 's/ {2,}.*//; s/,//g; s/ <[A-Za-z]+>/ =/' |
    sed -z 's/-h --help\n--help-all\n/-h --help --help-all\n/' | sort)
completion_options=$(for line in "${_penumbrix_convert_options[@]}"; do
    names=${line%%:*}
    [ -n "${line#*:}" ] && names+=" ="
    echo "$names"
done | sort)
[ "$help_options" = "$completion_options" ] ||
    fail "options differ from --help (= marks a value):
$(diff <(echo "$help_options") <(echo "$completion_options"))"

names=$(tr ' ' '\n' <<<"$help_options -- " | grep -- '^-' | sort | tr '\n' ' ' | sed 's/ $//')
[ "$(complete_words -)" = "$names" ] || fail "'penumbrix-convert -' gave '$(complete_words -)'"

# Every value offered is one the converter takes: none is refused as unknown.
for line in "${_penumbrix_convert_options[@]}"; do
    values=${line#*:}
    [[ -n $values && $values != @* ]] || continue
    option=${line%%:*}
    option=${option##* }
    for value in $values; do
        err=$("$converter" -q -d "$work/out" "$option" "$value" pic.bmp 2>&1 >/dev/null)
        grep -qF "'$value'" <<<"$err" && fail "$converter refuses $option $value: $err"
    done
done
ls "$work/out"/pic.*.* >/dev/null 2>&1 || fail "the converter wrote nothing into $work/out"

[ "$failures" -eq 0 ] || exit 1
echo "completion: ${#cases[@]} cases passed"
