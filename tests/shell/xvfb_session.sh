# Sourced by the Xvfb tests. start_xvfb_session FIRST LAST: private XDG folders
# under $work and an Xvfb server (pid in $xvfb, DISPLAY exported) on the first
# free display number from FIRST to LAST, so that tests running side by side
# never share a display.
start_xvfb_session() {
  export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/run
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  export ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=xcb
  local n display=
  for n in $(seq "$1" "$2"); do
    [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] || { display=:$n; break; }
  done
  [ -n "$display" ] || { echo "no free display"; exit 1; }
  Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
  xvfb=$!
  export DISPLAY=$display
  for _ in $(seq 50); do xdotool getdisplaygeometry > /dev/null 2>&1 && break; sleep 0.1; done
}
