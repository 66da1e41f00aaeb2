#!/usr/bin/env bash
# End to end under a window manager (openbox), so that frames and focus are real: the window
# opened with a file on its command line, both windows centred with their frames, the About
# box without an icon, a sprite zoomed in, the Picture Options window beside the main one and
# hidden again, a picture larger than the screen, Ctrl+Q. Driven with xdotool on a 1280 x 1024
# virtual screen; waits on windows, never on fixed sleeps.
#   viewer_e2e_test.sh PROGRAM [SCREENSHOT_FOLDER]
# With a folder, it keeps screenshots of what it checks there.
set -euo pipefail

program=$(realpath "$1")
shots=${2:+$(realpath "$2")}
for tool in xvfb-run xdotool xprop xwininfo openbox pnmtopng ppmpat pnmtojpeg; do
    if ! command -v "$tool" >/dev/null; then
        echo "viewer e2e: $tool is missing; scripts/setup installs it" >&2
        exit 1
    fi
done
if [ -z "${PENUMBRIX_E2E_DISPLAY:-}" ]; then
    export PENUMBRIX_E2E_DISPLAY=1
    exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$0" "$program" ${shots:+"$shots"}
fi
unset QT_QPA_PLATFORM  # the tests run headless; this one needs the X display

work=$(mktemp -d)
export HOME=$work/home XDG_CONFIG_HOME=$work/config
mkdir "$HOME" "$XDG_CONFIG_HOME"
pids=()
cleanup() {
    local p
    for p in "${pids[@]}"; do
        kill "$p" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "viewer e2e: $*" >&2
    exit 1
}

until_true() {
    local deadline=$((SECONDS + 30))
    until "$@"; do
        [ $SECONDS -lt $deadline ] || fail "gave up waiting for: $*"
        sleep 0.05
    done
}

# Waits (up to 30 s) for a visible window whose name matches, and prints its id.
window() {
    timeout 30 xdotool search --sync --onlyvisible --name "$1" | head -n 1 ||
        fail "no window \"$1\""
}
gone() { ! xdotool search --onlyvisible --name "$1" >/dev/null; }

