#!/usr/bin/env bash
# Installs the Debian package on a clean Debian root and corrects pictures
# with it there: scripts/package-test.sh [PACKAGE.deb]
#
# debootstrap makes a minimal root of this machine's Debian release from the
# mirror that this machine's apt sources name; apt-get installs the package
# in it with the dependencies it declares (no recommended packages), and the
# installed velk-curves apply, run inside the root, must write the very
# bytes that the package's own build writes. The root is removed at the end.
# Needs root (debootstrap, chroot, mount). Default package: the one
# scripts/package.sh made.
set -euo pipefail
cd "$(dirname "$0")/.."

deb=${1:-$(ls build-package/package/velk-curves_*.deb 2>/dev/null | head -n 1 || true)}
if [[ -z "$deb" || ! -f "$deb" ]]; then
  echo "package-test: no package: run scripts/package.sh first, or name the .deb" >&2
  exit 2
fi
if ((EUID != 0)); then
  echo "package-test: needs root (debootstrap, chroot)" >&2
  exit 2
fi

. /etc/os-release
release=$VERSION_CODENAME
# The mirrors this machine's apt reads the release from, and its updates.
mapfile -t sources < <(apt-cache policy | awk -v r="$release" \
  '$2 ~ /^https?:/ && $5 == "Packages" && $3 ~ "^" r "(-updates|-security)?/main$" {
     split($3, s, "/"); print $2 " " s[1] }' | sort -u)
mirror=$(printf '%s\n' "${sources[@]}" | awk -v r="$release" '$2 == r { print $1; exit }')
if [[ -z "$mirror" ]]; then
  echo "package-test: apt's sources name no mirror of Debian $release" >&2
  exit 1
fi

root=$(mktemp -d /var/tmp/velk-package-test.XXXXXX)
chmod 755 "$root" # apt's download user reads below it
mounted=()
cleanup() {
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" || true; done
  rm -rf --one-file-system "$root"
}
trap cleanup EXIT

echo "package-test: debootstrap $release from $mirror"
if ! debootstrap --variant=minbase "$release" "$root" "$mirror" >"$root.log" 2>&1; then
  tail -n 30 "$root.log"; rm -f "$root.log"
  echo "package-test: debootstrap failed" >&2
  exit 1
fi
rm -f "$root.log"
for s in "${sources[@]}"; do
  echo "deb ${s% *} ${s#* } main"
done >"$root/etc/apt/sources.list"
cp /etc/resolv.conf "$root/etc/resolv.conf"
proxy=
eval "$(apt-config shell proxy Acquire::http::Proxy)"
if [[ -n "$proxy" ]]; then
  echo "Acquire::http::Proxy \"$proxy\";" >"$root/etc/apt/apt.conf.d/01proxy"
fi
mount -t proc proc "$root/proc" && mounted+=("$root/proc")

mkdir -p "$root/tmp/velk"
cp "$deb" "$root/tmp/velk/"
cp tests/data/curves/edited.json tests/data/bmp-suite/good/rgb24.bmp "$root/tmp/velk/"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }

echo "package-test: apt-get install ./$(basename "$deb")"
in_root apt-get update -q >/dev/null
in_root env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -q --no-install-recommends "/tmp/velk/$(basename "$deb")" >"$root/tmp/velk/apt.log" 2>&1 || {
  tail -n 30 "$root/tmp/velk/apt.log"; echo "package-test: the package did not install" >&2; exit 1; }

status=0
check() { # check WHAT COMMAND...: runs COMMAND, says what failed
  local what=$1; shift
  if "$@"; then echo "package-test: ok: $what"; else echo "package-test: FAILED: $what" >&2; status=1; fi
}
check "velk-curves --version" in_root velk-curves --version
for program in velk-curves velk-curves-window; do
  missing=$(in_root ldd /usr/bin/$program | grep 'not found' || true)
  check "every library of /usr/bin/$program is installed${missing:+: $missing}" test -z "$missing"
done
check "the manual page is installed" test -s "$root/usr/share/man/man1/velk-curves.1.gz"

# BMP in, PNG out, and that PNG in, JPEG out: the package's own readers and
# writers of all three, as the build that made the package writes them.
check "apply writes a PNG" in_root velk-curves apply /tmp/velk/edited.json /tmp/velk/rgb24.bmp -o /tmp/velk/out.png
check "apply writes a JPEG" in_root velk-curves apply /tmp/velk/edited.json /tmp/velk/out.png -o /tmp/velk/out.jpg
# TIFF goes through Qt's image plugins, and the window needs a platform
# plugin: no library names either, the package's own dependencies must.
check "apply writes a TIFF" in_root velk-curves apply /tmp/velk/edited.json /tmp/velk/out.png -o /tmp/velk/out.tif
check "Qt's X11 platform plugin is installed" \
  test -n "$(find "$root/usr/lib" -path '*/qt6/plugins/platforms/libqxcb.so' -print -quit)"
window_keeps_running() { # the window, offscreen, still runs after 5 s
  local window=0
  in_root env QT_QPA_PLATFORM=offscreen timeout 5 velk-curves /tmp/velk/rgb24.bmp \
    >"$root/tmp/velk/window.log" 2>&1 || window=$?
  ((window == 124)) || { cat "$root/tmp/velk/window.log"; return 1; }
}
check "the window opens a picture (offscreen)" window_keeps_running

built=build-package/velk-curves
if [[ -x "$built" ]]; then
  work=$(mktemp -d)
  "$built" apply tests/data/curves/edited.json tests/data/bmp-suite/good/rgb24.bmp -o "$work/out.png" 2>/dev/null
  "$built" apply tests/data/curves/edited.json "$work/out.png" -o "$work/out.jpg" 2>/dev/null
  check "the installed PNG has the built program's bytes" cmp "$root/tmp/velk/out.png" "$work/out.png"
  check "the installed JPEG has the built program's bytes" cmp "$root/tmp/velk/out.jpg" "$work/out.jpg"
  rm -rf "$work"
fi

if ((status == 0)); then
  echo "package-test: $(basename "$deb") installs on a clean Debian $release and corrects pictures"
fi
exit $status
