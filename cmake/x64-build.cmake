# The 32-bit build's own 64-bit build: the 64-bit module, its checker and its import libraries
# (and, with the tests, the 64-bit C caller of the tests that ask both modules), which the 32-bit
# build's tests and SDK hold. The same sources are configured again with the x86-64 toolchain
# into x64/ of the build folder and built as a step of this build (the target ostrell_x64), so
# the 32-bit build needs no other folder and no order of builds. The files are the same bytes as
# the windows-x64 preset's (the build is reproducible); that build runs the 64-bit module's own
# tests.
#
# Sets OSTRELL_X64_BUILD to that folder and OSTRELL_X64_MODULE_COPY to the 64-bit module's copy
# in bin/x64/; without the x86-64 compiler, where no test needs it, both are empty and the build
# makes the 32-bit files alone.

# A separate windows-x64 build folder was named here once; it is no longer read.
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

set(OSTRELL_X64_BUILD ${CMAKE_BINARY_DIR}/x64)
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
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${x64_toolchain}
               -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
               -DOSTRELL_WINDOWS_TESTS=${OSTRELL_WINDOWS_TESTS}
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
