#!/usr/bin/env bash
# Installs the package as a new user and an administrator would, into a fresh
# minimal Debian RELEASE (bookworm: Debian 12, trixie: Debian 13; the package
# must have been built on that release) made with debootstrap from this
# machine's apt mirror, and checks the installed program's life around its
# window, as an ordinary user under Xvfb with a window manager:
# - with a runtime folder as a login session makes it: the desktop entry's
#   Exec line opens the window, 生成二维码 shows the picture of the text (read
#   back from a screenshot), no TCP socket is open, a folder pick and a save
#   write nothing but the saved picture, `apt install --reinstall` ends the
#   old service and the window opened before it goes on generating with the
#   new one, as does a new window; a second installation of the same
#   programs under /opt keeps its own service beside the package's, neither
#   restarting the other's; the services end within seconds of the last
#   window going (killed) and leave nothing behind, and a missing service
#   program, or picture reader, is reported at once;
# - without XDG_RUNTIME_DIR, while another account holds the fallback
#   folder /tmp/qrgen-<uid>-<tag> open to all: the same picture, and nothing
#   left once the window is closed;
# - qrgen --help, --version and a start without a display; the Chinese name
#   in AppStream under a Chinese locale; qt6-wayland only suggested (on
#   bookworm not installed; on trixie it comes as a recommendation of Qt's
#   own libqt6gui6).
# Needs root and what scripts/setup.sh installs.
# Usage: check_fresh_install.sh RELEASE [PACKAGE.deb]
set -euo pipefail
cd "$(dirname "$0")/.."
release=${1:-}
case $release in
bookworm | trixie) ;;
*)
    echo "usage: check_fresh_install.sh RELEASE (bookworm, trixie) [PACKAGE.deb]" >&2
    exit 2
    ;;
esac
deb=$(realpath "${2:-$(ls -t build-package/qrgen_*.deb | head -1)}")
# The desktop id as the package installs it: its one desktop entry's name.
id=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -n 's|^\(\./\)\{0,1\}usr/share/applications/\(.*\)\.desktop$|\2|p')
service_program=/usr/libexec/qrgen/qr-image-service
# A second installation of the same programs, as a user might unpack one.
other_prefix=/opt/qrgen
default_text="文本长度限制600，建议在300以内，这样低配机也能扫描！"
started=$(date +%s)
say() { echo "check_fresh_install: $* ($(($(date +%s) - started)) s)"; }
fail() {
    echo "check_fresh_install: FAIL: $*" >&2
    exit 1
}
[ -n "$id" ] && [ "$(wc -l <<<"$id")" = 1 ] || fail "the package has no single desktop entry: ${id:-none}"

source scripts/fresh_debian.sh
fresh_debian_make "$release"
root=$fresh_root
say "debootstrap done"
fresh_debian_mount

cp "$deb" "$root/tmp/"
package=/tmp/$(basename "$deb")
in_root apt-get install -y -q "$package" >/dev/null
say "package installed"
# Every library the programs need came with the package's dependencies.
for program in /usr/bin/qrgen $service_program /usr/libexec/qrgen/qr-picture-reader; do
    [ -x "$root$program" ] || fail "the package does not install $program"
    ! in_root ldd "$program" | grep "not found" || fail "$program misses a library"
done
# What a user of X11 or XWayland needs. qrgen only suggests Qt's Wayland
# plugin: on bookworm it stays out; on trixie Qt's own libqt6gui6 recommends
# it, so it comes all the same.
[ "$(in_root dpkg-query -W -f='${Suggests}' qrgen)" = qt6-wayland ] || fail "qrgen does not suggest qt6-wayland"
wayland_plugin=$(in_root dpkg-query -W -f='${db:Status-Status}' qt6-wayland 2>/dev/null || true)
case $release in
bookworm)
    [ "$wayland_plugin" != installed ] || fail "installing the package pulled in qt6-wayland"
    say "its dependencies came, qt6-wayland only suggested"
    ;;
trixie)
    in_root dpkg-query -W -f='${Recommends}' libqt6gui6 | grep -qw qt6-wayland ||
        fail "libqt6gui6 no longer recommends qt6-wayland"
    [ "$wayland_plugin" = installed ] || fail "qt6-wayland, recommended by libqt6gui6, did not come"
    say "its dependencies came; qt6-wayland came as libqt6gui6's recommendation"
    ;;
