# The Windows programs as a portable folder (`cmake --install build-win64 --prefix DIR`): the
# programs, the Qt and MinGW DLLs they load, Qt's Windows platform and style plugins and Qt's
# Japanese texts. scripts/windows/build.sh zips that folder and makes the installer from it.

# The window without a console behind it.
set_target_properties(ruvex PROPERTIES WIN32_EXECUTABLE ON)

# Both programs carry the icon and their version for Explorer, and the manifest that makes them
# aware of each monitor's DPI.
set(ruvex_ico ${CMAKE_BINARY_DIR}/packaging/ruvex.ico)
set(ruvex_icon_pngs)
foreach(size 16 24 32 48 64 256)
    list(APPEND ruvex_icon_pngs ${CMAKE_SOURCE_DIR}/packaging/icons/ruvex-${size}.png)
endforeach()
add_custom_command(OUTPUT ${ruvex_ico}
    COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/make_ico.py ${ruvex_ico} ${ruvex_icon_pngs}
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/make_ico.py ${ruvex_icon_pngs})
add_custom_target(ruvex_icon DEPENDS ${ruvex_ico})
set(ruvex_manifest ${CMAKE_CURRENT_LIST_DIR}/ruvex.manifest)
foreach(program ruvex ruvex-cli)
    set(ruvex_description "ruvex: tell and convert the character codes of source files")
    if(program STREQUAL "ruvex-cli")
        set(ruvex_description "ruvex-cli: tell and convert the character codes of source files")
    endif()
    configure_file(${CMAKE_CURRENT_LIST_DIR}/ruvex.rc.in ${CMAKE_BINARY_DIR}/packaging/${program}.rc @ONLY)
    target_sources(${program} PRIVATE ${CMAKE_BINARY_DIR}/packaging/${program}.rc)
    add_dependencies(${program} ruvex_icon)
endforeach()

install(TARGETS ruvex ruvex-cli RUNTIME DESTINATION .)
# What the installer puts on PATH: a launcher of ruvex-cli, alone in path/, linked statically.
add_executable(ruvex-cli-launcher ${CMAKE_CURRENT_LIST_DIR}/cli-launcher.c)
set_target_properties(ruvex-cli-launcher PROPERTIES OUTPUT_NAME ruvex-cli AUTOMOC OFF RUNTIME_OUTPUT_DIRECTORY
                                                    ${CMAKE_BINARY_DIR}/path)
target_link_options(ruvex-cli-launcher PRIVATE -municode -static)
install(TARGETS ruvex-cli-launcher RUNTIME DESTINATION path)
foreach(module Core Gui Widgets Concurrent)
    install(FILES $<TARGET_FILE:Qt5::${module}> DESTINATION .)
endforeach()
install(FILES ${ruvex_mingw_runtime} DESTINATION .)
install(FILES ${RUVEX_QT_WIN_PREFIX}/plugins/platforms/qwindows.dll DESTINATION platforms)
install(FILES ${RUVEX_QT_WIN_PREFIX}/plugins/styles/qwindowsvistastyle.dll DESTINATION styles)
# Qt's own texts in Japanese (the dialogs' buttons), from Debian's qttranslations5-l10n.
set(RUVEX_QT_TRANSLATIONS /usr/share/qt5/translations CACHE PATH "Where qtbase_ja.qm is")
install(FILES ${RUVEX_QT_TRANSLATIONS}/qtbase_ja.qm DESTINATION translations)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION . RENAME COPYRIGHT.txt)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION .)
# Qt's licence, from the source it was built from.
file(GLOB qt_licence ${RUVEX_WIN_CACHE}/src/qtbase-everywhere-src-*/LICENSE.LGPL3)
if(qt_licence)
    list(GET qt_licence 0 qt_licence)
    install(FILES ${qt_licence} DESTINATION . RENAME Qt-LICENSE.LGPL3.txt)
endif()
# The notices of libeditorconfig and PCRE2, linked in statically (scripts/windows/editorconfig.sh).
file(GLOB editorconfig_notices ${RUVEX_EDITORCONFIG_WIN_PREFIX}/licences/*.txt)
install(FILES ${editorconfig_notices} DESTINATION .)
# The notices of libgit2, zlib and http-parser, linked in statically (scripts/windows/libgit2.sh).
file(GLOB libgit2_notices ${RUVEX_LIBGIT2_WIN_PREFIX}/licences/*.txt)
install(FILES ${libgit2_notices} DESTINATION .)
