# Prints the build-tree files that `cmake --install BUILD --component COMPONENT` would copy, one
# per line, without installing anything: the build's own install scripts run with file(INSTALL)
# recording its FILES. The rest of file() is skipped: its calls there check, strip or list the
# installed copies, and DESTDIR points into an empty folder so that no installed copy is found.
# usage: cmake -DBUILD=FOLDER -DCOMPONENT=NAME -DOUT=FILE -P installfiles.cmake
function(file mode)
  if(NOT mode STREQUAL "INSTALL")
    return()
  endif()
  set(recording OFF)
  foreach(argument ${ARGN})
    if(argument STREQUAL "FILES")
      set(recording ON)
    elseif(recording)
      _file(APPEND "${OUT}" "${argument}\n")
    endif()
  endforeach()
endfunction()
_file(WRITE "${OUT}" "")
set(ENV{DESTDIR} "${OUT}.nothing-installed")
set(CMAKE_INSTALL_COMPONENT "${COMPONENT}")
include("${BUILD}/cmake_install.cmake")
