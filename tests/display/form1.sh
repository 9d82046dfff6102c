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
