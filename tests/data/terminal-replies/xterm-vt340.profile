term: xterm
terminfo colours: 8
terminfo direct: no
colorterm:
multiplexer: none
window: 100x40 cells, 604x524 pixels
device attributes: \x1B[?63;1;2;4;6;9;15;16;22;28c
sixel attribute: yes
colour table entries read: 258
colour table change: read back as #rrggbb
decrqss sgr: \x1BP1$r0;38:2::18:52:87m\x1B\\
true colour read back: yes
text area: none
cell reported: none
cell size: 6x13 pixels
kitty: none
sixel registers reply: \x1B[?1;0;1024S
sixel registers: 1024
sixel refused: no
pixels: sixel
colors: truecolor (DECRQSS read a 24-bit colour back)
graphics: sixel (DA1 lists sixel, 256 registers or more)
