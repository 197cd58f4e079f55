# The Windows programs as one zip: ZUNA_UMD.exe, zuna-iso.exe, the language files and the
# README side by side, for a folder anywhere with nothing installed.
#   cmake --build build-win --target package   ->  build-win/ZUNA_UMD-<version>-win64.zip
install(TARGETS ZUNA_UMD DESTINATION .)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/lang/ DESTINATION lang)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME ZUNA_UMD)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-${CPACK_SYSTEM_NAME})
include(CPack)
