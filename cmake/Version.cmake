# The one version of the program: the project version, plus the commit when built from a git
# checkout. Written into Version.h at configure time; a tree without git or .git gets no commit.
set(RUVEX_COMMIT "")
find_package(Git QUIET)
if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short HEAD
                    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                    OUTPUT_VARIABLE RUVEX_COMMIT OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE git_result ERROR_QUIET)
    if(NOT git_result EQUAL 0)
        set(RUVEX_COMMIT "")
    endif()
endif()
if(RUVEX_COMMIT)
    # Configure again when HEAD moves, so the commit shown is never stale.
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --symbolic-full-name HEAD
                    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                    OUTPUT_VARIABLE head_ref OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    foreach(ref HEAD ${head_ref} packed-refs)
        execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --path-format=absolute --git-path ${ref}
                        WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                        OUTPUT_VARIABLE ref_file OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        if(EXISTS "${ref_file}")
            set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${ref_file}")
        endif()
    endforeach()
    set(RUVEX_VERSION_TEXT "${PROJECT_VERSION} (git ${RUVEX_COMMIT})")
else()
    set(RUVEX_VERSION_TEXT "${PROJECT_VERSION}")
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/Version.h.in ${CMAKE_BINARY_DIR}/generated/Version.h @ONLY)
add_library(ruvex_version INTERFACE)
target_include_directories(ruvex_version INTERFACE ${CMAKE_BINARY_DIR}/generated)
