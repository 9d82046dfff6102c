#!/usr/bin/env bash
# Form1 on a real X display: starts its own Xvfb, runs the program and looks at the screen.
set -euo pipefail
source "$(dirname "$0")/session.bash"
check="$tools/quenlo-screen-check"
[ -x "$check" ] || { echo "no screen checker at $check"; exit 1; }

# Without a teacher account the program shows a message box before Form1.
set_account
start_quenlo

if ! "$check" "$work/form1.png"; then
  shot="${TMPDIR:-/tmp}/form1-display-failed.png"
  cp "$work/form1.png" "$shot" 2>/dev/null && echo "screenshot kept in $shot"
  cat "$work/quenlo.log"
  exit 1
fi

# The toolkit's Chinese texts are loaded whatever the locale, so that the message boxes' buttons
# read 确定 and 取消 (tests/test_language.cpp checks the buttons with the same loader). Qt maps
# the translation file that it loads.
grep -q '/qtbase_zh_CN\.qm$' "/proc/$quenlo_pid/maps" \
  || { echo "FAIL  the program has not loaded Qt's Chinese texts (qtbase_zh_CN.qm)"; exit 1; }
echo "ok    the program has loaded Qt's Chinese texts"
