# What a Windows build adds: the icon and version information as resources of both programs, and an
# installation that carries every library and Qt plugin the programs load, found by reading their
# imports (windeployqt is not built for a cross build).

# The icon in the sizes Windows shows, and the .ico made of them, from the one SVG file.
set(LUVERT_ICON_SIZES 16 24 32 48 64 128 256)
set(LUVERT_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
set(LUVERT_ICON_PNGS)
foreach(size ${LUVERT_ICON_SIZES})
  list(APPEND LUVERT_ICON_PNGS ${LUVERT_ICON_DIR}/luvert-merge-${size}.png)
endforeach()
set(LUVERT_ICON_ICO ${LUVERT_ICON_DIR}/luvert-merge.ico)

function(luvert_add_icon_images)
  find_program(LUVERT_RSVG_CONVERT rsvg-convert REQUIRED)
  set(svg ${PROJECT_SOURCE_DIR}/resources/icons/luvert-merge.svg)
  set(commands)
  foreach(size ${LUVERT_ICON_SIZES})
    list(APPEND commands COMMAND ${LUVERT_RSVG_CONVERT} -w ${size} -h ${size} -o ${LUVERT_ICON_DIR}/luvert-merge-${size}.png ${svg})
  endforeach()
  set(outputs ${LUVERT_ICON_PNGS})
  if(WIN32)
    # ImageMagick; on a Windows host only "magick", since convert.exe there converts file systems.
    if(CMAKE_HOST_WIN32)
      find_program(LUVERT_MAGICK magick REQUIRED)
    else()
      find_program(LUVERT_MAGICK NAMES magick convert REQUIRED)
    endif()
    list(APPEND commands COMMAND ${LUVERT_MAGICK} ${LUVERT_ICON_PNGS} ${LUVERT_ICON_ICO})
    list(APPEND outputs ${LUVERT_ICON_ICO})
  endif()
  add_custom_command(OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${LUVERT_ICON_DIR}
    ${commands}
    DEPENDS ${svg}
    COMMENT "Drawing the icon's sizes from luvert-merge.svg" VERBATIM)
  add_custom_target(luvert_icon_images DEPENDS ${outputs})
endfunction()

# luvert_windows_resources(TARGET DESCRIPTION): the icon, the version information and the manifest.
function(luvert_windows_resources target description)
  if(NOT WIN32)
    return()
  endif()
  set(LUVERT_RC_NAME ${target})
  set(LUVERT_RC_DESCRIPTION "${description}")
  set(LUVERT_RC_ICON ${LUVERT_ICON_ICO})
  set(LUVERT_RC_MANIFEST ${PROJECT_SOURCE_DIR}/resources/windows/program.manifest)
  set(rc ${CMAKE_BINARY_DIR}/windows/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/resources/windows/program.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${LUVERT_ICON_ICO};${LUVERT_RC_MANIFEST}")
  add_dependencies(${target} luvert_icon_images)
endfunction()

# luvert_windows_dll_dirs(VAR): the folders of the libraries the programs load: Qt's, pugixml's and
# libxml2's, and the compiler's runtime.
function(luvert_windows_dll_dirs var)
  set(dirs "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS}")
  foreach(target pugixml::pugixml LibXml2::LibXml2)
    if(TARGET ${target})
      get_target_property(location ${target} IMPORTED_LOCATION_RELEASE)
      if(NOT location)
        get_target_property(location ${target} IMPORTED_LOCATION)
      endif()
      if(location)
        get_filename_component(dir "${location}" DIRECTORY)
        list(APPEND dirs "${dir}" "${dir}/../bin")
      endif()
    endif()
  endforeach()
  if(LIBXML2_LIBRARY)
    get_filename_component(dir "${LIBXML2_LIBRARY}" DIRECTORY)
    list(APPEND dirs "${dir}" "${dir}/../bin")
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    foreach(runtime libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
      execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
                      OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
      if(IS_ABSOLUTE "${found}")
        get_filename_component(dir "${found}" DIRECTORY)
        list(APPEND dirs "${dir}")
      endif()
    endforeach()
  endif()
  list(REMOVE_DUPLICATES dirs)
  set(${var} ${dirs} PARENT_SCOPE)
endfunction()

# A Windows build made on Linux runs its programs (the tests, and the batch program they start)
# under Wine, through a wrapper that finds the libraries and Qt's plugins where the build has them.
function(luvert_wine_emulator)
  if(NOT (CMAKE_CROSSCOMPILING AND WIN32) OR CMAKE_CROSSCOMPILING_EMULATOR)
    return()
  endif()
  find_program(LUVERT_WINE NAMES wine wine64 REQUIRED)
  luvert_windows_dll_dirs(dirs)
  set(winepath)
  foreach(dir ${dirs})
    list(APPEND winepath "Z:${dir}")
  endforeach()
  list(JOIN winepath ";" LUVERT_WINEPATH)
  set(LUVERT_WINE_PLUGINS "Z:${QT6_INSTALL_PREFIX}/${QT6_INSTALL_PLUGINS}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/wine-run.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run CACHE FILEPATH "Runs the build's programs under Wine" FORCE)
endfunction()

# luvert_install_windows_runtime(PROGRAMS): beside the installed programs, every DLL they and the
# Qt plugins they load import (Qt, pugixml, libxml2, the compiler's runtime), found by reading
# their import tables; what is not found in the build's folders is Windows' own. Beside them too:
# the windows platform plugin (the one plugin they load: Fusion and PNG are inside Qt), and Qt's
# Russian texts for the standard buttons and dialogs. Everything shipped is stripped.
function(luvert_install_windows_runtime programs)
  set(plugins)
  if(TARGET Qt6::QWindowsIntegrationPlugin AND "luvert-merge" IN_LIST programs)
    install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION platforms)
    list(APPEND plugins "platforms/$<TARGET_FILE_NAME:Qt6::QWindowsIntegrationPlugin>")
  endif()
  find_file(LUVERT_QT_RUSSIAN qtbase_ru.qm PATHS "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_TRANSLATIONS}"
            /usr/share/qt6/translations NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(LUVERT_QT_RUSSIAN AND "luvert-merge" IN_LIST programs)
    install(FILES ${LUVERT_QT_RUSSIAN} DESTINATION translations)
    file(WRITE ${CMAKE_BINARY_DIR}/windows/qt.conf "[Paths]\nPrefix = .\nTranslations = translations\n")
    install(FILES ${CMAKE_BINARY_DIR}/windows/qt.conf DESTINATION .)
  endif()

  luvert_windows_dll_dirs(dirs)

  set(executables)
  foreach(program ${programs})
    list(APPEND executables "${program}.exe")
  endforeach()
  set(objdump "")
  if(CMAKE_CROSSCOMPILING)
    set(objdump "${CMAKE_OBJDUMP}")
  endif()
  # The toolchain's strip (x86_64-w64-mingw32-strip when cross-compiling with MinGW).
  set(strip "")
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(strip "${CMAKE_STRIP}")
    if(NOT strip)
      find_program(LUVERT_WINDOWS_STRIP NAMES x86_64-w64-mingw32-strip strip REQUIRED)
      set(strip "${LUVERT_WINDOWS_STRIP}")
    endif()
  endif()
  install(CODE "
    set(LUVERT_DEPLOY_EXECUTABLES \"${executables}\")
    set(LUVERT_DEPLOY_PLUGINS \"${plugins}\")
    set(LUVERT_DEPLOY_DIRS \"${dirs}\")
    set(LUVERT_DEPLOY_OBJDUMP \"${objdump}\")
    set(LUVERT_DEPLOY_STRIP \"${strip}\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/deploy-windows-runtime.cmake\")
  ")
endfunction()

# The setup program (NSIS) and the portable zip.
macro(luvert_windows_packages)
  set(CPACK_GENERATOR NSIS ZIP)
  # luvert-merge-VERSION-setup.exe and luvert-merge-VERSION-win64.zip
  set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/windows-package-names.cmake)
  set(CPACK_NSIS_PACKAGE_NAME "luvert-merge ${PROJECT_VERSION}")
  set(CPACK_NSIS_DISPLAY_NAME "luvert-merge")
  set(CPACK_PACKAGE_INSTALL_DIRECTORY "luvert-merge")
  set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "luvert-merge")
  set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
  set(CPACK_NSIS_MUI_ICON "${LUVERT_ICON_ICO}")
  set(CPACK_NSIS_MUI_UNIICON "${LUVERT_ICON_ICO}")
  set(CPACK_NSIS_INSTALLED_ICON_NAME "luvert-merge.exe")
  set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
  set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
  # The Start menu's folder: the program, and its guide.
  set(CPACK_PACKAGE_EXECUTABLES "luvert-merge" "luvert-merge")
  set(CPACK_NSIS_MENU_LINKS "${LUVERT_GUIDE_FILE}" "luvert-merge - руководство")
  set(CPACK_NSIS_IGNORE_LICENSE_PAGE ON)
  # A 64-bit Unicode installer: the samples' folders have Cyrillic names, and a 64-bit Windows
  # needs nothing else to run it.
  # The Start menu's folder is "luvert-merge", whatever the version.
  set(CPACK_NSIS_DEFINES "Target amd64-unicode\n!define MUI_STARTMENUPAGE_DEFAULTFOLDER luvert-merge")
endmacro()

# The user guide (docs/guide.md, the one "Справка" shows) as a page any Windows machine opens,
# through Python-Markdown.
function(luvert_install_windows_guide)
  set(guide ${CMAKE_BINARY_DIR}/windows/luvert-merge.html)
  set(python)
  find_package(Python3 COMPONENTS Interpreter)
  foreach(candidate ${Python3_EXECUTABLE} /usr/bin/python3)
    execute_process(COMMAND ${candidate} -c "import markdown" RESULT_VARIABLE no_markdown OUTPUT_QUIET ERROR_QUIET)
    if(no_markdown EQUAL 0)
      set(python ${candidate})
      break()
    endif()
  endforeach()
  if(NOT python)
    message(WARNING "No Python-Markdown: the guide is installed as guide.md")
    install(FILES docs/guide.md DESTINATION .)
    set(LUVERT_GUIDE_FILE guide.md PARENT_SCOPE)
    return()
  endif()
  add_custom_command(OUTPUT ${guide}
    COMMAND ${CMAKE_COMMAND} -DPYTHON=${python} -DIN=${PROJECT_SOURCE_DIR}/docs/guide.md -DOUT=${guide}
            -P ${PROJECT_SOURCE_DIR}/cmake/guide.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/guide.md ${PROJECT_SOURCE_DIR}/cmake/guide.cmake
    COMMENT "Writing the user guide luvert-merge.html" VERBATIM)
  add_custom_target(luvert_guide ALL DEPENDS ${guide})
  install(FILES ${guide} DESTINATION .)
  set(LUVERT_GUIDE_FILE luvert-merge.html PARENT_SCOPE)
endfunction()
