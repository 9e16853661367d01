term: mlterm
terminfo colours: 8
terminfo direct: no
colorterm:
multiplexer: none
window: 100x40 cells, 1000x880 pixels
device attributes: \x1B[?63;1;2;3;4;6;7;15;18;22;29c
sixel attribute: yes
colour table entries read: 258
colour table change: read back as #rrggbb
decrqss sgr: \x1BP1$r0m\x1B\\
true colour read back: no
text area: 1000x880 pixels
cell reported: 10x22 pixels
cell size: 10x22 pixels
kitty: none
sixel registers reply: \x1B[?1;0;1024S
sixel registers: 1024
sixel refused: no
pixels: sixel
colors: 16 (nothing says more than 16)
graphics: sixel (DA1 lists sixel, 256 registers or more)
