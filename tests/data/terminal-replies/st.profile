term: st-256color
terminfo colours: 256
terminfo direct: no
colorterm:
multiplexer: none
window: 100x40 cells, 700x560 pixels
device attributes: \x1B[?6c
sixel attribute: no
colour table entries read: 258
colour table change: read back as #rrggbb
decrqss sgr: none
true colour read back: no
text area: none
cell reported: none
cell size: 7x14 pixels
kitty: none
sixel registers reply: none
sixel registers: none
sixel refused: no
pixels: none
colors: 256 (TERM names 256color)
graphics: palette (a colour-table change read back)
