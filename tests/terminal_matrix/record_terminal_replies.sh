#!/bin/sh
# Records what real terminals answer to the start-up probe: each terminal runs
# `quiveopt --print-terminal` under a private Xvfb (foot under a headless sway), and its
# report is kept as tests/data/terminal-replies/<name>.profile. What is left on the tty
# after the program, as a shell would read it, goes to <name>.left, which must be empty.
# Usage: record_terminal_replies.sh BUILD_DIR OUT_DIR [NAME...]
set -eu
build=$(cd "$1" && pwd)
out=$(mkdir -p "$2" && cd "$2" && pwd)
shift 2
run=$(mktemp -d)
chmod 755 "$run"
trap 'kill $(cat "$run"/*.pid 2>/dev/null) 2>/dev/null || true; rm -rf "$run"' EXIT
display=:$((90 + $$ % 100))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp & echo $! > "$run/xvfb.pid"
sleep 1

# What the terminal runs: the report, then the tty's leftovers, then "done".
cat > "$run/inside.sh" <<INSIDE
#!/bin/sh
"$build/quiveopt/quiveopt" --print-terminal > "$run/\$1.profile"
stty -icanon min 0 time 3
cat > "$run/\$1.left"
touch "$run/\$1.done"
INSIDE
chmod 755 "$run/inside.sh"
echo "terminal ++curwin sh $run/inside.sh vim" > "$run/vim.vim"

command_of() {
  inside="$run/inside.sh $1"
  case $1 in
    xterm) echo "xterm -geometry 100x40 -e $inside" ;;
    xterm-vt340) echo "xterm -ti vt340 -geometry 100x40 -e $inside" ;;
    kitty) echo "kitty --config NONE -o initial_window_width=100c -o initial_window_height=40c sh $inside" ;;
    st) echo "st -g 100x40 -e $inside" ;;
    urxvt) echo "urxvt -geometry 100x40 -e $inside" ;;
    mlterm) echo "mlterm -g 100x40 -e $inside" ;;
    konsole) echo "konsole --separate --nofork -p TerminalColumns=100 -p TerminalRows=40 -e $inside" ;;
    alacritty) echo "alacritty --config-file /dev/null -e $inside" ;;
    xfce4-terminal) echo "xfce4-terminal --disable-server --geometry=100x40 -x $inside" ;;
    zutty) echo "zutty -fontpath /usr/share/fonts/truetype -font DejaVuSansMono -geometry 100x40 -e $inside" ;;
    pterm) echo "pterm -geometry 100x40 -e $inside" ;;
    terminology) echo "terminology --geometry=100x40 -e $inside" ;;
    tmux) echo "xterm -geometry 100x40 -e tmux -L rec -f /dev/null new-session $inside" ;;
    screen) echo "xterm -geometry 100x40 -e screen -c /dev/null $inside" ;;
    vim) echo "xterm -geometry 100x40 -e vim -u NONE -S $run/vim.vim" ;;
  esac
}

record() {
  name=$1
  rm -f "$run/$name.done"
  if [ "$name" = foot ]; then
    record_foot
  else
    env -i PATH="$PATH" HOME="$run/home" LANG=C.UTF-8 LIBGL_ALWAYS_SOFTWARE=1 \
      DISPLAY="$display" SCREENDIR="$run/screen" sh -c "$(command_of "$name")" \
      > "$run/$name.log" 2>&1 & echo $! > "$run/$name.pid"
  fi
  for _ in $(seq 150); do [ -e "$run/$name.done" ] && break; sleep 0.2; done
  kill "$(cat "$run/$name.pid")" 2>/dev/null || true
  rm -f "$run/$name.pid"
  if [ -e "$run/$name.done" ]; then
    cp "$run/$name.profile" "$out/$name.profile"
    if [ -s "$run/$name.left" ]; then echo "$name left on the tty: $(od -c < "$run/$name.left")"; fi
    echo "$name: recorded"
  else
    echo "$name: did not finish ($(tail -3 "$run/$name.log" | tr '\n' ' '))"
  fi
}

# foot is Wayland only: a headless sway as user nobody, foot as its client.
record_foot() {
  mkdir -p "$run/xdg" && chown nobody "$run/xdg" && chmod 700 "$run/xdg"
  printf 'output HEADLESS-1 mode 1280x1024\n' > "$run/sway.config"
  setpriv --reuid=nobody --regid=nogroup --clear-groups env -i PATH="$PATH" \
    HOME="$run/xdg" XDG_RUNTIME_DIR="$run/xdg" WLR_BACKENDS=headless \
    WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman sway -c "$run/sway.config" \
    > "$run/sway.log" 2>&1 & echo $! > "$run/sway.pid"
  sleep 2
  chmod 777 "$run"
  setpriv --reuid=nobody --regid=nogroup --clear-groups env -i PATH="$PATH" \
    HOME="$run/xdg" XDG_RUNTIME_DIR="$run/xdg" WAYLAND_DISPLAY=wayland-1 LANG=C.UTF-8 \
    foot --config=/dev/null --window-size-chars=100x40 sh "$run/inside.sh" foot \
    > "$run/foot.log" 2>&1 & echo $! > "$run/foot.pid"
}

for name in "${@:-xterm}"; do record "$name"; done
