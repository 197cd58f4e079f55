# What an installed ZUNA_UMD brings beyond its programs and language files, and the Debian
# package CPack makes of the install tree:
#   cmake --build build && (cd build && cpack -G DEB)    ->  build/zuna-umd_<version>_amd64.deb
# or the "package" target. The files themselves live in dist/.
include(GNUInstallDirs)

set(ZUNA_DIST_DIR ${CMAKE_SOURCE_DIR}/dist)

# --- Icons: the scalable icon (installed by ui/main) rendered at the usual PNG sizes --------
if(ZUNA_BUILD_UI)
  find_program(ZUNA_RSVG_CONVERT rsvg-convert)
  if(ZUNA_RSVG_CONVERT)
    set(zuna_icon_svg ${CMAKE_SOURCE_DIR}/ui/main/resources/zuna_umd.svg)
    set(zuna_icon_pngs)
    foreach(size 16 22 24 32 48 64 128 256)
      set(dir ${CMAKE_BINARY_DIR}/icons/${size}x${size})
      add_custom_command(OUTPUT ${dir}/zuna_umd.png
        COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
        COMMAND ${ZUNA_RSVG_CONVERT} -w ${size} -h ${size} -o ${dir}/zuna_umd.png ${zuna_icon_svg}
        DEPENDS ${zuna_icon_svg}
        COMMENT "Rendering the ${size}x${size} icon")
      list(APPEND zuna_icon_pngs ${dir}/zuna_umd.png)
      install(FILES ${dir}/zuna_umd.png
              DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    endforeach()
    add_custom_target(zuna_icons ALL DEPENDS ${zuna_icon_pngs})
  else()
    message(WARNING "rsvg-convert (librsvg2-bin) not found: only the scalable icon is installed")
  endif()
endif()

# --- Manual pages: dist/man/*.1.in with the version filled in, compressed as Debian ships them
find_program(ZUNA_GZIP gzip REQUIRED)
set(zuna_man_outputs)
foreach(page zuna-iso ZUNA_UMD)
  configure_file(${ZUNA_DIST_DIR}/man/${page}.1.in ${CMAKE_BINARY_DIR}/man/${page}.1 @ONLY)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/${page}.1.gz
    COMMAND ${ZUNA_GZIP} -9 -n -c ${CMAKE_BINARY_DIR}/man/${page}.1 > ${CMAKE_BINARY_DIR}/man/${page}.1.gz
    DEPENDS ${CMAKE_BINARY_DIR}/man/${page}.1
    COMMENT "Compressing the manual page ${page}(1)")
  list(APPEND zuna_man_outputs ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
  install(FILES ${CMAKE_BINARY_DIR}/man/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
add_custom_target(zuna_man_pages ALL DEPENDS ${zuna_man_outputs})

# --- Bash completion, where bash-completion loads it on demand (its completionsdir under the
# prefix: pkg-config --variable=completionsdir bash-completion) ---------------------------
install(FILES ${ZUNA_DIST_DIR}/completion/zuna-iso
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# --- AppStream metadata of the window application ---------------------------------------------
if(ZUNA_BUILD_UI)
  set(zuna_metainfo example.zuna_umd.zuna_umd.metainfo.xml)
  configure_file(${ZUNA_DIST_DIR}/${zuna_metainfo} ${CMAKE_BINARY_DIR}/${zuna_metainfo} @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/${zuna_metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

# --- Copyright -----------------------------------------------------------------------------
install(FILES ${ZUNA_DIST_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zuna-umd)

# --- The Debian package ----------------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zuna-umd)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "ZUNA_UMD contributors")
set(CPACK_PACKAGE_CONTACT "ZUNA_UMD contributors <maintainers@zuna-umd.example>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://zuna-umd.example/")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "edit the files of UMD and CD images in place")
# Lines as they appear under the summary; an empty line separates paragraphs.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "ZUNA_UMD browses ISO 9660 images of UMD games, and generic CD images, and\n"
  "replaces, adds and exports their files and folders without rebuilding the\n"
  "image. It overwrites part of a file at a byte offset, grows an image that is\n"
  "full, and makes and applies file-pack patches (.zifp). Raw 2352-byte sector\n"
  "images get their EDC and ECC rebuilt for every sector written.\n"
  "\n"
  "The package holds the window application ZUNA_UMD and zuna-iso, which gives\n"
  "scripts every image operation.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link, found by dpkg-shlibdeps (dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(ZUNA_BUILD_UI)
  # Loaded at run time, so invisible to dpkg-shlibdeps: the SVG image plugin draws the
  # window's icon. The built-in texts are Chinese and need a CJK font.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk")
endif()

include(CPack)
