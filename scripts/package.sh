#!/usr/bin/env bash
# Builds the Debian package velk-curves_VERSION_ARCH.deb into
# build-package/package/ with CPack, and checks it with lintian (any error
# fails). The build has Debian's hardening flags (dpkg-buildflags); CPack
# strips the binaries, and dpkg-shlibdeps reads their library dependencies.
#   scripts/package.sh    then: apt-get install ./build-package/package/velk-curves_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
rm -rf build-package/package
# Only what is installed is built: no tests, no benchmarks.
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELK_BUILD_BENCHMARKS=OFF \
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags"
cmake --build build-package --parallel --target velk_installed
(cd build-package && cpack -G DEB)

packages=(build-package/package/velk-curves_*.deb)
if ((${#packages[@]} != 1)) || [[ ! -f "${packages[0]}" ]]; then
  echo "package: CPack made no single velk-curves_*.deb in build-package/package/" >&2
  exit 1
fi
deb=${packages[0]}
echo "package: lintian $deb"
if ! lintian --fail-on error --info "$deb"; then
  echo "package: lintian reports errors in $deb" >&2
  exit 1
fi
echo "package: $deb"
