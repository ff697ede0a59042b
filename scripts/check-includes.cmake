# cmake -DFILES=<list> -DSTAMP=<file> -P check-includes.cmake: fails the build for an include that
# gets past the include folders of the libraries. FILES holds lines "file|<target>|<path>" (a file
# of a library of the product, or "-" for tests, benchmarks and fuzz targets) and
# "header|<target>|<path>" (a header the library reaches: its own, or one of a library it links).
# Refused:
# - a relative path out of a folder ("../x.h"): it reaches any header whatever the target links;
# - an absolute path ("/usr/include/sqlite3.h", or into another folder of the tree): the same;
# - in a library of the product, a plain name ("x.h") found beside the file that the library does
#   not reach: it is the header of another library that shares the folder.
cmake_minimum_required(VERSION 3.25)

file(STRINGS "${FILES}" lines)
set(files)
foreach(line IN LISTS lines)
  string(REPLACE "|" ";" fields "${line}")
  list(GET fields 0 kind)
  list(GET fields 1 target)
  list(GET fields 2 path)
  if(kind STREQUAL "header")
    set_property(GLOBAL APPEND PROPERTY "published_${target}" "${path}")
  else()
    list(APPEND files "${target}|${path}")
  endif()
endforeach()

set(faults "")
foreach(entry IN LISTS files)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 target)
  list(GET fields 1 path)
  if(NOT EXISTS "${path}")
    continue()
  endif()
  get_filename_component(dir "${path}" DIRECTORY)
  file(STRINGS "${path}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*[\">]")
  foreach(include IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([\"<])([^\">]*)[\">].*$" "\\1;\\2" parts "${include}")
    list(GET parts 0 quote)
    list(GET parts 1 name)
    if(quote STREQUAL "<")
      set(close ">")
    else()
      set(close "\"")
    endif()
    if(name MATCHES "(^|/)\\.\\.(/|$)")
      string(APPEND faults "  ${path}: #include ${quote}${name}${close}: a relative path out of its folder\n")
    elseif(name MATCHES "^/")
      string(APPEND faults "  ${path}: #include ${quote}${name}${close}: an absolute path\n")
    elseif(NOT target STREQUAL "-" AND quote STREQUAL "\"" AND NOT name MATCHES "/" AND EXISTS "${dir}/${name}")
      get_property(published GLOBAL PROPERTY "published_${target}")
      if(NOT "${dir}/${name}" IN_LIST published)
        string(APPEND faults "  ${path}: #include \"${name}\": a header of a library that ${target} does not link\n")
      endif()
    endif()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "includes that get past the include folders of the libraries:\n${faults}")
endif()
file(TOUCH "${STAMP}")
