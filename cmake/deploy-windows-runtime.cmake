# Run at installation (see luvert_install_windows_runtime): installs beside the programs every DLL
# that they, their plugins and those DLLs in turn import, read from their import tables. A name
# found in none of LUVERT_DEPLOY_DIRS is Windows' own.
#   LUVERT_DEPLOY_EXECUTABLES, LUVERT_DEPLOY_PLUGINS  installed files, relative to the prefix
#   LUVERT_DEPLOY_DIRS                                where the libraries lie
#   LUVERT_DEPLOY_OBJDUMP                             the cross objdump, when cross-compiling
#   LUVERT_DEPLOY_STRIP                               the strip for Windows files; empty: none
# Every file it ships, the programs too, is stripped: the debug symbols are half the package.
cmake_policy(VERSION 3.25)
if(LUVERT_DEPLOY_OBJDUMP)
  set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM windows+pe)
  set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL objdump)
  set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND "${LUVERT_DEPLOY_OBJDUMP}")
endif()
set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")

# Every library of the folders by its name in lower case: Windows compares names without case,
# and the import tables of a Linux-built Qt say "qt6core.dll" for "Qt6Core.dll".
set(known_names)
foreach(dir IN LISTS LUVERT_DEPLOY_DIRS)
  file(GLOB dlls "${dir}/*.dll")
  foreach(dll IN LISTS dlls)
    get_filename_component(name "${dll}" NAME)
    string(TOLOWER "${name}" name)
    if(NOT name IN_LIST known_names)
      list(APPEND known_names "${name}")
      set("dll_${name}" "${dll}")
    endif()
  endforeach()
endforeach()

set(executables)
foreach(file IN LISTS LUVERT_DEPLOY_EXECUTABLES)
  list(APPEND executables "${root}/${file}")
endforeach()
set(libraries)
foreach(file IN LISTS LUVERT_DEPLOY_PLUGINS)
  list(APPEND libraries "${root}/${file}")
endforeach()
set(shipped ${executables} ${libraries})
set(installed)
set(system)
while(executables OR libraries)
  file(GET_RUNTIME_DEPENDENCIES
    EXECUTABLES ${executables}
    LIBRARIES ${libraries}
    RESOLVED_DEPENDENCIES_VAR resolved
    UNRESOLVED_DEPENDENCIES_VAR unresolved
    PRE_EXCLUDE_REGEXES "^api-ms-" "^ext-ms-")
  set(executables)
  set(libraries)
  foreach(file IN LISTS resolved unresolved)
    get_filename_component(name "${file}" NAME)
    string(TOLOWER "${name}" name)
    if(NOT name IN_LIST known_names)
      list(APPEND system "${name}")
    elseif(NOT name IN_LIST installed)
      list(APPEND installed "${name}")
      file(INSTALL "${dll_${name}}" DESTINATION "${root}" FOLLOW_SYMLINK_CHAIN)
      get_filename_component(installed_name "${dll_${name}}" NAME)
      list(APPEND libraries "${root}/${installed_name}")
      list(APPEND shipped "${root}/${installed_name}")
    endif()
  endforeach()
endwhile()
if(LUVERT_DEPLOY_STRIP)
  foreach(file IN LISTS shipped)
    execute_process(COMMAND "${LUVERT_DEPLOY_STRIP}" --strip-unneeded "${file}" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "${LUVERT_DEPLOY_STRIP} failed on ${file}")
    endif()
  endforeach()
endif()
list(REMOVE_DUPLICATES system)
list(JOIN system " " system)
message(STATUS "Windows' own libraries: ${system}")
