# The 64-bit module, its checker and its import libraries (and, with the tests, the 64-bit C
# caller of the tests that ask both modules), which the 32-bit build's tests and SDK hold, built
# as a step of this build (the target ostrell_x64) in one of two places:
#
# - by default, x64/ of this build folder: the same sources configured again with the x86-64
#   toolchain, so that the 32-bit build needs no other folder and no order of builds
#   (`cmake --workflow --preset windows-x86` alone);
# - with OSTRELL_X64_FROM, a windows-x64 build folder of this source tree, configured with the
#   same build type and tests setting: the targets are built there (which finds them up to date
#   when that build was just built) and nothing is configured a second time. `./ostrell test`
#   names build/windows-x64, which it builds first, so the 64-bit module is compiled once.
#
# Either way the files are the same bytes as the windows-x64 preset's (the build is
# reproducible); that build runs the 64-bit module's own tests.
#
# Sets OSTRELL_X64_BUILD to the folder the files are in and OSTRELL_X64_MODULE_COPY to the 64-bit
# module's copy in bin/x64/; without the x86-64 compiler, where no test needs it, both are empty
# and the build makes the 32-bit files alone.

set(OSTRELL_X64_FROM "" CACHE PATH
    "a windows-x64 build folder to build and take the 64-bit files from; empty: x64/ of this one")
# OSTRELL_X64_BUILD is this file's answer, not a setting: a cache entry of that name would show
# through wherever the variable is empty, so none is kept.
unset(OSTRELL_X64_BUILD CACHE)
set(OSTRELL_X64_BUILD)
set(OSTRELL_X64_MODULE_COPY)

set(x64_toolchain ${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake)
# The compiler that toolchain file names.
find_program(OSTRELL_X64_CXX x86_64-w64-mingw32-g++)
if(NOT OSTRELL_X64_CXX)
    if(OSTRELL_WINDOWS_TESTS AND CMAKE_HOST_UNIX)
        message(FATAL_ERROR
                "no x86_64-w64-mingw32-g++: this build makes the 64-bit module too, which its "
                "tests and SDK hold (Debian: apt install g++-mingw-w64-x86-64)")
    endif()
    message(WARNING
            "no x86_64-w64-mingw32-g++: this build makes the 32-bit files only, without bin/x64 "
            "and lib/x64 (Debian: apt install g++-mingw-w64-x86-64)")
    return()
endif()

if(OSTRELL_X64_FROM)
    # What that folder was configured with must be what this build would configure x64/ with.
    if(NOT EXISTS ${OSTRELL_X64_FROM}/CMakeCache.txt)
        message(FATAL_ERROR "OSTRELL_X64_FROM: ${OSTRELL_X64_FROM} is no configured build folder")
    endif()
    load_cache(${OSTRELL_X64_FROM} READ_WITH_PREFIX from_ CMAKE_HOME_DIRECTORY
               CMAKE_TOOLCHAIN_FILE CMAKE_BUILD_TYPE CMAKE_GENERATOR OSTRELL_WINDOWS_TESTS)
    file(REAL_PATH "${from_CMAKE_HOME_DIRECTORY}" from_source)
    file(REAL_PATH "${PROJECT_SOURCE_DIR}" this_source)
    file(REAL_PATH "${from_CMAKE_TOOLCHAIN_FILE}" from_toolchain BASE_DIRECTORY ${OSTRELL_X64_FROM})
    file(REAL_PATH "${x64_toolchain}" this_toolchain)
    set(from_tests OFF)
    if(from_OSTRELL_WINDOWS_TESTS)
        set(from_tests ON)
    endif()
    set(this_tests OFF)
    if(OSTRELL_WINDOWS_TESTS)
        set(this_tests ON)
    endif()
    set(differences)
    foreach(fact source toolchain tests)
        if(NOT from_${fact} STREQUAL this_${fact})
            list(APPEND differences "${fact} ${from_${fact}}, not ${this_${fact}}")
        endif()
    endforeach()
    foreach(fact CMAKE_BUILD_TYPE CMAKE_GENERATOR)
        if(NOT from_${fact} STREQUAL ${fact})
            list(APPEND differences "${fact} ${from_${fact}}, not ${${fact}}")
        endif()
    endforeach()
    if(differences)
        list(JOIN differences "; " differences)
        message(FATAL_ERROR "OSTRELL_X64_FROM: ${OSTRELL_X64_FROM} is not a 64-bit build of "
                            "this tree as this build would make one: ${differences}")
    endif()
    set(OSTRELL_X64_BUILD ${OSTRELL_X64_FROM})
    # Configured already, by its own preset. (An empty command would be dropped from the list
    # below, and ExternalProject would configure the folder itself.)
    set(x64_configure CONFIGURE_COMMAND ${CMAKE_COMMAND} -E echo
        "${OSTRELL_X64_FROM}: configured by its own preset")
else()
    set(OSTRELL_X64_BUILD ${CMAKE_BINARY_DIR}/x64)
    set(x64_configure
        CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${x64_toolchain}
                   -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
                   -DOSTRELL_WINDOWS_TESTS=${OSTRELL_WINDOWS_TESTS})
endif()

set(x64_targets ostrellapi ostrell-check ostrellapi_msvc_import_library)
set(x64_files bin/ostrellapi.dll bin/ostrell-check.exe lib/libostrellapi.dll.a lib/ostrellapi.lib)
if(OSTRELL_WINDOWS_TESTS AND CMAKE_HOST_UNIX)
    list(APPEND x64_targets ostrell_wine_caller)
    list(APPEND x64_files bin/ostrell_wine_caller.exe)
endif()
list(TRANSFORM x64_files PREPEND ${OSTRELL_X64_BUILD}/)

# Under make, the 64-bit build's make takes its share of this build's jobs (-j) through $(MAKE).
if(CMAKE_GENERATOR MATCHES "Makefiles")
    set(x64_build_command $(MAKE) ${x64_targets})
else()
    set(x64_build_command ${CMAKE_COMMAND} --build <BINARY_DIR> --target ${x64_targets})
endif()

include(ExternalProject)
ExternalProject_Add(ostrell_x64
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${OSTRELL_X64_BUILD}
    ${x64_configure}
    BUILD_COMMAND ${x64_build_command}
    # Run every time: the 64-bit build itself knows what is out of date.
    BUILD_ALWAYS TRUE
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${x64_files})

# The 64-bit module copied into bin/x64, where the SDK has it, for the tests that take the SDK's
# layout (the NSIS include finds it there).
set(OSTRELL_X64_MODULE_COPY ${CMAKE_BINARY_DIR}/bin/x64/ostrellapi.dll)
add_custom_command(OUTPUT ${OSTRELL_X64_MODULE_COPY}
    COMMAND ${CMAKE_COMMAND} -E copy ${OSTRELL_X64_BUILD}/bin/ostrellapi.dll
            ${OSTRELL_X64_MODULE_COPY}
    DEPENDS ostrell_x64 ${OSTRELL_X64_BUILD}/bin/ostrellapi.dll
    COMMENT "Taking the 64-bit module from ${OSTRELL_X64_BUILD}"
    VERBATIM)
add_custom_target(ostrell_x64_module ALL DEPENDS ${OSTRELL_X64_MODULE_COPY})
