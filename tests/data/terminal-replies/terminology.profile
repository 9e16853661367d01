term: xterm-256color
terminfo colours: 256
terminfo direct: no
colorterm:
multiplexer: none
window: 80x24 cells, 0x0 pixels
device attributes: \x1B[?64;1;9;15;18;21;22c
sixel attribute: no
colour table entries read: 1
colour table change: not read back
decrqss sgr: none
true colour read back: no
text area: none
cell reported: none
cell size: none
kitty: none
sixel registers reply: none
sixel registers: none
sixel refused: no
pixels: none
colors: 256 (TERM names 256color)
graphics: 256 (no pixels, no colour table: cells in the colours chosen)
