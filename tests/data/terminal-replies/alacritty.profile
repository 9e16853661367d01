term: alacritty
terminfo colours: 256
terminfo direct: no
colorterm: truecolor
multiplexer: none
window: 88x28 cells, 792x588 pixels
device attributes: \x1B[?6c
sixel attribute: no
colour table entries read: 258
colour table change: read back as #rrggbb
decrqss sgr: none
true colour read back: no
text area: 792x588 pixels
cell reported: none
cell size: 9x21 pixels
kitty: none
sixel registers reply: none
sixel registers: none
sixel refused: no
pixels: none
colors: truecolor (COLORTERM says 24-bit)
graphics: palette (a colour-table change read back)
