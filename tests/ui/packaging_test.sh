#!/usr/bin/env bash
# The desktop integration as `cmake --install` lays it out (the program's component): the
# program, its metafile helper, its desktop entry, its AppStream metainfo and its icons, all
# under one id, and both files valid. Then the whole installation: the converter finds the
# helper where it was installed and draws a metafile with it, and both man pages name the
# version.
#   packaging_test.sh CMAKE BUILD_DIR VERSION METAFILE
set -euo pipefail

cmake=$1
build=$2
version=$3
metafile=$4
id=org.example.Penumbrix

fail() {
    echo "packaging: $*" >&2
    exit 1
}
for tool in desktop-file-validate appstreamcli; do
    command -v "$tool" >/dev/null || fail "$tool is missing; scripts/setup installs it"
done

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" --component penumbrix >/dev/null

share=$prefix/share
desktop=$share/applications/$id.desktop
metainfo=$share/metainfo/$id.metainfo.xml
[ -x "$prefix/bin/penumbrix" ] || fail "bin/penumbrix is not installed"
[ -x "$prefix/libexec/penumbrix/penumbrix-metafile" ] ||
    fail "libexec/penumbrix/penumbrix-metafile is not installed"
[ ! -e "$prefix/bin/penumbrix-metafile" ] || fail "the metafile helper is installed among the programs"
[ -f "$desktop" ] || fail "$desktop is not installed"
[ -f "$metainfo" ] || fail "$metainfo is not installed"

out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate: $out"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects $metainfo"

# The entry starts the installed program with the file opened from the desktop, offers it for
# the pictures it reads and names the installed icon; the metainfo names the entry, the
# program and the version.
grep -qx "Exec=penumbrix %f" "$desktop" || fail "the desktop entry does not start penumbrix %f"
for type in image/bmp image/png image/gif image/jpeg image/vnd.microsoft.icon; do
    grep -q "^MimeType=\(.*;\)\?$type;" "$desktop" || fail "the desktop entry lacks $type"
done
grep -qx "Icon=$id" "$desktop" || fail "the desktop entry does not name the icon $id"
grep -q "<id>$id</id>" "$metainfo" || fail "the metainfo id is not $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "the metainfo does not launch $id.desktop"
grep -q "<binary>penumbrix</binary>" "$metainfo" || fail "the metainfo does not provide penumbrix"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo lacks release $version"

# Icons of the hicolor theme: the drawing itself and PNG files of their nominal sizes.
icons=$share/icons/hicolor
grep -q "<svg" "$icons/scalable/apps/$id.svg" || fail "no scalable icon"
for size in 16 24 32 48 64 128 256; do
    png=$icons/${size}x${size}/apps/$id.png
    [ -f "$png" ] || fail "no ${size}x${size} icon"
    # Width and height are the big-endian words at offsets 16 and 20 of a PNG file.
    read -r w h < <(od -An -j16 -N8 -tu1 "$png" |
        awk '{ print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }')
    [ "$w" = "$size" ] && [ "$h" = "$size" ] || fail "$png is ${w}x${h}, not ${size}x${size}"
done
# The metafile is drawn (so only its conversion fails) by the helper beside the installed
# converter, not by the one in the build tree.
full=$prefix/full
"$cmake" --install "$build" --prefix "$full" >/dev/null
status=0
out=$(cd / && "$full/bin/penumbrix-convert" -q -m bw "$metafile" 2>&1) || status=$?
[ $status -eq 1 ] || fail "the installed converter ended with $status on $metafile: $out"
[ "$out" = "penumbrix-convert: $metafile: Can only modify an image if it contains a bitmap." ] ||
    fail "the installed converter did not draw $metafile: $out"
# The man pages as installed: the version filled in.
for page in penumbrix penumbrix-convert; do
    text=$(zcat "$full/share/man/man1/$page.1.gz")
    head -n1 <<<"$text" | grep -qF "\"Penumbrix $version\"" ||
        fail "the man page of $page does not name version $version"
    ! grep -q '@[A-Z_]*@' <<<"$text" || fail "the man page of $page has a name left unfilled"
done
echo "packaging: $id installs and validates; the installed converter draws metafiles"
