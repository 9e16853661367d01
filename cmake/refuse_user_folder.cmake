# Run by `cmake --install` before it writes anything: it refuses to write into the user's
# own data folder, $XDG_DATA_HOME/quiveopt (~/.local/share/quiveopt), or below it. That
# folder holds what the user saved and made; an install ships only what it is made from.
# QUIVEOPT_INSTALL_DIRS: the install's folders, relative to the prefix.

# `path` with its links resolved, as far as it is there: the rest is appended as it is.
function(resolved path out)
  set(rest "")
  while(NOT EXISTS "${path}")
    cmake_path(GET path FILENAME name)
    cmake_path(GET path PARENT_PATH parent)
    if(parent STREQUAL path)
      break()
    endif()
    set(rest "${name}/${rest}")
    set(path "${parent}")
  endwhile()
  file(REAL_PATH "${path}" real)
  cmake_path(APPEND real "${rest}")
  cmake_path(NORMAL_PATH real)
  string(REGEX REPLACE "(.)/$" "\\1" real "${real}")
  set(${out} "${real}" PARENT_SCOPE)
endfunction()

# The XDG rule: unset, empty or relative counts as unset.
set(data_home "$ENV{XDG_DATA_HOME}")
if(NOT IS_ABSOLUTE "${data_home}")
  if(NOT IS_ABSOLUTE "$ENV{HOME}")
    return()
  endif()
  set(data_home "$ENV{HOME}/.local/share")
endif()
resolved("${data_home}/quiveopt" user_folder)

foreach(dir IN LISTS QUIVEOPT_INSTALL_DIRS)
  resolved("$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${dir}" to)
  cmake_path(IS_PREFIX user_folder "${to}" inside)
  if(inside)
    message(FATAL_ERROR
      "not installing into ${to}: it is in the user's data folder ${user_folder}, which "
      "holds the saved options and pictures. Choose another prefix.")
  endif()
endforeach()