esac

# The display and the tools to look at it come only now, after the checks above.
in_root apt-get install -y -q --no-install-recommends xvfb xauth xdotool x11-utils x11-apps openbox appstream \
    locales >/dev/null
# A Chinese user's locale, in which a software centre shows the Chinese name.
echo "zh_CN.UTF-8 UTF-8" >>"$root/etc/locale.gen"
in_root locale-gen >/dev/null
in_root useradd --create-home --shell /bin/sh alice
in_root useradd --create-home --shell /bin/sh mallory
uid=$(in_root id -u alice)
runtime=/run/user/$uid
in_root install -d -m 0700 -o alice -g alice "$runtime"
in_root install -d -m 0755 -o alice -g alice /tmp/pick

# The command line, with no display at all.
as_user() {
    local user=$1
    shift
    chroot --userspec="$(in_root id -u "$user"):$(in_root id -g "$user")" "$root" env -i PATH=/usr/bin:/bin \
        HOME="/home/$user" USER="$user" LOGNAME="$user" LANG=C.UTF-8 "$@"
}
help=$(as_user alice qrgen --help) || fail "qrgen --help failed"
[[ $help == 用法：qrgen* ]] || fail "qrgen --help printed: $help"
version=$(dpkg-deb -f "$deb" Version)
[ "$(as_user alice qrgen --version)" = "qrgen ${version%-*}" ] || fail "qrgen --version printed something else"
status=0
said=$(as_user alice XDG_RUNTIME_DIR="$runtime" qrgen 2>&1) || status=$?
[ "$status" = 1 ] && [ "$(echo "$said" | wc -l)" = 1 ] || fail "without a display: status $status, said: $said"
status=0
said=$(as_user alice XDG_RUNTIME_DIR="$runtime" DISPLAY=:1999 qrgen 2>&1) || status=$?
[ "$status" = 1 ] && [ "$(echo "$said" | wc -l)" = 1 ] ||
    fail "with a display that does not answer: status $status, said: $said"
[ -z "$(ls -A "$root$runtime")" ] || fail "a start without a display left $(ls -A "$root$runtime")"
say "--help, --version and a start without a display answer without a window"

# AppStream as a software centre reads it, after a cache refresh.
in_root appstreamcli refresh-cache --force >/dev/null 2>&1 || true
shown=$(in_root env -u LC_ALL LANG=zh_CN.UTF-8 appstreamcli get "$id")
# Its own captions in Chinese too, where AppStream has them (1.0).
[[ $shown == *$'\n'"Name: 二维码生成器"$'\n'* || $shown == *$'\n'"名称: 二维码生成器"$'\n'* ]] ||
    fail "AppStream shows no Chinese name under zh_CN: $shown"
shown=$(in_root env -u LC_ALL LANG=C.UTF-8 appstreamcli get "$id")
[[ $shown == *"Name: QR Code Generator"* ]] || fail "AppStream shows no English name under C: $shown"
say "AppStream shows the Chinese name under zh_CN.UTF-8 and the English one under C"

# A display of a number of its own, and a window manager on it.
chroot "$root" Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset -ac \
    3>"$root/tmp/display" 2>"$root/tmp/xvfb.log" &
disown  # ended with everything else in the root
for _ in $(seq 100); do
    [ -s "$root/tmp/display" ] && break
    sleep 0.1
done
display=:$(cat "$root/tmp/display")
[ "$display" != : ] || fail "Xvfb did not start: $(cat "$root/tmp/xvfb.log")"
chroot "$root" env -i PATH=/usr/bin:/bin HOME=/root DISPLAY="$display" openbox >/dev/null 2>&1 &
disown

as_alice() { as_user alice DISPLAY="$display" "$@"; }
exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/$id.desktop")

