#!/usr/bin/env bash
# Form1 on a real X display: starts its own Xvfb, runs the program and looks at the screen.
# usage: form1.sh QUENLO QUENLO_ADMIN
set -euo pipefail
quenlo=$1
admin=$2
check="$(dirname "$admin")/pictures/quenlo-screen-check"
[ -x "$check" ] || { echo "no screen checker at $check"; exit 1; }

work=$(mktemp -d)
xvfb_pid=""
quenlo_pid=""
made_account=""
cleanup() {
  [ -n "$quenlo_pid" ] && kill "$quenlo_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  # An account this test set for itself goes again; one that was there stays.
  [ -n "$made_account" ] && rm -f "$made_account"
  rm -rf "$work"
}
trap cleanup EXIT

# Without a teacher account the program shows a message box before Form1.
if ! status=$("$admin" account check 2>&1); then
  case $status in
    *"is missing"*)
      made_account=$(sed -n 's/^no teacher account is set (\(.*\) is missing)$/\1/p' <<<"$status")
      [ -n "$made_account" ] || { echo "cannot tell where the account setting goes: $status"; exit 1; }
      head -c 18 /dev/urandom | base64 | "$admin" account set 9001 2>/dev/null
      ;;
    *) echo "$status"; exit 1 ;;
  esac
fi

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
export QT_QPA_PLATFORM=xcb

"$quenlo" >"$work/quenlo.log" 2>&1 &
quenlo_pid=$!

if ! "$check" "$work/form1.png"; then
  shot="${TMPDIR:-/tmp}/form1-display-failed.png"
  cp "$work/form1.png" "$shot" 2>/dev/null && echo "screenshot kept in $shot"
  cat "$work/quenlo.log"
  exit 1
fi
