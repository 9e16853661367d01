# The last line of --help names the data folder the search found where the page was made,
# which says nothing of the reader's: the page names the rule instead.
# cmake -DPAGE=... -P data_folder_line.cmake
file(READ ${PAGE} page)
string(REGEX REPLACE "(^|\n)Data folder: /[^\n]*"
       "\\1Data folder: the one FILES below names; \\\\fB\\\\-\\\\-print\\\\-data\\\\-dir\\\\fR prints it"
       page "${page}")
file(WRITE ${PAGE} "${page}")
