#!/usr/bin/env bash
# Quick start: ./run.sh demo | ./run.sh test | ./run.sh build | ./run.sh package
# Installs the Debian packages that are missing, configures, builds, then acts.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$here"

# What building needs (every command), and what the tests and the package need besides.
build_packages=(g++ cmake ninja-build pkg-config libsqlite3-dev libpq-dev libboost-dev libcli11-dev
                libfmt-dev qt6-base-dev qt6-charts-dev qt6-svg-dev libqt6opengl6-dev libgl-dev
                libxlsxwriter-dev zlib1g-dev  # libxlsxwriter links zlib
                nlohmann-json3-dev libssl-dev  # the --report summary and its SHA-256
                libinih-dev  # parameters files
                qt6-translations-l10n)  # Qt's own texts of the window in Spanish
test_packages=(sqlite3 postgresql-15 libgtest-dev libgmock-dev clang clang-format
               libreoffice-calc-nogui python3-openpyxl  # these two read workbooks back
               python3-numpy  # the pay-policy line computed apart
               xvfb openbox xdotool x11-utils  # the window's tests on a real X server
               python3-jsonschema)  # the --report summary checked against its schema
package_packages=(dpkg-dev file)  # dpkg-shlibdeps computes Depends; CPack needs file

die() { printf 'run.sh: %s\n' "$*" >&2; exit 1; }

ensure_packages() { # ensure_packages PACKAGE...
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "run.sh: installing missing Debian packages: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null 2>&1 || die "missing packages (${missing[*]}) and no root rights to install them; install them with apt-get as root"
    sudo=(sudo)
  fi
  command -v apt-get >/dev/null 2>&1 || die "missing packages (${missing[*]}) and no apt-get on this machine (Debian 12 expected)"
  if ! { "${sudo[@]}" apt-get update -qq &&
         DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null; }; then
    die "apt-get could not install: ${missing[*]} (is the package archive reachable?)"
  fi
  # ccache speeds up rebuilds; it is optional.
  command -v ccache >/dev/null 2>&1 || DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq ccache >/dev/null 2>&1 || true
}

# Every C++ source as .clang-format says; a difference fails the test run.
check_format() {
  local files
  mapfile -t files < <(find app bench curve dialog fuzz generate suite tests -path '*/build' -prune -o \
    \( -name '*.cpp' -o -name '*.h' \) -print)
  clang-format --dry-run --Werror "${files[@]}" || die "clang-format differs in the files above: run clang-format -i on them"
}

# DORKA_JOBS caps the parallel jobs (builds side by side on one machine).
jobs() { echo "${DORKA_JOBS:-$(nproc 2>/dev/null || echo 2)}"; }

build() { # build DIR [cmake options...]
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$(jobs)"
}

case "${1:-}" in
  demo)
    ensure_packages "${build_packages[@]}"
    build build/release -DCMAKE_BUILD_TYPE=Release -DDORKA_TESTS=OFF
    mkdir -p demo
    cd demo && "$here/build/release/app/dorka" demo
    ;;
  build)
    ensure_packages "${build_packages[@]}"
    build build/release -DCMAKE_BUILD_TYPE=Release -DDORKA_TESTS=OFF
    ;;
  package)
    ensure_packages "${build_packages[@]}" "${package_packages[@]}"
    # Its own build folder: the package installs under /usr, a local install under /usr/local.
    # Debian's hardening flags, all of them, as its own packages are built (dpkg-buildflags).
    export DEB_BUILD_MAINT_OPTIONS=hardening=+all
    build build/package -DCMAKE_BUILD_TYPE=Release -DDORKA_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr \
      -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
      -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
      -DCMAKE_SHARED_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
    rm -f build/package/*.deb
    (cd build/package && cpack -G DEB)
    scripts/finish-debs.sh build/package
    # Debian's package checker: no error and no warning (scripts/lint-packages.sh).
    ensure_packages lintian
    scripts/lint-packages.sh build/package build/package/lintian.txt
    ;;
  test)
    ensure_packages "${build_packages[@]}" "${test_packages[@]}"
    check_format
    # Debug: with optimisation, GCC 12's UBSan reports a null "this" for thread_local buffers.
    build build/test -DCMAKE_BUILD_TYPE=Debug -DDORKA_SANITIZE=ON -DDORKA_TESTS=ON -DDORKA_WERROR=ON
    # The program also built by clang, warnings as errors: what one compiler lets pass, the
    # other often does not. Without sanitizers, it is the build the memory-limit tests run, the
    # charts included.
    build build/clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug -DDORKA_QT=ON \
      -DDORKA_TESTS=OFF -DDORKA_WERROR=ON
    # A throw-away PostgreSQL cluster for the engine tests, stopped however the tests end.
    pgdir=$(mktemp -d /tmp/dorka-pg.XXXXXX)
    trap '"$here/scripts/pg-cluster.sh" stop "$pgdir" || true; rm -rf "$pgdir"' EXIT
    DORKA_TEST_PG=$("$here/scripts/pg-cluster.sh" start "$pgdir")
    export DORKA_TEST_PG
    export QT_QPA_PLATFORM=offscreen
    # The tests that limit a run's memory use the clang build: the sanitizers reserve more.
    export DORKA_PLAIN_DORKA="$here/build/clang/app/dorka"
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    ctest --test-dir build/test --output-on-failure -j "$(jobs)"
    ;;
  *)
    echo "usage: ./run.sh demo | test | build | package" >&2
    echo "  demo     build, then write the salary-curve file of a demo database into ./demo" >&2
    echo "  test     build with sanitizers and run every test (starts its own PostgreSQL)" >&2
    echo "  build    build the release in build/release" >&2
    echo "  package  build the Debian package build/package/dorka_VERSION_ARCH.deb" >&2
    exit 2
    ;;
esac
