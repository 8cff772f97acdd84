# Read by CPack once per package kind: each gets a name that says what it is.
if(CPACK_GENERATOR STREQUAL "NSIS")
  set(CPACK_PACKAGE_FILE_NAME "luvert-merge-${CPACK_PACKAGE_VERSION}-setup")
elseif(CPACK_GENERATOR STREQUAL "ZIP")
  set(CPACK_PACKAGE_FILE_NAME "luvert-merge-${CPACK_PACKAGE_VERSION}-win64")
endif()
