term: xterm-kitty
terminfo colours: 256
terminfo direct: yes
colorterm: truecolor
multiplexer: none
window: 100x40 cells, 900x800 pixels
device attributes: \x1B[?62;c
sixel attribute: no
colour table entries read: 258
colour table change: read back as #rrggbb
decrqss sgr: none
true colour read back: no
text area: 900x800 pixels
cell reported: 9x20 pixels
cell size: 9x20 pixels
kitty: OK
sixel registers reply: none
sixel registers: none
sixel refused: no
pixels: kitty
colors: truecolor (COLORTERM says 24-bit)
graphics: kitty (the kitty query said OK)
