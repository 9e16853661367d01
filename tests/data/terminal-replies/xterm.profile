term: xterm
terminfo colours: 8
terminfo direct: no
colorterm:
multiplexer: none
window: 100x40 cells, 604x524 pixels
device attributes: \x1B[?64;1;2;6;9;15;16;17;18;21;22;28c
sixel attribute: no
colour table entries read: 258
colour table change: read back as #rrggbb
decrqss sgr: \x1BP1$r0;38:2::18:52:87m\x1B\\
true colour read back: yes
text area: none
cell reported: none
cell size: 6x13 pixels
kitty: none
sixel registers reply: none
sixel registers: none
sixel refused: no
pixels: none
colors: truecolor (DECRQSS read a 24-bit colour back)
graphics: palette (a colour-table change read back)
