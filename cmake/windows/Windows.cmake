# The Windows build, cross-built with MinGW-w64 (cmake/mingw-w64.cmake).
enable_language(RC)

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
