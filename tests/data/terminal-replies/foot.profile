term: foot
terminfo colours: 256
terminfo direct: yes
colorterm: truecolor
multiplexer: none
window: 181x61 cells, 1267x976 pixels
device attributes: \x1B[?62;4;22c
sixel attribute: yes
colour table entries read: 258
colour table change: read back as #rrggbb
decrqss sgr: none
true colour read back: no
text area: 1267x976 pixels
cell reported: 7x16 pixels
cell size: 7x16 pixels
kitty: none
sixel registers reply: \x1B[?1;0;1024S
sixel registers: 1024
sixel refused: no
pixels: sixel
colors: truecolor (COLORTERM says 24-bit)
graphics: sixel (DA1 lists sixel, 256 registers or more)
