#!/usr/bin/env bash
# --help and --version answer on standard output with status 0 where there is no display at
# all; a refused command line says why on standard error with status 2, without a display too.
#   infooptions_test.sh PROGRAM VERSION
set -euo pipefail

program=$1
version=$2
fail() {
    echo "infooptions: $*" >&2
    exit 1
}
headless() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" "$@"; }

out=$(headless --help) || fail "--help ended with $?"
[[ $out == "Usage: penumbrix [FILE]"* ]] || fail "--help printed: $out"
[[ $out == *"--version"* ]] || fail "--help does not name --version"
out=$(headless -h sprite.png) || fail "-h ended with $?"
[[ $out == "Usage: penumbrix [FILE]"* ]] || fail "-h printed: $out"
out=$(headless --version) || fail "--version ended with $?"
[ "$out" = "penumbrix $version" ] || fail "--version printed: $out"

# Refused before any window: with the offscreen platform, so that no display is needed.
status=0
err=$(QT_QPA_PLATFORM=offscreen "$program" a.bmp b.bmp 2>&1 >/dev/null) || status=$?
[ $status -eq 2 ] || fail "two files ended with $status"
[[ $err == *"one picture at a time"* ]] || fail "two files: $err"
echo "infooptions: --help, -h and --version answered without a display; two files refused"
