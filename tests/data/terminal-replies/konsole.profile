term: xterm-256color
terminfo colours: 256
terminfo direct: no
colorterm: truecolor
multiplexer: none
window: 100x40 cells, 802x720 pixels
device attributes: \x1B[?62;1;4c
sixel attribute: yes
colour table entries read: 258
colour table change: not read back
decrqss sgr: none
true colour read back: no
text area: 800x720 pixels
cell reported: 8x18 pixels
cell size: 8x18 pixels
kitty: OK
sixel registers reply: none
sixel registers: none
sixel refused: no
pixels: kitty
colors: truecolor (COLORTERM says 24-bit)
graphics: kitty (the kitty query said OK)
