#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR and checks what landed the way
# the desktop and its tools read it: the entry, the AppStream metadata, the
# icon sizes and the manual pages.
# Usage: tst_install.sh BUILD_DIR APP_ID ICON_SIZE...
set -euo pipefail
build=$1
id=$2
shift 2
icon_sizes=("$@")
[ ${#icon_sizes[@]} -gt 0 ] || { echo "tst_install.sh: no icon sizes given" >&2; exit 2; }
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# A validator passes only when it has nothing at all to say.
silent() { local said; said=$("$@" 2>&1) || fail "$* failed: $said"; [ -z "$said" ] || fail "$*: $said"; }

DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null
usr=$root/usr
for program in bin/qrgen libexec/qrgen/qr-image-service libexec/qrgen/qr-picture-reader; do
    [ -x "$usr/$program" ] || fail "$program is not installed"
done

entry=$usr/share/applications/$id.desktop
silent desktop-file-validate "$entry"
grep -qx "Exec=qrgen" "$entry" || fail "the entry does not start bin/qrgen"
grep -qx "Icon=$id" "$entry" || fail "the entry's icon is not $id"
metainfo=$usr/share/metainfo/$id.metainfo.xml
appstreamcli validate --pedantic --no-net "$metainfo" >/dev/null ||
    fail "$(appstreamcli validate --pedantic --no-net "$metainfo")"
# A zh_CN locale finds "zh" in every AppStream: 0.16 (Debian 12) would miss
# "zh-CN", 1.0 (Debian 13) "zh_CN".
grep -q '<name xml:lang="zh">' "$metainfo" || fail "the metainfo has no Chinese name tagged zh"
! grep -n 'xml:lang="[a-z]*[-_]' "$metainfo" || fail "the metainfo tags a language with a region, which one AppStream misses"

icons=$usr/share/icons/hicolor
for size in "${icon_sizes[@]}"; do
    png=$icons/${size}x${size}/apps/$id.png
    [[ $(file -b "$png") == "PNG image data, $size x $size,"* ]] || fail "$png: $(file -b "$png")"
done
rsvg-convert --width=16 --height=16 "$icons/scalable/apps/$id.svg" >/dev/null || fail "the SVG icon does not render"

for page in man1/qrgen.1.gz man8/qr-image-service.8.gz; do
    silent bash -c 'zcat "$1" | LC_ALL=C.UTF-8 groff -man -K utf8 -z -ww -Tutf8' page "$usr/share/man/$page"
done
[ -s "$usr/share/doc/qrgen/copyright" ] || fail "no copyright file"
echo "installed and valid: $(find "$root" -type f | wc -l) files"
