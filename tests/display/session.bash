# Sourced by the display tests: their own Xvfb, the data folder of the display copies of the
# program and the admin tool (emptied first, never a developer's), and helpers to look at windows.
# The script's arguments: QUENLO QUENLO_ADMIN DATA_FOLDER TOOLS_DIR
quenlo=$1
admin=$2
data=$3
tools=$4
case $data in
  */tests/display/data) ;;
  *) echo "not the display tests' data folder: $data"; exit 1 ;;
esac

work=$(mktemp -d)
started=()  # the processes this script started, ended by their id
cleanup() {
  local p
  for p in "${started[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

rm -rf "$data"
mkdir -p "$data"

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
started+=($!)
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
export QT_QPA_PLATFORM=xcb

# The teacher account of the display tests.
teacher_user=9001
teacher_password=display-test-pass
set_account() { printf '%s\n' "$teacher_password" | "$admin" account set "$teacher_user" >/dev/null 2>&1; }

# Starts the program, in a locale that is not Chinese; its id is in $quenlo_pid.
start_quenlo() {
  LANG=C.UTF-8 LC_ALL=C.UTF-8 "$quenlo" >>"$work/quenlo.log" 2>&1 &
  quenlo_pid=$!
  started+=("$quenlo_pid")
}
stop_quenlo() {
  kill "$quenlo_pid" 2>/dev/null || true
  wait "$quenlo_pid" 2>/dev/null || true
}
quenlo_alive() { kill -0 "$quenlo_pid" 2>/dev/null; }
# How the program ended, for a failure message.
quenlo_status() {
  if quenlo_alive; then echo "the program is still running"; return; fi
  local rc=0
  wait "$quenlo_pid" 2>/dev/null || rc=$?
  echo "the program has ended with status $rc"
}

# The id of the visible window whose title is exactly $1, waiting up to $2 seconds; empty if none.
window_titled() {
  local title=$1 seconds=${2:-10} id
  for _ in $(seq $((seconds * 5))); do
    id=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -n1 || true)
    [ -n "$id" ] && { echo "$id"; return; }
    sleep 0.2
  done
}

# Window geometry into $win_x $win_y $win_w $win_h.
geometry() {
  eval "$(xdotool getwindowgeometry --shell "$1" | sed -n 's/^\(X\|Y\|WIDTH\|HEIGHT\)=/win_\1=/p')"
  win_x=$win_X win_y=$win_Y win_w=$win_WIDTH win_h=$win_HEIGHT
}

# Pixels of a place given in twips inside a window $win_tw twips wide (after geometry).
px() { echo $(($1 * win_w / win_tw)); }

# Clicks the middle of a control placed at left, top, width, height twips in the window.
click_twips() {
  local id=$1 left=$2 top=$3 width=$4 height=$5
  geometry "$id"
  xdotool mousemove --sync $((win_x + $(px $((left + width / 2))))) $((win_y + $(px $((top + height / 2))))) click 1
}

# Presses a key in the window (it takes the keyboard focus first).
key_in() {
  xdotool windowfocus --sync "$1" 2>/dev/null || true
  xdotool key --clearmodifiers "$2"
}
type_in() {
  xdotool windowfocus --sync "$1" 2>/dev/null || true
  xdotool type --delay 30 "$2"
}

shot() { import -window root "$1"; }
# Keeps a screenshot of a failure where it can be looked at.
keep_shot() {
  local name=${TMPDIR:-/tmp}/$1.png
  shot "$name" && echo "screenshot kept in $name"
}

# Whether a text box placed at left, top, width, height twips in the window shows no text in
# the screenshot: its inside, short of the border and the caret, is all of one shade.
box_is_empty() {
  local image=$1 id=$2 left=$3 top=$4 width=$5 height=$6 x y w h spread
  geometry "$id"
  x=$((win_x + $(px "$left") + 8))
  y=$((win_y + $(px "$top") + 4))
  w=$(($(px "$width") - 12))
  h=$(($(px "$height") - 8))
  spread=$(convert "$image" -crop "${w}x${h}+${x}+${y}" +repage -colorspace Gray -format '%[fx:int(100*(maxima-minima))]' info:)
  [ "$spread" -lt 15 ]
}

# Presses the window's frame close button (there is no window manager to do it).
frame_close() { python3 "$(dirname "${BASH_SOURCE[0]}")/frame_close.py" "$1"; }
