# The Windows build, cross-built with MinGW-w64 (cmake/mingw-w64.cmake).
enable_language(RC)

# Until the kanji filter carries its own tables (charset_tables.inc), a stand-in for the few ICU
# calls it makes lets the programs build; it reads nothing as Japanese text.
if(NOT TARGET ICU::uc AND NOT EXISTS ${PROJECT_SOURCE_DIR}/kanjifilter/charset_tables.inc)
    set(icu_stub_include ${CMAKE_BINARY_DIR}/icu-stub)
    # ICU's headers are the same for every system: the host's are used, alone.
    file(MAKE_DIRECTORY ${icu_stub_include})
    file(CREATE_LINK /usr/include/unicode ${icu_stub_include}/unicode RESULT linked SYMBOLIC)
    add_library(icu_stub STATIC ${CMAKE_CURRENT_LIST_DIR}/IcuStub.c)
    target_include_directories(icu_stub SYSTEM PUBLIC ${icu_stub_include})
    target_compile_definitions(icu_stub PUBLIC U_STATIC_IMPLEMENTATION)
    add_library(ICU::uc ALIAS icu_stub)
    add_library(ICU::data ALIAS icu_stub)
    set(ruvex_kanjifilter_stub ON)
    message(WARNING "No ICU for Windows: the kanji filter is built on a stand-in that converts nothing")
endif()

# The MinGW runtime the programs and Qt's DLLs load, shipped beside them.
set(ruvex_mingw_runtime)
foreach(dll libgcc_s_seh-1.dll libstdc++-6.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT EXISTS "${found}")
        message(FATAL_ERROR "MinGW runtime ${dll} not found")
    endif()
    get_filename_component(found ${found} REALPATH)
    list(APPEND ruvex_mingw_runtime ${found})
endforeach()
