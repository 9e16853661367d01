term: xterm
terminfo colours: 8
terminfo direct: no
colorterm:
multiplexer: none
window: 100x40 cells, 14x46 pixels
device attributes: \x1B[?6c
sixel attribute: no
colour table entries read: 256
colour table change: not read back
decrqss sgr: none
true colour read back: no
text area: 616x522 pixels
cell reported: none
cell size: 6x13 pixels
kitty: none
sixel registers reply: none
sixel registers: none
sixel refused: no
pixels: none
colors: 16 (nothing says more than 16)
graphics: 256 (no pixels, no colour table: cells in the colours chosen)
