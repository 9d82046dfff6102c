#!/usr/bin/env bash
# A database that cannot be opened, on a real X display: the program shows the data control's
# own message, then the window it was asked for with empty boxes, and keeps running.
# Missing, garbage and locked files, reached by 学生查询 and by a teacher's sign-in.
set -euo pipefail
source "$(dirname "$0")/session.bash"

db=$data/test2.mdb
failures=0
fail() {
  echo "FAIL  $*"
  keep_shot "data-failure-$case_name"
  failures=$((failures + 1))
}

# The eight boxes of the query window and of the console (left, top in twips; all 1695 x 495).
form3_boxes=("840 840" "840 1320" "840 1800" "840 2280" "3240 840" "3240 1320" "3240 1800" "3240 2280")
form2_boxes=("480 960" "480 1440" "480 1920" "480 2400" "2880 960" "2880 1440" "2880 1920" "2880 2400")

# Prints how many of the window's eight boxes show text.
boxes_with_text() {
  local id=$1 tw=$2
  shift 2
  local image="$work/boxes.png" n=0 b
  shot "$image"
  win_tw=$tw
  for b in "$@"; do
    # shellcheck disable=SC2086
    box_is_empty "$image" "$id" $b 1695 495 || n=$((n + 1))
  done
  echo "$n"
}

# Puts the database into the state named, while no program runs.
lock_pid=""
prepare() {
  rm -f "$db" "$db-wal" "$db-shm"
  case $1 in
    good) "$admin" database create --demo >/dev/null ;;
    missing) ;;
    garbage) head -c 8192 /dev/urandom >"$db" ;;
    locked)
      "$admin" database create --demo >/dev/null
      mkfifo "$work/lock.sql"
      sqlite3 "$db" <"$work/lock.sql" >"$work/lock.log" 2>&1 &
      lock_pid=$!
      started+=("$lock_pid")
      exec 7>"$work/lock.sql"
      echo "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; SELECT count(*) FROM Test1;" >&7
      for _ in $(seq 50); do
        sqlite3 "$db" "SELECT count(*) FROM Test1" >/dev/null 2>&1 || break
        sleep 0.1
      done
      if sqlite3 "$db" "SELECT count(*) FROM Test1" >/dev/null 2>&1; then
        echo "the sqlite3 shell did not lock $db"
        exit 1
      fi
      ;;
  esac
}
release() {
  if [ -n "$lock_pid" ]; then
    exec 7>&-
    kill "$lock_pid" 2>/dev/null || true
    wait "$lock_pid" 2>/dev/null || true
    rm -f "$work/lock.sql"
    lock_pid=""
  fi
}

# Form1 on the screen, or the case fails.
open_form1() {
  start_quenlo
  form1=$(window_titled Form1 20)
  [ -n "$form1" ] || { fail "Form1 did not show ($(quenlo_status))"; return 1; }
  win_tw=5430
}

# The data control's message, closed by $1 (Return, or its frame's close button); then the
# window titled $2 ($3 twips wide) with its boxes (the rest of the arguments) empty, and the
# program still running. Closing that window, its last one, then ends the program.
expect_message_then_window() {
  local closing=$1 title=$2 tw=$3 box
  shift 3
  box=$(window_titled 学生成绩管理 15)
  if [ -z "$box" ]; then
    fail "no message box from the data control ($(quenlo_status))"
    return
  fi
  close_box "$box" "$closing"
  local win
  win=$(window_titled "$title" 10)
  if [ -z "$win" ]; then
    fail "$title is not shown after the message ($(quenlo_status))"
    return
  fi
  sleep 1
  quenlo_alive || { fail "the program ended after $title showed ($(quenlo_status))"; return; }
  [ -z "$(xdotool search --onlyvisible --name '^学生成绩管理$' 2>/dev/null || true)" ] \
    || { fail "the message box is still open"; return; }
  local n
  n=$(boxes_with_text "$win" "$tw" "$@")
  if [ "$n" -ne 0 ]; then
    fail "$n of the eight boxes of $title show text"
    return
  fi
  frame_close "$win"
  expect_end "closing $title, the last window shown,"
}

close_box() {
  if [ "$2" = frame ]; then frame_close "$1"; else key_in "$1" "$2"; fi
}

# The program ends with status 0 within a few seconds.
expect_end() {
  for _ in $(seq 25); do quenlo_alive || break; sleep 0.2; done
  local status
  status=$(quenlo_status)
  [ "$status" = "the program has ended with status 0" ] || { fail "$1 did not end the program ($status)"; return; }
  echo "ok    $case_name"
}

query() {
  open_form1 || return 1
  click_twips "$form1" 2160 2160 975 375 # 学生查询
}

sign_in() {
  open_form1 || return 1
  click_twips "$form1" 2160 1680 975 375 # 教师管理
  click_twips "$form1" 960 600 2655 495  # the user number entry
  type_in "$form1" "$teacher_user"
  key_in "$form1" Return
  type_in "$form1" "$teacher_password"
  key_in "$form1" Return
  local welcome
  welcome=$(window_titled 提示 10)
  [ -n "$welcome" ] || { fail "no sign-in message ($(quenlo_status))"; return 1; }
  key_in "$welcome" Return
}

# Without a teacher account a message box is the only window before Form1: closing it, by
# either way, leaves the program running with Form1 shown.
for closing in Return frame; do
  case_name=no-account-$closing
  start_quenlo
  box=$(window_titled 学生成绩管理 20)
  if [ -z "$box" ]; then
    fail "no message about the missing account ($(quenlo_status))"
  else
    close_box "$box" "$closing"
    form1=$(window_titled Form1 10)
    sleep 1
    if [ -z "$form1" ] || ! quenlo_alive; then
      fail "Form1 is not shown after the message ($(quenlo_status))"
    else
      echo "ok    $case_name"
    fi
  fi
  stop_quenlo
done

set_account

# The same check on a good database sees the rows: the boxes' test can tell text from none.
case_name=good-query
prepare good
if query && win=$(window_titled Form3 10) && [ -n "$win" ]; then
  n=$(boxes_with_text "$win" 6630 "${form3_boxes[@]}")
  [ "$n" -eq 8 ] && echo "ok    $case_name" || fail "only $n of the eight boxes show the first row"
else
  fail "Form3 is not shown ($(quenlo_status))"
fi
stop_quenlo

# Each message is closed once by Enter and once by its frame's close button.
for state in missing garbage locked; do
  for closing in Return frame; do
    case_name=$state-query-$closing
    prepare "$state"
    if query; then expect_message_then_window "$closing" Form3 6630 "${form3_boxes[@]}"; fi
    stop_quenlo
    release

    case_name=$state-sign-in-$closing
    prepare "$state"
    if sign_in; then expect_message_then_window "$closing" 学生Quenlo 6465 "${form2_boxes[@]}"; fi
    stop_quenlo
    release
  done
done

[ "$failures" -eq 0 ] || { echo "$failures case(s) failed"; cat "$work/quenlo.log"; exit 1; }