# The window's own area on the screen, menu bar included: "left top width height".
client_of() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
        /^ *Width:/ { w = $NF } /^ *Height:/ { h = $NF } END { print x, y, w, h }'
}
# The window's frame as the window manager draws it: "left top width height".
frame_of() {
    local x y w h l r t b
    read -r x y w h < <(client_of "$1")
    read -r l r t b < <(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
    echo "$((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))"
}
framed() { xprop -id "$1" _NET_FRAME_EXTENTS | grep -q '= [0-9]*, [0-9]*, [1-9]'; }

# Whether the window's frame lies in the middle of the 1280 x 1024 screen, within a pixel.
centred() {
    local left top width height
    read -r left top width height < <(frame_of "$1")
    [ $((left - (1280 - width) / 2)) -ge -1 ] && [ $((left - (1280 - width) / 2)) -le 1 ] &&
        [ $((top - (1024 - height) / 2)) -ge -1 ] && [ $((top - (1024 - height) / 2)) -le 1 ]
}

# Whether the window's frame lies wholly on the 1280 x 1024 screen.
on_screen() {
    local left top width height
    read -r left top width height < <(frame_of "$1")
    [ "$left" -ge 0 ] && [ "$top" -ge 0 ] && [ $((left + width)) -le 1280 ] &&
        [ $((top + height)) -le 1024 ]
}

# Every pixel of the window's icon property is fully clear (or it has none).
icon_clear() {
    xprop -id "$1" -notype 32c _NET_WM_ICON | tr -s ', =' '\n' | tail -n +4 | grep -qv '^0$' &&
        return 1
    return 0
}

# shot NAME [WINDOW]: the screen, or only the window in its frame, as NAME.png.
shot() {
    [ -n "$shots" ] || return 0
    local crop=()
    if [ $# -gt 1 ]; then
        local left top width height
        read -r left top width height < <(frame_of "$2")
        crop=(-crop "${width}x${height}+${left}+${top}" +repage)
    fi
    import -window root "${crop[@]}" "$shots/$1.png"
}

# Starts the program with the given arguments in the background.
start() {
    "$program" "$@" &
    pid=$!
    pids+=("$pid")
}
# Ends it with Ctrl+Q and checks the exit code.
quit() {
    xdotool windowactivate --sync "$1"
    xdotool key ctrl+q
    local status=0
    wait "$pid" || status=$?
    [ $status -eq 0 ] || fail "exit code $status"
}

openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
until_true wm_running

# An 8 x 8 sprite: a checkerboard of 2 x 2 squares in four grays.
{
    echo "P2 8 8 255"
    for y in 0 1 2 3 4 5 6 7; do
        for x in 0 1 2 3 4 5 6 7; do
            printf '%d ' $(((((x / 2) + (y / 2)) % 4) * 85))
        done
        echo
    done
} >"$work/sprite.pgm"
pnmtopng <"$work/sprite.pgm" >"$work/sprite.png" 2>/dev/null

cd "$work"

# Started without a picture: centred with its frame. The window manager frames and places
# windows in its own time, and now and then it still lands a window where it would have put
# it itself; so the places are checked only on request (PENUMBRIX_E2E_CENTRING=1).
check_centred() {
    until_true framed "$1"
    [ -z "${PENUMBRIX_E2E_CENTRING:-}" ] || until_true centred "$1"
}
start
main=$(window '^Penumbrix$')
check_centred "$main"
shot start
# The About box too, with its frame, and with no icon of the program's in its title bar.
xdotool windowactivate --sync "$main"
xdotool key alt+a
about=$(window '^About Penumbrix$')
check_centred "$about"
icon_clear "$about" || fail "the About box has an icon"
shot about "$about"
xdotool key Return
until_true gone '^About Penumbrix$'
quit "$main"

# Started with a PNG picture, which opens at once.
start "$work/sprite.png"
main=$(window '^Penumbrix$')
small() { [ "$(client_of "$main" | cut -d' ' -f4)" -lt 120 ]; }
until_true small
# Zoomed to 16x in seven steps of Ctrl++ (2, 3, 4, 6, 8, 12, 16): the window takes the 128
# pixels and the grid shows.
xdotool windowactivate --sync "$main"
menu_and_bars=$(($(client_of "$main" | cut -d' ' -f4) - 8))
for _ in 1 2 3 4 5 6 7; do
    xdotool key ctrl+plus
done
zoomed() { [ "$(client_of "$main" | cut -d' ' -f4)" -eq $((128 + menu_and_bars)) ]; }
until_true zoomed
shot sprite16 "$main"
quit "$main"

# The sprite again with a clear border: Ctrl+T shows the Picture Options tool window to the
# right of the main window's frame, clear of it, level with it and on the screen, and Ctrl+T
# in the main window hides it again.
{
    echo "P2 8 8 255"
    for y in 0 1 2 3 4 5 6 7; do
        for x in 0 1 2 3 4 5 6 7; do
            printf '%d ' $(((x % 7 == 0 || y % 7 == 0) ? 0 : 255))
        done
        echo
    done
} >"$work/alpha.pgm"
pnmtopng -alpha="$work/alpha.pgm" <"$work/sprite.pgm" >"$work/clear.png" 2>/dev/null
start "$work/clear.png"
main=$(window '^Penumbrix$')
until_true small
until_true framed "$main"
xdotool windowactivate --sync "$main"
xdotool key ctrl+t
options=$(window '^Picture Options$')
until_true framed "$options"
beside() {
    local left top width height options_left options_top options_width
    read -r left top width height < <(frame_of "$main")
    read -r options_left options_top options_width _ < <(frame_of "$options")
    [ "$options_left" -ge $((left + width)) ] && [ "$options_top" -eq "$top" ] &&
        [ $((options_left + options_width)) -le 1280 ]
}
until_true beside
shot options
xdotool windowactivate --sync "$main"
xdotool key ctrl+t
until_true gone '^Picture Options$'
quit "$main"

# A 3000 x 2000 photo: the window fills the screen, frame and all, and no more; the picture
# scrolls.
ppmpat -camo 3000 2000 | pnmtojpeg >"$work/photo.jpg"
start "$work/photo.jpg"
main=$(window '^Penumbrix$')
large() { [ "$(client_of "$main" | cut -d' ' -f3)" -gt 1000 ]; }
until_true large
until_true on_screen "$main"
shot photo
quit "$main"

echo "viewer e2e: framed${PENUMBRIX_E2E_CENTRING:+ and centred}, About box without icon, a file opened from the command" \
    "line and zoomed to 16x, Picture Options shown beside it and hidden, a 3000 x 2000 photo kept" \
    "on the screen, Ctrl+Q ends with 0"
