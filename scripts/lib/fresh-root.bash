# A minimal Debian 12 root file system to try the project in as a new user would.
# Sourced by scripts/check-fresh and scripts/check-package; needs root and debootstrap.
#   fresh_root_create   makes $FRESH_ROOT (from the cached tarball when there is one)
#   fresh_root_mount    mounts proc, sys and dev into it; fresh_root_cleanup undoes all
#   fresh_root_run CMD  runs a shell command inside, in a clean environment

FRESH_SUITE=bookworm
# Set FRESH_CACHE to an empty string to build the root from nothing every time.
FRESH_CACHE=${FRESH_CACHE-${XDG_CACHE_HOME:-$HOME/.cache}/penumbrix-fresh}
FRESH_ROOT=
fresh_mounts=()

fresh_say() { echo "$(date +%T) ${0##*/}: $*" >&2; }

# The mirror this machine's apt uses for the suite.
fresh_mirror() {
    local uri
    uri=$(apt-get indextargets --format '$(REPO_URI)' "Codename: $FRESH_SUITE" 2>/dev/null |
        head -n 1)
    echo "${uri:-http://deb.debian.org/debian/}"
}

fresh_root_create() {
    [ "$(id -u)" -eq 0 ] || { fresh_say "needs root"; exit 1; }
    command -v debootstrap >/dev/null ||
        { fresh_say "needs debootstrap (scripts/setup installs it)"; exit 1; }
    FRESH_ROOT=$(mktemp -d "${FRESH_WORK:-/var/tmp}/penumbrix-fresh.XXXXXX")
    trap fresh_root_cleanup EXIT
    trap 'exit 130' INT TERM
    local mirror tarball
    mirror=$(fresh_mirror)
    tarball=${FRESH_CACHE:+$FRESH_CACHE/$FRESH_SUITE-minbase.tar.gz}
    if [ -n "$tarball" ] && [ -f "$tarball" ]; then
        fresh_say "unpacking the cached minimal $FRESH_SUITE root $tarball"
        tar -C "$FRESH_ROOT" -xzf "$tarball"
    else
        fresh_say "debootstrap --variant=minbase $FRESH_SUITE from $mirror into $FRESH_ROOT"
        debootstrap --variant=minbase "$FRESH_SUITE" "$FRESH_ROOT" "$mirror" \
            >"$FRESH_ROOT.debootstrap.log" 2>&1 ||
            { tail -n 30 "$FRESH_ROOT.debootstrap.log" >&2; fresh_say "debootstrap failed"; exit 1; }
        rm -f "$FRESH_ROOT.debootstrap.log"
        # Cache the pristine root, before anything is mounted into it.
        if [ -n "$tarball" ]; then
            mkdir -p "$FRESH_CACHE"
            tar -C "$FRESH_ROOT" -czf "$tarball.part" . && mv "$tarball.part" "$tarball"
        fi
    fi
    # mktemp made it 0700 (the tarball keeps that): a system's root lets every user through.
    chmod 0755 "$FRESH_ROOT"
    # Name resolution for apt inside; no daemon may start from a package's install script
    # (it would outlive the check and keep the mounts busy).
    cp /etc/resolv.conf "$FRESH_ROOT/etc/resolv.conf"
    printf '#!/bin/sh\nexit 101\n' >"$FRESH_ROOT/usr/sbin/policy-rc.d"
    chmod +x "$FRESH_ROOT/usr/sbin/policy-rc.d"
}

fresh_mount() {
    mount "$@"
    fresh_mounts+=("${*: -1}")
}

fresh_root_mount() {
    fresh_mount -t proc proc "$FRESH_ROOT/proc"
    fresh_mount -t sysfs sysfs "$FRESH_ROOT/sys"
    fresh_mount --rbind /dev "$FRESH_ROOT/dev"
    # Unmounting the copy must never reach the machine's own /dev.
    mount --make-rslave "$FRESH_ROOT/dev"
}

fresh_root_run() {
    chroot "$FRESH_ROOT" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin \
        /bin/bash -c "$1"
}

# Mounts of the machine below the root, deepest first.
fresh_mounts_below() {
    awk -v root="$FRESH_ROOT/" 'index($5, root) == 1 { print $5 }' /proc/self/mountinfo | sort -r
}

fresh_root_cleanup() {
    local status=$?
    trap - EXIT
    [ -n "$FRESH_ROOT" ] || exit "$status"
    # Processes started inside (a virtual display, a test) would keep the mounts busy.
    local link pid
    for link in /proc/[0-9]*/root; do
        pid=${link#/proc/}
        pid=${pid%/root}
        [ "$(readlink "$link" 2>/dev/null)" = "$FRESH_ROOT" ] && kill -9 "$pid" 2>/dev/null
    done
    local i
    for ((i = ${#fresh_mounts[@]} - 1; i >= 0; i--)); do
        umount -R "${fresh_mounts[i]}" || umount -R -l "${fresh_mounts[i]}" || true
    done
    if [ -n "$(fresh_mounts_below)" ]; then
        fresh_say "still mounted, so $FRESH_ROOT is kept:"
        fresh_mounts_below >&2
        exit 1
    fi
    if [ -n "${FRESH_KEEP:-}" ]; then
        fresh_say "kept $FRESH_ROOT"
    else
        rm -rf --one-file-system "$FRESH_ROOT"
    fi
    exit "$status"
}
