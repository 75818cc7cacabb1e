#!/usr/bin/env bash
# Builds the Debian package of both programs and their command-line tools:
#   scripts/package.sh        ->  build-pkg/lumikarten_<version>_<arch>.deb
# Installs what is missing first (scripts/install-deps.sh). The build folder
# (LK_PACKAGE_DIR, default build-pkg) builds only what the package holds: no
# tests, no benchmarks, with Debian's hardening flags (dpkg-buildflags: fortify,
# stack protector, relro, bindnow) in place of the normal build's. Install the
# package with
#   sudo apt install ./build-pkg/lumikarten_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${LK_PACKAGE_DIR:-build-pkg}

scripts/install-deps.sh
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLK_WITH_QT=ON \
    -DLK_WITH_TESTS=OFF -DLK_WITH_BENCHMARKS=OFF -DLK_FUZZ=OFF -DLK_SANITIZE=OFF "${launcher[@]}" \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$dir" -j"$(nproc)"
rm -f "$dir"/lumikarten_*.deb
(cd "$dir" && cpack -G DEB)

deb=$(ls "$dir"/lumikarten_*.deb)
echo
dpkg-deb --field "$deb"
echo "$deb: $(du -h "$deb" | cut -f1)"
if command -v lintian >/dev/null; then
    echo "lintian (Debian's package checker):"
    lintian --fail-on error,warning --display-info "$deb"
fi
