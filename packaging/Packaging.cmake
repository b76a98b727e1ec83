# Installs ruvex as a desktop program and packs it: `cmake --install` and `cpack -G DEB`.
include(GNUInstallDirs)

set(ruvex_packaging_dir ${CMAKE_CURRENT_LIST_DIR})
set(ruvex_generated_dir ${CMAKE_BINARY_DIR}/packaging)

# The version goes into the metainfo, the man pages and the changelog; Debian wants the
# man pages and the changelog compressed with gzip -9n (no name, no time stamp).
configure_file(${ruvex_packaging_dir}/org.ruvex.ruvex.metainfo.xml
               ${ruvex_generated_dir}/org.ruvex.ruvex.metainfo.xml @ONLY)
foreach(name ruvex.1 ruvex-cli.1 changelog)
    set(source ${ruvex_packaging_dir}/${name})
    if(name STREQUAL "changelog")
        set(source ${ruvex_packaging_dir}/changelog.in)
    endif()
    configure_file(${source} ${ruvex_generated_dir}/${name} @ONLY)
    execute_process(COMMAND gzip -9nc ${ruvex_generated_dir}/${name}
                    OUTPUT_FILE ${ruvex_generated_dir}/${name}.gz COMMAND_ERROR_IS_FATAL ANY)
endforeach()

install(TARGETS ruvex ruvex-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${ruvex_packaging_dir}/org.ruvex.ruvex.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${ruvex_generated_dir}/org.ruvex.ruvex.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 24 32 48 64 128 256)
    install(FILES ${ruvex_packaging_dir}/icons/ruvex-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ruvex.png)
endforeach()
install(FILES ${ruvex_packaging_dir}/icons/ruvex.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${ruvex_generated_dir}/ruvex.1.gz ${ruvex_generated_dir}/ruvex-cli.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${ruvex_packaging_dir}/copyright ${ruvex_generated_dir}/changelog.gz ${CMAKE_SOURCE_DIR}/README.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ruvex)
set(CPACK_PACKAGE_VENDOR "ruvex contributors")
set(CPACK_PACKAGE_CONTACT "ruvex contributors <ruvex@example.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tell and convert the character codes of source files")
# Lines of at most 80 characters, as Debian's control file wants them.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "ruvex lists every source file below the folders given to its window, tells"
    "each file's character code (Shift_JIS, EUC-JP, ISO-2022-JP, UTF-8, UTF-16LE,"
    "UTF-16BE, ASCII) and converts the ticked files to one chosen code, line feed"
    "and byte-order-mark setting, in place. A file is either fully converted or"
    "left exactly as it was."
    ""
    "ruvex-cli runs the same detection and conversion from scripts and CI.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Dependencies from the shared libraries the programs link, as dpkg-shlibdeps finds them, and
# a font with Japanese glyphs: the whole window is Japanese. Qt's Japanese texts for its own
# dialogs come with its translations.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-cjk | fonts-ipafont-gothic | fonts-vlgothic | fonts-takao-gothic")
if(RUVEX_QT_MAJOR EQUAL 6)
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
else()
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qttranslations5-l10n")
endif()
include(CPack)

# `cmake --build build --target deb` builds the two programs and packs them, and nothing else:
# installing does not build every test and benchmark first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
add_custom_target(deb
    COMMAND ${CMAKE_CPACK_COMMAND} --config ${CMAKE_BINARY_DIR}/CPackConfig.cmake -G DEB
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    USES_TERMINAL)
add_dependencies(deb ruvex ruvex-cli)
