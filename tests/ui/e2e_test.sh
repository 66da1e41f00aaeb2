#!/usr/bin/env bash
# End to end: the real program in a virtual X display, driven by keystrokes as a user drives
# it. Opens a BMP by typing its path in the open dialog, picks "4 Color Grayscale", types a
# name in a missing folder that the save dialog refuses, saves under a new name without
# extension, compares the file with the bytes it must hold, and leaves by File > Exit with
# exit code 0; the user's configuration folders stay empty. Then a second run is ended by
# SIGTERM while a save is held (by the preloaded HOLDSAVE library) just before its new file
# takes its place: the new file must be gone and the program must end with the signal. It
# waits on windows and files, never on fixed sleeps.
#   e2e_test.sh PROGRAM HOLDSAVE
set -euo pipefail

program=$(realpath "$1")
holdsave=$(realpath "$2")
for tool in xvfb-run xdotool; do
    if ! command -v "$tool" >/dev/null; then
        echo "e2e: $tool is missing; scripts/setup installs it" >&2
        exit 1
    fi
done
if [ -z "${PENUMBRIX_E2E_DISPLAY:-}" ]; then
    export PENUMBRIX_E2E_DISPLAY=1
    exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$0" "$program" "$holdsave"
fi
unset QT_QPA_PLATFORM  # the tests run headless; this one needs the X display

work=$(mktemp -d)
# A home and a configuration folder of the run's own, to see that the program writes nothing
# there.
export HOME=$work/home XDG_CONFIG_HOME=$work/config
mkdir "$HOME" "$XDG_CONFIG_HOME"
pid=
cleanup() {
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        kill "$pid"
    fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "e2e: $*" >&2
    exit 1
}

# Waits (up to 30 s) for a visible window whose name matches, and prints its id.
window() {
    timeout 30 xdotool search --sync --onlyvisible --name "$1" | head -n 1 ||
        fail "no window \"$1\""
}

# Polls (up to 30 s) until the command succeeds.
until_true() {
    local deadline=$((SECONDS + 30))
    until "$@"; do
        [ $SECONDS -lt $deadline ] || fail "gave up waiting for: $*"
        sleep 0.05
    done
}

gone() { ! xdotool search --onlyvisible --name "$1" >/dev/null; }
count_is() { [ "$(xdotool search --onlyvisible --name "$1" | wc -l)" -eq "$2" ]; }
height_of() { xdotool getwindowgeometry "$1" | sed -n 's/.*Geometry: [0-9]*x//p'; }
height_changed() { [ "$(height_of "$1")" != "$2" ]; }
file_size_is() { [ -f "$1" ] && [ "$(stat -c %s "$1")" -eq "$2" ]; }

# Keyboard focus to a window: there is no window manager to give it.
focus() { xdotool windowfocus --sync "$1"; }

byte() { printf "\\$(printf '%03o' "$1")"; }
le16() { byte $(($1 & 255)); byte $(($1 >> 8 & 255)); }
le32() { le16 $(($1 & 65535)); le16 $(($1 >> 16 & 65535)); }
# One row of gray pixels, blue green red each, padded to four bytes.
row() {
    local g
    for g in "$@"; do byte "$g"; byte "$g"; byte "$g"; done
    local pad=$(((4 - $# * 3 % 4) % 4))
    while [ $pad -gt 0 ]; do byte 0; pad=$((pad - 1)); done
}

# A 10 x 2 picture whose 4-level rendition holds one pixel of each level and more:
# row 0 black, 0x808080, 0xC0C0C0, white, black, black, white, white, 0xC0C0C0, 0x808080;
# row 1 nine white, then black. Its picture BIN file is AC 80 00 40 CC 40 00 40.
{
    printf 'BM'; le32 118; le32 0; le32 54
    le32 40; le32 10; le32 2; le16 1; le16 24; le32 0; le32 64; le32 2835; le32 2835
    le32 0; le32 0
    row 255 255 255 255 255 255 255 255 255 0  # bottom-up: row 1 first
    row 0 64 128 255 0 0 255 255 128 64
} >"$work/picture.bmp"
printf '\xAC\x80\x00\x40\xCC\x40\x00\x40' >"$work/expected.bin"

# Waits for the main window, then opens the picture: Ctrl+O, type the path, Return, until the
# window has taken the picture's height.
open_picture() {
    main=$(window '^Penumbrix$')
    local start_height
    start_height=$(height_of "$main")
    focus "$main"
    xdotool key ctrl+o
    focus "$(window '^Penumbrix Open$')"
    xdotool type --delay 5 "$work/picture.bmp"
    xdotool key Return
    until_true gone '^Penumbrix Open$'
    until_true height_changed "$main" "$start_height"
}

cd "$work"
"$program" &
pid=$!

open_picture

# The selector is the one control that takes the focus; two steps down from "Original"
# lie "Black & White" and then "4 Color Grayscale".
focus "$main"
xdotool key Tab
xdotool key Down Down

# Save: Ctrl+S. A name in a missing folder brings the dialog's warning (captioned as the
# dialog) and leaves the dialog open; Return dismisses the warning.
xdotool key ctrl+s
dialog=$(window '^Penumbrix Save$')
focus "$dialog"
xdotool type --delay 5 "$work/missing/calc4"
xdotool key Return
until_true count_is '^Penumbrix Save$' 2
xdotool key Return
until_true count_is '^Penumbrix Save$' 1
[ ! -e "$work/missing" ] || fail "the missing folder was made"
# Then a new name without extension in place of the refused one, Return.
focus "$dialog"
xdotool key ctrl+a
xdotool type --delay 5 "$work/calc4"
xdotool key Return
until_true gone '^Penumbrix Save$'
until_true file_size_is "$work/calc4" 8
cmp "$work/calc4" "$work/expected.bin" || fail "the saved file differs: $(od -An -tx1 "$work/calc4")"
[ ! -e "$work/calc4.bin" ] || fail "an extension was added"

# File > Exit ends the program with exit code 0.
focus "$main"
xdotool key alt+f
xdotool key x
status=0
wait "$pid" || status=$?
pid=
[ $status -eq 0 ] || fail "exit code $status"
[ -z "$(ls -A "$XDG_CONFIG_HOME")" ] || fail "configuration written: $(ls -A "$XDG_CONFIG_HOME")"
[ ! -e "$HOME/.config" ] || fail "configuration written: $(find "$HOME/.config")"

# Second run: a save held before its new file takes the name, then SIGTERM.
LD_PRELOAD=$holdsave "$program" 2>"$work/stderr" &
pid=$!
open_picture
focus "$main"
xdotool key Tab
xdotool key Down Down
xdotool key ctrl+s
dialog=$(window '^Penumbrix Save$')
focus "$dialog"
xdotool type --delay 5 "$work/held"
xdotool key Return
held() { grep -q 'penumbrix-test: save held' "$work/stderr"; }
until_true held
ls -A "$work" | grep -q '^\.penumbrix-' || fail "no new file while the save is held"
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=
[ $status -eq $((128 + 15)) ] || fail "ended with $status, not by SIGTERM"
! ls -A "$work" | grep -q '^\.penumbrix-' || fail "the new file was left behind"
[ ! -e "$work/held" ] || fail "an unfinished save took the name"
echo "e2e: opened, picked 4 Color Grayscale, was refused a missing folder, saved the expected" \
    "bytes, exited with 0, wrote no configuration; ended by SIGTERM during a save, leaving no file"
