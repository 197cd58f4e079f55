# The Windows programs as one zip: ZUNA_UMD.exe, zuna-iso.exe, the language files, a short
# README for Windows and the licence side by side, for a folder anywhere with nothing installed.
#   cmake --build build-win --target package   ->  build-win/ZUNA_UMD-<version>-win64.zip
# (cpack -G ZIP in the build folder does the same once the two programs are built.)
# zuna-iso.exe installs itself (console/zuna_iso); the programs look for lang\ beside them.
install(TARGETS ZUNA_UMD RUNTIME DESTINATION .)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/lang/ DESTINATION lang FILES_MATCHING PATTERN "*.lang")
# Text files with Windows line ends, for every editor that opens them.
set(ZUNA_VERSION ${PROJECT_VERSION})
configure_file(${CMAKE_SOURCE_DIR}/dist/windows/README-Windows.txt
               ${CMAKE_BINARY_DIR}/package/README-Windows.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/package/LICENSE.txt
               COPYONLY)
install(FILES ${CMAKE_BINARY_DIR}/package/README-Windows.txt ${CMAKE_BINARY_DIR}/package/LICENSE.txt
        DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME ZUNA_UMD)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-${CPACK_SYSTEM_NAME})
include(CPack)
