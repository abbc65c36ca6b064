#!/usr/bin/env bash
# The Win32 window's tests under Wine on a virtual X display (Xvfb): first the face's own test
# program (the progress window, and the main window's handlers with fakes on its seams); then the
# smoke test, which starts pkpm2quelo.exe as a user would, reads its window with the helper
# pkpm2quelo-window-probe.exe (captions, places, sizes, combo items, tab order, focus; a version
# picked, a field cleared, the folder browser, the import refused with a message box, then the
# bundled sample imported; closed) and compares what it read with
# tests/app/win32/main_window_expected.txt. The picture of the window is left in
# <windows build>/win32-window.png (the README's picture comes from it).
#
#   scripts/win32-window-smoke.sh [windows build folder]     (default: build-win)
#
# The window runs in a Wine prefix of its own, <windows build>/wine-window-prefix, made once: its
# drive C holds the user-file folders of both Quelo versions (so that the save-path list is filled
# as on a working machine), its programs run in one Wine desktop window (so that Wine draws the
# frames and title bars as Windows does), and its font links send the fonts the window and the
# message boxes ask for to the Debian CJK font (fonts-wqy-microhei, which
# scripts/setup-windows-deps.sh installs): Wine has no Chinese font of its own.
set -euo pipefail
cd "$(dirname "$0")/.."

win_build_dir="${1:-${P2Q_WIN_BUILD_DIR:-build-win}}"
root=$PWD
program="$root/$win_build_dir/bin/pkpm2quelo.exe"
probe="$root/$win_build_dir/tests/app/win32/pkpm2quelo-window-probe.exe"
face_test="$root/$win_build_dir/tests/app/win32/p2q_win32_face_test.exe"
expected="$root/tests/app/win32/main_window_expected.txt"
actual="$root/$win_build_dir/win32-window.txt"
bitmap="$root/$win_build_dir/win32-window.bmp"
picture="$root/$win_build_dir/win32-window.png"

for file in "$program" "$probe" "$face_test"; do
  [ -f "$file" ] || { echo "missing $file: build it first (cmake --build $win_build_dir)" >&2; exit 1; }
done
for tool in xvfb-run xauth; do
  command -v $tool >/dev/null || { echo "$tool is needed (Debian packages xvfb, xauth: bash scripts/setup-windows-deps.sh)" >&2; exit 1; }
done

export WINEPREFIX="$root/$win_build_dir/wine-window-prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
# Windows paths of the Linux files: Wine's drive Z: is "/".
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

"$wineserver" -k >/dev/null 2>&1 || true
"$wineserver" -w
trap '"$wineserver" -k >/dev/null 2>&1 || true' EXIT

if [ ! -f "$WINEPREFIX/.p2q-window-prefix" ]; then
  echo "==> Making the window's Wine prefix $WINEPREFIX"
  rm -rf "$WINEPREFIX"
  "$wine" wineboot --init >/dev/null 2>&1
  "$wineserver" -w
  "$wineserver" -p
  reg() { "$wine" reg add "$@" /f >/dev/null 2>&1; }
  cjk="WenQuanYi Micro Hei"
  for face in "Tahoma" "MS Shell Dlg" "MS Shell Dlg 2" "Microsoft Sans Serif"; do
    reg 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v "$face" /t REG_MULTI_SZ /d "wqy-microhei.ttc,$cjk"
  done
  for face in "Microsoft YaHei" "SimSun" "NSimSun"; do
    reg 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' /v "$face" /t REG_SZ /d "$cjk"
  done
  reg 'HKCU\Software\Wine\Explorer' /v Desktop /t REG_SZ /d Default
  reg 'HKCU\Software\Wine\Explorer\Desktops' /v Default /t REG_SZ /d 1280x800
  # The frames' buttons are drawn with Wine's Marlett (Debian's fonts-wine), which this Wine does
  # not find where Debian puts it.
  if [ -f /usr/share/wine/fonts/marlett.ttf ]; then
    mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
    cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
  fi
  mkdir -p "$WINEPREFIX/drive_c/quelosoft/清单2012/用户文件" "$WINEPREFIX/drive_c/quelosoft/清单V15/用户文件"
  "$wineserver" -k >/dev/null 2>&1 || true
  "$wineserver" -w
  touch "$WINEPREFIX/.p2q-window-prefix"
fi

# The window imports a copy of the bundled sample as project SMOKE1 into the save path of 建筑2013.
sample="$root/$win_build_dir/sample/办公楼.tdb"
[ -f "$sample" ] || { echo "missing $sample: build the sample first (cmake --build $win_build_dir)" >&2; exit 1; }
work="$WINEPREFIX/drive_c/p2q-smoke"

# The window runs from a copy of the program and its rule libraries in the prefix, as installed
# there: an import codes the library's mixes, and the build's own libraries stay as built.
run_probe() {
  rm -rf "$work" "$WINEPREFIX/drive_c/quelosoft/清单V15/用户文件/SMOKE1" "$actual" "$bitmap" "$picture"
  mkdir -p "$work/pkpm2quelo"
  cp "$sample" "$work/办公楼.tdb"
  cp "$program" "$work/pkpm2quelo/"
  cp -r "$root/$win_build_dir/bin/定额_建筑2013" "$root/$win_build_dir/bin/定额_建筑2005" "$work/pkpm2quelo/"
  xvfb-run --auto-servernum --server-args="-screen 0 1280x800x24" \
    "$wine" "$probe" 'C:\p2q-smoke\pkpm2quelo\pkpm2quelo.exe' "$(windows_path "$expected")" \
    "$(windows_path "$actual")" "$(windows_path "$bitmap")" 'C:\p2q-smoke\办公楼.tdb'
}

# Wine's shell sets up the prefix's user folders when its folder browser first opens there, and that
# first time it does not select the folder it was asked to: a fresh prefix has the window run once
# before the run that counts.
if [ ! -f "$WINEPREFIX/.p2q-window-warm" ]; then
  echo "==> First run of the window in its prefix (Wine sets up its shell folders)"
  run_probe >/dev/null 2>&1 || true
  touch "$WINEPREFIX/.p2q-window-warm"
fi

echo "==> The Win32 face's own tests under Xvfb (progress window, main window handlers with fakes)"
xvfb-run --auto-servernum --server-args="-screen 0 1280x800x24" "$wine" "$face_test" --gtest_brief=1 ||
  { echo "==> The Win32 face's tests failed" >&2; exit 1; }

echo "==> Win32 window smoke test under Xvfb"
status=0
run_probe || status=$?
if [ -f "$bitmap" ] && command -v bmptopnm >/dev/null 2>&1 && command -v pnmtopng >/dev/null 2>&1; then
  bmptopnm "$bitmap" 2>/dev/null | pnmtopng -compression 9 >"$picture" 2>/dev/null && rm -f "$bitmap" &&
    echo "==> Picture of the window: $picture"
fi
if [ "$status" -ne 0 ]; then
  echo "==> The Win32 window differs from what is expected (status $status); what it showed: $actual" >&2
  exit 1
fi
echo "==> The Win32 window shows what is expected"
