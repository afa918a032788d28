# shellcheck shell=bash
# A fresh minimal Debian in a temporary folder, made with debootstrap from
# this machine's apt mirror, for the scripts that install or test there.
# Sourced, not run; needs root and debootstrap. After
# `fresh_debian_make RELEASE` the system lies in $fresh_root, and whatever
# way the script ends, everything still running in it is killed, its mounts
# are undone and it is removed.

# The Debian mirror this machine's apt uses: deb822 sources (a fresh
# Debian 12 or 13) first, then one-line "deb [options] URI ..." entries (an
# upgraded one); never the security archive, which holds no release.
debian_mirror() {
    local file uri
    for file in /etc/apt/sources.list.d/debian.sources /etc/apt/sources.list.d/*.sources /etc/apt/sources.list \
        /etc/apt/sources.list.d/*.list; do
        [ -r "$file" ] || continue
        for uri in $(sed -n -e 's/^URIs: *//p' -e 's/^deb \(\[[^]]*\] *\)\{0,1\}\([^ ]*\).*/\2/p' "$file"); do
            [[ $uri == *security* ]] || {
                echo "$uri"
                return
            }
        done
    done
}

fresh_root=
# Its log while debootstrap runs, shown when it fails.
fresh_log=

# Makes a fresh minimal Debian RELEASE (bookworm, trixie) in $fresh_root,
# under $TMPDIR or /var/tmp, and sets the traps that remove it.
fresh_debian_make() {
    local release=$1 mirror
    mirror=$(debian_mirror)
    [ -n "$mirror" ] || {
        echo "no Debian mirror in /etc/apt/sources.list or /etc/apt/sources.list.d" >&2
        return 1
    }
    fresh_root=$(mktemp -d "${TMPDIR:-/var/tmp}/qrgen-$release.XXXXXX")
    fresh_log=$fresh_root.log
    trap fresh_debian_remove EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM HUP
    # Its root folder, as any system's, is open to the ordinary users in it.
    chmod 0755 "$fresh_root"
    debootstrap --variant=minbase "$release" "$fresh_root" "$mirror" >"$fresh_log" 2>&1 || {
        tail -20 "$fresh_log" >&2
        return 1
    }
    rm -f "$fresh_log"
}

# Mounts what programs in it expect: /proc, /sys, the devices with
# terminals and shared memory of its own, and an empty /tmp.
fresh_debian_mount() {
    mount -t proc proc "$fresh_root/proc"
    mount -t sysfs -o ro sysfs "$fresh_root/sys"
    mount --bind /dev "$fresh_root/dev"
    # Private: on a host whose /dev is shared, what is mounted below would
    # appear over the host's own /dev/shm.
    mount --make-private "$fresh_root/dev"
    mount --bind /dev/pts "$fresh_root/dev/pts"
    mount -t tmpfs -o mode=1777,nosuid,nodev shm "$fresh_root/dev/shm"
    mount -t tmpfs -o mode=1777,nosuid,nodev tmp "$fresh_root/tmp"
}

# Runs a command as root in it, with none of this machine's settings (its
# display, runtime or temporary folder) and without a terminal's questions.
in_root() {
    chroot "$fresh_root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root DEBIAN_FRONTEND=noninteractive \
        LC_ALL=C.UTF-8 "$@"
}

# Every process running in it, a process id a line: all were started here.
in_root_pids() {
    local proc
    for proc in /proc/[0-9]*; do
        [ "$(readlink "$proc/root" 2>/dev/null)" = "$fresh_root" ] && echo "${proc#/proc/}"
    done
    true
}

# The EXIT trap: kills what runs in it, undoes its mounts (the innermost
# first, lazily: a process may still be leaving and hold one) and removes it.
fresh_debian_remove() {
    [ -n "$fresh_root" ] || return 0
    local pids mount
    # Again while any is left: one may have started another meanwhile.
    for _ in 1 2 3 4 5; do
        mapfile -t pids < <(in_root_pids)
        [ ${#pids[@]} -gt 0 ] || break
        kill -KILL "${pids[@]}" 2>/dev/null || true
        sleep 0.2
    done
    for mount in $(awk -v root="$fresh_root/" 'index($2, root) == 1 { print $2 }' /proc/mounts | sort -r); do
        umount --lazy "$mount" 2>/dev/null || true
    done
    rm -rf --one-file-system "$fresh_root" "$fresh_log"
    fresh_root=
}
