#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# Idempotent: packages already installed are skipped, and `apt-get update` runs
# only when something is missing. Run as root (CI and the developer machines are).
#
#   scripts/install-deps.sh              what the build, the tests and the benchmarks need
#   scripts/install-deps.sh --fixtures   that, and the programs that remake test fixtures
#                                        kept in the repository (never needed by make test)
set -euo pipefail

fixtures=OFF
for arg in "$@"; do
  case "$arg" in
    --fixtures) fixtures=ON ;;
    *) echo "install-deps: unknown option $arg" >&2; exit 2 ;;
  esac
done

packages=(
  g++ cmake ninja-build ccache make lld
  qt6-base-dev
  libsqlite3-dev sqlite3
  libjpeg62-turbo-dev
  libzip-dev
  # Deflates the files the zip component's writer reads whole (about twice zlib's speed).
  libdeflate-dev
  zlib1g-dev
  libgtest-dev libgmock-dev
  libbenchmark-dev
  liblz4-dev
  adwaita-icon-theme
  xvfb
  # The X protocol library: the frame hints (which buttons) the windows give the window manager.
  libxcb1-dev
  # A window manager for the tests that run the program under a real X server (Xvfb): where a
  # window the manager frames comes back after a restart (xprop tells when the manager runs).
  openbox x11-utils
  fonts-dejavu-core
  fonts-liberation2
  poppler-utils
  # Independent barcode readers: the barcode tests decode what they draw (zbarimg; and
  # zxing-cpp through the system's python3, which also reads Code 128's FNC4 letters).
  zbar-tools python3-zxing-cpp
  # Independent metafile player: the picture tests compare what they draw with wmf2gd's.
  libwmf-bin
  # Independent enhanced metafile player: the picture tests compare what they draw with
  # emf2svg-conv's SVG of the same file, made into pixels by rsvg-convert.
  emf2svg librsvg2-bin
  # Test oracles and benchmark baseline of the zip component (Info-ZIP's zip, unzip and zipinfo).
  zip unzip
  # The zip benchmark counts both sides' system calls (strace -c).
  strace
  # Writes the "PKBACK# nnn" labels of a set spanned onto removable disks (fatlabel).
  dosfstools
  # Test oracle of the launchers the shortcut wizard writes (desktop-file-validate).
  desktop-file-utils
  libcups2-dev cups cups-client cups-bsd printer-driver-cups-pdf
  fpc
  # The tests skip the disk syncs (the test environment preloads it); the programs never do.
  eatmydata
  fortunes fortunes-min
  man-db manpages
  treeline
  # The KReport side of the list report benchmark (a separate Qt 5 program, never linked in).
  qtbase5-dev libkreport3-dev
  # An embedded SQL engine of the InterBase family: the data tests run the general-dialect
  # SQL text on it (isql-fb on a database file in the test's folder, no server).
  firebird3.0-server-core firebird3.0-utils
  # The script benchmark's other sides: Lua 5.4 embedded and Qt's JavaScript engine (never
  # linked into the programs).
  liblua5.4-dev qt6-declarative-dev
  # KReport's barcode element, the baseline of the barcode label benchmark.
  libkreport3-plugin-barcode
  # Report data from database servers: Qt's SQL drivers for PostgreSQL and for Firebird and
  # InterBase; PostgreSQL itself for the tests, which make a cluster of their own.
  libqt6sql6-psql libqt6sql6-ibase postgresql
  # The sheet geometry of label stocks, read by data/labels/generate_label_stocks.py (run by hand).
  glabels-data
)
# clang 14: the syntax check of every product source (make syntax-check, run by CI) and, with
# its runtime, the libFuzzer targets (-DDOSSARA_FUZZ=ON).
packages+=(clang-14)
if [ "${DOSSARA_FUZZ:-OFF}" = "ON" ]; then
  packages+=(clang libclang-rt-14-dev)
fi
# Only to remake fixtures (--fixtures): a word processor and a document converter write the
# rich text documents under platform/richtext/tests/data/written/ from sources kept beside
# them (make_written_fixtures.sh). The tests read the committed files and never run these.
if [ "$fixtures" = "ON" ]; then
  packages+=(libreoffice-writer-nogui pandoc)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
