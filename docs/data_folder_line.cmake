# The last line of --help names the data folder the search found where the page was made,
# which says nothing of the reader's: the page's FILES names the rule instead, so the line
# goes.
# cmake -DPAGE=... -P data_folder_line.cmake
file(READ ${PAGE} page)
string(REGEX REPLACE "\n\\.PP\nData folder: [^\n]*" "" page "${page}")
file(WRITE ${PAGE} "${page}")
