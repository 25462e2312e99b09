#!/usr/bin/env bash
# Starts the game in a window, or explains what to do where no display is available.
set -u
bin=$1
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "make play: no display here (neither DISPLAY nor WAYLAND_DISPLAY is set)."
  echo "  Run the game headless instead:   make demo"
  echo "  Or under a virtual X server:     xvfb-run -a -s '-screen 0 1280x720x24' $bin"
  exit 0
fi
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-$([ -n "${DISPLAY:-}" ] && echo x11 || echo wayland)}
exec "$bin"
