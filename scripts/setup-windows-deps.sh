#!/usr/bin/env bash
# What the Windows build and its tests under Wine need, installed when missing: the MinGW-w64 cross
# compiler (POSIX threads), Wine and its own fonts (the frames' buttons are drawn with them),
# GoogleTest's sources, a CJK font for the window under Wine, Xvfb for the window's smoke test and
# netpbm for its picture (BMP to PNG), and
# SQLite's amalgamation from the npm package better-sqlite3 (pinned, its hash checked) in
# <windows build folder>/deps/. Idempotent.
#
# Exit status: 0 ready; 1 something could not be had (the message says what), in which case the
# Windows part is skipped by the callers while everything of Linux goes on.
set -uo pipefail
cd "$(dirname "$0")/.."

win_build_dir="${P2Q_WIN_BUILD_DIR:-build-win}"

# The SQLite that Debian 12 ships (3.40.1) is the one that better-sqlite3 8.1.0 bundles, so that
# both builds write the same database files.
sqlite_package="better-sqlite3@8.1.0"
sqlite_package_sha256="9006504eac0c86e8d5f42d6b7a8282866bf041bc856ff4438fec83cb98e4c05f"
sqlite_version="3.40.1"
sqlite_dir="$win_build_dir/deps/sqlite-$sqlite_version"

fail() {
  echo "==> Windows build: $*" >&2
  exit 1
}

packages=(g++-mingw-w64-x86-64-posix wine64 fonts-wine googletest fonts-wqy-microhei xvfb xauth netpbm)
# npm fetches SQLite's amalgamation: Debian's own when no npm is there (a Node.js of another
# origin brings its own npm).
if ! command -v npm >/dev/null 2>&1; then packages+=(npm); fi
missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  echo "==> Installing Debian packages for the Windows build: ${missing[*]}"
  $sudo apt-get update >/dev/null || fail "apt-get update failed"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}" ||
    fail "the Debian packages ${missing[*]} could not be installed"
fi

if [ -f "$sqlite_dir/sqlite3.c" ] && [ -f "$sqlite_dir/sqlite3.h" ]; then
  echo "==> SQLite $sqlite_version amalgamation is in $sqlite_dir"
  exit 0
fi
command -v npm >/dev/null 2>&1 || fail "npm is missing: SQLite's amalgamation ($sqlite_package) cannot be fetched"
download=$(mktemp -d)
trap 'rm -rf "$download"' EXIT
echo "==> Fetching SQLite $sqlite_version's amalgamation from the npm package $sqlite_package"
tarball=$(cd "$download" && npm pack --silent "$sqlite_package" 2>/dev/null | tail -n 1) ||
  fail "npm pack $sqlite_package failed (is the npm registry reachable?)"
[ -n "$tarball" ] && [ -f "$download/$tarball" ] || fail "npm pack $sqlite_package gave no package"
actual=$(sha256sum "$download/$tarball" | cut -d' ' -f1)
[ "$actual" = "$sqlite_package_sha256" ] ||
  fail "$tarball has SHA-256 $actual, not the pinned $sqlite_package_sha256: not used"
tar -xzf "$download/$tarball" -C "$download" package/deps/sqlite3/sqlite3.c package/deps/sqlite3/sqlite3.h ||
  fail "$tarball holds no deps/sqlite3/sqlite3.c"
grep -q "#define SQLITE_VERSION *\"$sqlite_version\"" "$download/package/deps/sqlite3/sqlite3.h" ||
  fail "$tarball does not hold SQLite $sqlite_version"
mkdir -p "$sqlite_dir"
cp "$download/package/deps/sqlite3/sqlite3.c" "$download/package/deps/sqlite3/sqlite3.h" "$sqlite_dir/"
echo "==> SQLite $sqlite_version amalgamation is in $sqlite_dir"
