# Writes OUTPUT, a help2man include whose SUBCOMMANDS section holds the --help of each
# subcommand PROGRAM's own --help lists, so the page follows the program.
# cmake -DPROGRAM=... -DOUTPUT=... -P subcommand_help.cmake
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT help MATCHES "\nSubcommands:\n")
  message(FATAL_ERROR "${PROGRAM} --help lists no subcommands")
endif()
string(REGEX REPLACE ".*\nSubcommands:\n" "" listed "${help}")
string(REPLACE "\n" ";" lines "${listed}")

# roff reads a backslash, a leading dot or quote and a hyphen as its own.
function(as_roff text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(page "[SUBCOMMANDS]\n")
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^  ([a-z][a-z-]*) ")
    continue()
  endif()
  set(name ${CMAKE_MATCH_1})
  execute_process(COMMAND ${PROGRAM} ${name} --help OUTPUT_VARIABLE sub RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} ${name} --help failed")
  endif()
  as_roff("${sub}" sub)
  as_roff("${name}" title)
  string(APPEND page ".SS ${title}\n.nf\n${sub}.fi\n")
endforeach()
file(WRITE ${OUTPUT} "${page}")
