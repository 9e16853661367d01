term: xterm-256color
terminfo colours: 256
terminfo direct: no
colorterm: truecolor
multiplexer: none
window: 100x40 cells, 0x0 pixels
device attributes: \x1B[?65;1;9c
sixel attribute: no
colour table entries read: 258
colour table change: read back as #rrggbb
decrqss sgr: none
true colour read back: no
text area: 1000x920 pixels
cell reported: none
cell size: 10x23 pixels
kitty: none
sixel registers reply: none
sixel registers: none
sixel refused: no
pixels: none
colors: truecolor (COLORTERM says 24-bit)
graphics: palette (a colour-table change read back)
