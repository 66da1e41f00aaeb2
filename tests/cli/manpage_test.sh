#!/usr/bin/env bash
# The man page of penumbrix-convert names the modes the converter knows, in its order, each
# with the planes that --info gives for it, then the name for all of them.
#   manpage_test.sh MAN_PAGE CONVERTER
set -uo pipefail
page=$1
converter=$2
picture="$(dirname "$0")/../data/bmpsuite/g/rgb24.bmp"

# "bw 1", "g4 2", ...: each mode and its planes, from the converter's --info.
modes=$("$converter" -q -i "$picture" | sed -n 's/^  \([a-z0-9]*\): planes \([0-9]*\),.*/\1 \2/p')
# "all": the last name of the --mode line of --help ("bw, g4, g8 or all (default all).").
all=$("$converter" --help | sed -n 's/^  -m, --mode <MODE> .* or \([a-z0-9]*\) (default .*/\1/p')
[ -n "$modes" ] && [ -n "$all" ] || { echo "FAIL: no modes from $converter" >&2; exit 1; }

# The --mode entry of the page: ".B NAME" then "(..., N plane[s])" for each mode.
entry=$(sed -n '/^\.BR \\-m ", " \\-\\-mode/,/^\.TP/p' "$page")
listed=$(sed -n 's/^\.B \([a-z0-9]*\)$/\1/p' <<<"$entry" | tr '\n' ' ')
expected="$(cut -d' ' -f1 <<<"$modes" | tr '\n' ' ')$all "
[ "$listed" = "$expected" ] || { echo "FAIL: the page lists '$listed', not '$expected'" >&2; exit 1; }
while read -r name planes; do
    grep -A1 -x "\.B $name" <<<"$entry" | grep -q "[ (]$planes planes\?)" ||
        { echo "FAIL: the page does not give $name $planes planes" >&2; exit 1; }
done <<<"$modes"
echo "man page: $(wc -l <<<"$modes") modes and $all"