# Waits up to $1 seconds until the rest, a command, succeeds.
wait_until() {
    local tenths=$(($1 * 10))
    shift
    for _ in $(seq "$tenths"); do
        "$@" && return 0
        sleep 0.1
    done
    "$@"
}
# The service processes in the root, of either installation, "pid
# program-file" a line; a program file that was replaced or removed shows as
# "... (deleted)".
services() {
    local pid
    for pid in $(in_root_pids); do
        case $(readlink "/proc/$pid/exe" 2>/dev/null) in
        "$root"*/libexec/qrgen/qr-image-service*) echo "$pid $(readlink "/proc/$pid/exe" | sed "s|^$root||")" ;;
        esac
    done
    true
}
# The process id of the one service running the file now at $1.
service_of() { services | awk -v program="$1" '$2 == program && NF == 2 { print $1 }'; }
no_service() { [ -z "$(services)" ]; }
one_current_service() {
    local list
    list=$(services)
    [ -n "$list" ] && [ "$(wc -l <<<"$list")" = 1 ] && [[ $list != *deleted* ]]
}
gone() { ! [ -e "$root$1" ]; }
# Every file below alice's home folder, with its size and time.
home_files() { find "$root/home/alice" -type f -printf '%P %s %T@\n' | sort; }

# The qrgen processes in the root, a process id a line.
windows() {
    local pid
    for pid in $(in_root_pids); do
        case $(readlink "/proc/$pid/exe" 2>/dev/null) in "$root"*/bin/qrgen*) echo "$pid" ;; esac
    done
    true
}
# Opens a window as alice with the settings given (XDG_RUNTIME_DIR=...),
# with the desktop entry's Exec line or else $launch: sets window_pid and
# window.
open_window() {
    local before
    before=$(windows)
    as_alice "$@" sh -c "cd /tmp/pick && exec ${launch:-$exec_line}" >>"$root/tmp/qrgen.log" 2>&1 &
    disown
    window_pid=
    window=
    find_window() {
        [ -n "$window_pid" ] || window_pid=$(comm -13 <(echo "$before") <(windows))
        [ -n "$window_pid" ] || return 1
        window=$(as_alice xdotool search --all --onlyvisible --pid "$window_pid" --name 二维码生成器 2>/dev/null || true)
        window=${window%%$'\n'*}
        [ -n "$window" ]
    }
    wait_until 20 find_window || fail "no window appeared: $(cat "$root/tmp/qrgen.log")"
}
click() { as_alice xdotool windowactivate --sync "$1" mousemove --window "$1" "$2" "$3" click 1; }
# Presses 生成二维码 on the text page (按钮1, centred at 556,180 in the client
# area) and reads the window back from a screenshot.
generate_and_read() {
    click "$1" 556 180
    sleep 2
    read_window "$1"
}
# What zbar reads in a screenshot of window $1.
read_window() {
    as_alice sh -c "xwd -silent -id $1 > /tmp/screen.xwd"
    zbarimg --raw -q --nodbus -Sbinary "$root/tmp/screen.xwd" 2>/dev/null || true
}
# The first visible window titled exactly $1, or nothing.
box_titled() {
    local found
    found=$(as_alice xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true)
    echo "${found%%$'\n'*}"
}
close_window() { as_alice xdotool windowactivate --sync "$1" key --clearmodifiers alt+F4; }
error=
find_error() { error=$(box_titled 错误) && [ -n "$error" ]; }
# Generates in window $1 and fails, saying $2, unless its picture shows the
# default text and no error box came.
generate_shows_picture() {
    local shown
    shown=$(generate_and_read "$1")
    [ "$shown" = "$default_text" ] && [ -z "$(box_titled 错误)" ] || fail "$2 (read: $shown)"
}

