#!/usr/bin/env bash
# Installs, with apt-get, every Debian package that the build, the tests, the
# sanitizer and valgrind runs, the fuzzer, the benchmarks and the Debian
# package need. Packages that are installed already are skipped; nothing
# else is changed.
set -euo pipefail

PACKAGES=(
  g++ cmake ninja-build pkg-config          # compiler and build
  qt6-base-dev libgl-dev                    # Qt 6 Widgets and Qt Test (Qt6Gui's CMake
                                            # package looks for OpenGL)
  fonts-dejavu-core                         # text on the offscreen platform
  libgtest-dev                              # unit tests
  libbenchmark-dev                          # benchmarks
  clang libclang-rt-14-dev                  # libFuzzer and its sanitizers
  valgrind                                  # memcheck of the picture reader
  python3                                   # the benchmark table
  libtbb-dev                                # the worker pool
  libturbojpeg0-dev libpng-dev              # JPEG and PNG through their own libraries
  libtiff-dev                               # libtiff's messages into ours while Qt reads TIFF
  libexiv2-dev zlib1g-dev                   # EXIF, XMP, IPTC and ICC profiles kept on save
  liblcms2-dev                              # the viewer in the screen's colours
  libxcb1-dev                               # ... and the screen's profile on X11
  xvfb                                      # its test, on an X server of its own
  qt6-image-formats-plugins                 # TIFF and WebP through Qt
  libvips-tools libopencv-core-dev          # benchmark-only comparisons
  libopencv-imgproc-dev libopencv-imgcodecs-dev
  desktop-file-utils appstream man-db       # validators of the installed files
  groff-base
  dpkg-dev file lintian                     # the Debian package: dpkg-shlibdeps, checks
  debootstrap                               # a clean Debian root to install it in
)

missing=()
for package in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

if ((${#missing[@]} == 0)); then
  echo "setup: all ${#PACKAGES[@]} packages are installed"
  exit 0
fi

echo "setup: installing ${missing[*]}"
SUDO=()
if ((EUID != 0)); then
  if command -v sudo >/dev/null; then
    SUDO=(sudo)
  else
    echo "setup: these packages are missing and this user cannot install them: ${missing[*]}" >&2
    echo "setup: run this script as root, or install them with apt-get" >&2
    exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive
if ! "${SUDO[@]}" apt-get update -q; then
  echo "setup: apt-get update failed; check the network and the package sources" >&2
  exit 1
fi
if ! "${SUDO[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"; then
  echo "setup: apt-get could not install: ${missing[*]}" >&2
  exit 1
fi
echo "setup: done"
