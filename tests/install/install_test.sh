#!/usr/bin/env bash
# Installs the build with cmake --install into a temporary prefix and runs the
# installed program from there alone, with no display and an empty home:
#   install_test.sh BUILD_DIR VERSION BUILT_PROGRAM TESTDATA_DIR
# The installed program prints its version, corrects a picture to the very
# bytes the built program writes, and opens its window.
set -euo pipefail
build=$1 version=$2 built=$3 data=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || {
  cat "$work/install.log"; exit 1; }

status=0
for file in bin/velk-curves bin/velk-curves-window share/applications/velk-curves.desktop \
            share/icons/hicolor/scalable/apps/velk-curves.svg \
            share/metainfo/org.velk.curves.metainfo.xml share/man/man1/velk-curves.1.gz \
            share/man/man1/velk-curves-window.1.gz \
            share/doc/velk-curves/copyright share/doc/velk-curves/changelog.gz; do
  [[ -f "$prefix/$file" ]] || { echo "not installed: $file"; status=1; }
done
[[ -x "$prefix/bin/velk-curves" ]] || { echo "bin/velk-curves is not executable"; exit 1; }

# No display, no settings, nothing of the build tree on any search path; only
# a sanitizer build's own options pass.
sanitizer_options=()
for name in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS TSAN_OPTIONS; do
  if [[ -n "${!name:-}" ]]; then sanitizer_options+=("$name=${!name}"); fi
done
run() { env -i PATH=/usr/bin:/bin HOME="$work/home" "${sanitizer_options[@]}" "$@"; }
mkdir -p "$work/home"

printed=$(run "$prefix/bin/velk-curves" --version)
if [[ "$printed" != "velk-curves $version" ]]; then
  echo "--version printed \"$printed\", not \"velk-curves $version\""; status=1
fi
run "$prefix/bin/velk-curves" --help | grep -q '^Usage: velk-curves' ||
  { echo "--help printed no usage"; status=1; }

curves=$data/curves/edited.json picture=$data/bmp-suite/good/rgb24.bmp
run "$prefix/bin/velk-curves" apply "$curves" "$picture" -o "$work/installed.png" ||
  { echo "the installed apply failed"; exit 1; }
run "$built" apply "$curves" "$picture" -o "$work/built.png" >/dev/null 2>&1
cmp "$work/installed.png" "$work/built.png" ||
  { echo "the installed program wrote other bytes than the built one"; status=1; }

# The window starts from the installed files too (on the offscreen platform:
# there is no display here) and is still running when stopped.
window=0
run QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work" timeout 5 "$prefix/bin/velk-curves" "$picture" \
  >"$work/window.log" 2>&1 || window=$?
if ((window != 124)); then
  echo "the installed window did not keep running (status $window):"; cat "$work/window.log"; status=1
fi

# The program must not reach back into the build tree for anything.
for program in velk-curves velk-curves-window; do
  if readelf -d "$prefix/bin/$program" | grep -E 'RPATH|RUNPATH'; then
    echo "the installed $program keeps a library search path"; status=1
  fi
done
((status == 0)) && echo "installed into $prefix and ran from there"
exit $status
