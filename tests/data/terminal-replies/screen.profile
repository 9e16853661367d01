term: screen
terminfo colours: 8
terminfo direct: no
colorterm:
multiplexer: GNU screen (STY set)
window: 100x40 cells, 604x524 pixels
device attributes: \x1B[?1;2c
sixel attribute: no
colour table entries read: 0
colour table change: not read back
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
colors: 8 (TERM's entry has 8, the colour table did not answer)
graphics: 8 (no pixels, no colour table: cells in the colours chosen)
