# KELVORA_VERSION: the one version the program, its log header, its user guide
# and its packages show. The project version, and when the sources are a git
# checkout of their own, what git describe says of it ("1.0+git.70958dc";
# a tag v1.0 on the commit gives plain "1.0").
#
# Also: the header version/KelvoraVersion.h (kelvora_version, a library of
# nothing but that header).

set(KELVORA_VERSION ${PROJECT_VERSION})
find_package(Git QUIET)
if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --show-toplevel
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        RESULT_VARIABLE rc OUTPUT_VARIABLE top ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    # Unpacked inside someone else's checkout, the sources are no checkout.
    if(rc EQUAL 0 AND top STREQUAL PROJECT_SOURCE_DIR)
        execute_process(COMMAND ${GIT_EXECUTABLE} describe --tags --always
            WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
            RESULT_VARIABLE rc OUTPUT_VARIABLE described ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(rc EQUAL 0 AND NOT described STREQUAL "v${PROJECT_VERSION}")
            # '-' would start a Debian revision; '.' keeps one upstream version.
            string(REPLACE "-" "." described "${described}")
            set(KELVORA_VERSION "${PROJECT_VERSION}+git.${described}")
        endif()
        # A new commit or a checkout configures again, so the version keeps up.
        foreach(ref HEAD packed-refs)
            execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --git-path ${ref}
                WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                OUTPUT_VARIABLE path ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
            list(APPEND git_files ${path})
        endforeach()
        execute_process(COMMAND ${GIT_EXECUTABLE} symbolic-ref -q HEAD
            WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
            RESULT_VARIABLE rc OUTPUT_VARIABLE branch ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(rc EQUAL 0)
            execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --git-path ${branch}
                WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                OUTPUT_VARIABLE path ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
            list(APPEND git_files ${path})
        endif()
        foreach(path IN LISTS git_files)
            if(NOT IS_ABSOLUTE "${path}")
                set(path ${PROJECT_SOURCE_DIR}/${path})
            endif()
            if(EXISTS "${path}")
                set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${path}")
            endif()
        endforeach()
    endif()
endif()
message(STATUS "Kelvora version ${KELVORA_VERSION}")

set(kelvora_version_dir ${CMAKE_BINARY_DIR}/version)
configure_file(${CMAKE_CURRENT_LIST_DIR}/KelvoraVersion.h.in ${kelvora_version_dir}/version/KelvoraVersion.h @ONLY)
add_library(kelvora_version INTERFACE)
target_include_directories(kelvora_version INTERFACE ${kelvora_version_dir})
# For the packaging scripts (the installer's name and version resource).
file(CONFIGURE OUTPUT ${kelvora_version_dir}/version.env
    CONTENT "KELVORA_VERSION='${KELVORA_VERSION}'\nKELVORA_NUMERIC_VERSION='${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0.0'\n")