# ---- With a runtime folder ----------------------------------------------------
before=$(home_files)
open_window XDG_RUNTIME_DIR="$runtime"
# Woken as the window opens, before any generate.
wait_until 10 one_current_service || fail "no service started with the window: $(services)"
first_service=$(services | cut -d' ' -f1)
# One folder for the package's service, named after its program's path.
folder=$(ls "$root$runtime")
[[ $folder == qrgen-* ]] && [ "$(wc -l <<<"$folder")" = 1 ] || fail "the runtime folder holds $folder"
tag=${folder#qrgen-}
socket=$runtime/$folder/qr-image-service.sock
[ "$(stat -c '%u %a' "$root$socket")" = "$uid 600" ] || fail "the socket is $(stat -c '%u %a' "$root$socket")"
shown=$(generate_and_read "$window")
[ "$shown" = "$default_text" ] || fail "the window shows no QR picture of the text (read: $shown)"
say "as alice with $runtime: the entry's Exec line opened the window, 生成二维码 showed the picture"

for fd in /proc/"$window_pid"/fd/* /proc/"$first_service"/fd/*; do readlink "$fd" 2>/dev/null; done |
    sed -n 's/^socket:\[\([0-9]*\)\]$/\1/p' >"$root/tmp/sockets"
while read -r inode; do
    awk -v inode="$inode" '$10 == inode { print "TCP socket:", $0 }' /proc/net/tcp /proc/net/tcp6
done <"$root/tmp/sockets" >"$root/tmp/tcp.txt"
[ ! -s "$root/tmp/tcp.txt" ] || fail "a TCP socket is open: $(cat "$root/tmp/tcp.txt")"
say "no TCP socket was opened"

# png (单选框2), 选择 (按钮6): the dialog opens in /tmp/pick, Enter takes it;
# 保存 (按钮7), and Enter closes the completion box.
click "$window" 100 276
click "$window" 208 300
dialog=
find_dialog() { dialog=$(box_titled "选择文件夹：") && [ -n "$dialog" ]; }
wait_until 10 find_dialog || fail "the folder dialog did not open"
as_alice xdotool windowactivate --sync "$dialog" key Return
wait_until 5 eval '[ -z "$(box_titled "选择文件夹：")" ]' || fail "the folder dialog did not take the folder"
click "$window" 264 300
notice=
find_notice() { notice=$(box_titled 温馨提示) && [ -n "$notice" ]; }
wait_until 10 find_notice || fail "no completion box after 保存"
as_alice xdotool windowactivate --sync "$notice" key Return
saved=$(ls "$root"/tmp/pick/*二维码文件.png) || fail "nothing was saved in /tmp/pick"
[ "$(zbarimg --raw -q --nodbus -Sbinary "$saved")" = "$default_text" ] || fail "the saved picture does not read in zbar"
# zxing-cpp as well, byte for byte: it reads what zbar does not, and not always the other way round.
hex() { tr -d ' \n' | tr a-f A-F; }
[ "$(ZXingReader "$saved" | sed -n 's/^Bytes: *//p' | hex)" = "$(printf '%s' "$default_text" | od -An -tx1 | hex)" ] ||
  fail "the saved picture does not read in zxing-cpp"
say "a folder pick and a save wrote the picture into the picked folder; it reads in zbar and zxing-cpp"

# An administrator reinstalls the package while the window is open (as an
# unattended upgrade would): the old service ends, and the open window goes
# on with the new one, as does a window opened after.
in_root apt-get install -y -q --reinstall "$package" >/dev/null
wait_until 5 no_service || fail "the old service still runs after the reinstall: $(services)"
old_window=$window
generate_shows_picture "$old_window" "the window opened before the reinstall generates no picture"
one_current_service || fail "the window from before the reinstall is not served by the new file: $(services)"
current_service=$(service_of "$service_program")
[ "$current_service" != "$first_service" ] || fail "the old service serves the window"
open_window XDG_RUNTIME_DIR="$runtime"
new_window=$window
generate_shows_picture "$new_window" "a window opened after the reinstall shows no picture"
[ "$(services | cut -d' ' -f1)" = "$current_service" ] || fail "the windows do not share the new service: $(services)"
say "the reinstall ended the old service; the window from before it and a new one were served by the new one"

# A second installation beside the package, its windows open with the
# package's: each keeps its own service however the generates alternate.
mkdir -p "$root$other_prefix/bin" "$root$other_prefix/libexec"
cp -a "$root/usr/bin/qrgen" "$root$other_prefix/bin/"
cp -a "$root/usr/libexec/qrgen" "$root$other_prefix/libexec/"
launch=$other_prefix/bin/qrgen open_window XDG_RUNTIME_DIR="$runtime"
other_window=$window
for round in 1 2; do
    generate_shows_picture "$other_window" "the window of the second installation shows no picture (round $round)"
    generate_shows_picture "$new_window" "the package's window beside the second installation shows no picture (round $round)"
done
other_service=$(service_of "$other_prefix/libexec/qrgen/qr-image-service")
[ -n "$other_service" ] || fail "the second installation has no service of its own: $(services)"
[ "$(service_of "$service_program")" = "$current_service" ] ||
    fail "the package's service was restarted beside the second installation: $(services)"
[ "$(services | wc -l)" = 2 ] || fail "not one service an installation: $(services)"
say "a second installation kept its own service beside the package's; neither restarted the other"

# The windows die as a crash would end them: the services end soon after,
# and the runtime folder is left as the session made it.
for pid in $(windows); do kill -KILL "$pid"; done
wait_until 20 no_service || fail "a service still runs 20 s after the last window: $(services)"
runtime_empty() { [ -z "$(ls -A "$root$runtime")" ]; }
wait_until 2 runtime_empty || fail "the services left $(ls -AR "$root$runtime")"
[ "$(home_files)" = "$before" ] || fail "files changed in the home folder: $(diff <(echo "$before") <(home_files))"
say "the service ended after the last window and left nothing; nothing was written into the home folder"

# A broken installation: with the installed program $1 moved away (named $2 in
# failures), a window is opened and 生成二维码 pressed; fails unless an error
# box comes within 3 s. The box is closed, the window left open, and the
# program's time to report it left in waited_ms.
generate_without() {
    mv "$root$1" "$root/tmp/moved-away"
    open_window XDG_RUNTIME_DIR="$runtime"
    local clicked
    clicked=$(date +%s%N)
    click "$window" 556 180
    wait_until 5 find_error || fail "a missing $2 gave no error"
    waited_ms=$((($(date +%s%N) - clicked) / 1000000))
    [ "$waited_ms" -lt 3000 ] || fail "the missing $2 was reported after $waited_ms ms"
    as_alice xdotool windowactivate --sync "$error" key Return
}
# Closes the window and puts program $1 back.
close_and_restore() {
    close_window "$window"
    wait_until 10 eval '! kill -0 "$window_pid" 2>/dev/null' || fail "the window did not close"
    mv "$root/tmp/moved-away" "$root$1"
}

generate_without "$service_program" "service program"
close_and_restore "$service_program"
wait_until 2 runtime_empty || fail "the window left $(ls -AR "$root$runtime")"
say "a missing service program was reported after $waited_ms ms, and the closed window left nothing"

# The picture comes, and the box says it could not be checked.
reader_program=/usr/libexec/qrgen/qr-picture-reader
generate_without "$reader_program" "picture reader"
shown=$(read_window "$window")
[ "$shown" = "$default_text" ] || fail "without its reader the window shows no QR picture (read: $shown)"
close_and_restore "$reader_program"
wait_until 20 no_service || fail "a service still runs 20 s after the window closed: $(services)"
say "a missing picture reader was reported after $waited_ms ms; the picture stayed shown"

# ---- Without a runtime folder, another account first in /tmp -----------------
taken=/tmp/qrgen-$uid-$tag
as_user mallory sh -c "mkdir $taken && chmod 0777 $taken"
before=$(home_files)
open_window
wait_until 10 one_current_service || fail "no service started without XDG_RUNTIME_DIR: $(services)"
host=$(hostname)
[ -S "$root/home/alice/.cache/qrgen-$host-$tag/qr-image-service.sock" ] || fail "no socket in alice's cache folder"
shown=$(generate_and_read "$window")
[ "$shown" = "$default_text" ] || fail "without XDG_RUNTIME_DIR the window shows no picture (read: $shown)"
close_window "$window"
wait_until 20 no_service || fail "the service still runs 20 s after the window closed: $(services)"
wait_until 2 gone "/home/alice/.cache/qrgen-$host-$tag" || fail "the service left its folder in alice's cache folder"
[ -z "$(ls -A "$root$taken")" ] || fail "something went into $taken"
[ "$(home_files)" = "$before" ] || fail "files changed in the home folder: $(diff <(echo "$before") <(home_files))"
say "without XDG_RUNTIME_DIR and with $taken taken by another account: the picture came, nothing was left"
