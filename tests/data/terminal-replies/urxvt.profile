term: rxvt-unicode-256color
terminfo colours: 256
terminfo direct: no
colorterm: rxvt-xpm
multiplexer: none
window: 100x40 cells, 600x520 pixels
device attributes: \x1B[?1;2c
sixel attribute: no
colour table entries read: 256
colour table change: read back as #rrggbb
decrqss sgr: none
true colour read back: no
text area: 616x524 pixels
cell reported: none
cell size: 6x13 pixels
kitty: none
sixel registers reply: none
sixel registers: none
sixel refused: no
pixels: none
colors: 256 (TERM names 256color)
graphics: palette (a colour-table change read back)
