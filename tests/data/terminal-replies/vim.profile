term: xterm
terminfo colours: 8
terminfo direct: no
colorterm:
multiplexer: none
window: 100x39 cells, 500x390 pixels
device attributes: \x1B[?1;2c
sixel attribute: no
colour table entries read: 2
colour table change: not read back
decrqss sgr: \x1BP1$r38:2:18:52:87m\x1B\\
true colour read back: yes
text area: none
cell reported: none
cell size: 5x10 pixels
kitty: none
sixel registers reply: none
sixel registers: none
sixel refused: no
pixels: none
colors: truecolor (DECRQSS read a 24-bit colour back)
graphics: truecolor (no pixels, no colour table: cells in the colours chosen)
