term: tmux-256color
terminfo colours: 256
terminfo direct: no
colorterm:
multiplexer: tmux (TMUX set)
window: 100x39 cells, 600x507 pixels
device attributes: \x1B[?1;2c
sixel attribute: no
colour table entries read: 0
colour table change: read back as #rrggbb
decrqss sgr: none
true colour read back: no
text area: none
cell reported: none
cell size: 6x13 pixels
kitty: none
sixel registers reply: none
sixel registers: none
sixel refused: no
pixels: none
colors: 256 (TERM names 256color)
graphics: palette (tmux applies colour-table changes itself)
