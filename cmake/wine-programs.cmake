# What every folder of Windows test programs needs, whichever folder is added first: Wine's
# programs, the tools several folders' tests call, ostrell_add_wine_program and
# ostrell_add_wine_test. Each folder includes this file; it runs once, and what it defines is
# global (cache entries and functions), so no folder depends on another having been added.
include_guard(GLOBAL)

# Wine's programs, and the installers' compiler: tests/nsis builds with it, and tests/sdk's
# signed release too. A missing one stops the configuring with the Debian package that has it:
# `./ostrell install-deps` installs them all, `./ostrell run` (which configures without the
# tests) none of the test tools.
function(ostrell_find_test_programs)
    set(missing)
    foreach(tool wine:OSTRELL_WINE:wine wineserver:OSTRELL_WINESERVER:wine
                 wineboot:OSTRELL_WINEBOOT:wine makensis:OSTRELL_MAKENSIS:nsis)
        string(REPLACE ":" ";" tool ${tool})
        list(GET tool 0 program)
        list(GET tool 1 variable)
        list(GET tool 2 package)
        find_program(${variable} ${program})
        if(NOT ${variable})
            list(APPEND missing "${program} (Debian's ${package})")
        endif()
    endforeach()
    if(missing)
        list(JOIN missing ", " missing)
        message(FATAL_ERROR "the Windows build's tests need ${missing}: `./ostrell install-deps` "
                            "installs what every test needs; -DOSTRELL_WINDOWS_TESTS=OFF builds "
                            "the DLLs, the checker and the SDK without them")
    endif()
endfunction()
ostrell_find_test_programs()
# The PE file checks (tests/pe) and the signed release's (tests/sdk).
find_program(OSTRELL_OBJDUMP NAMES ${CMAKE_CXX_COMPILER_TARGET}-objdump ${OSTRELL_MINGW_PREFIX}-objdump
             i686-w64-mingw32-objdump objdump REQUIRED)

# ostrell_add_wine_program(NAME SOURCES...): a Windows program the Wine tests run. Statically
# linked so it needs no mingw runtime DLLs in the prefix; it reaches the module only through
# LoadLibraryA, GetProcAddress and the stdcall pointer, as an installer does.
function(ostrell_add_wine_program name)
    add_executable(${name} ${ARGN})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/ostrellapi)
    target_compile_options(${name} PRIVATE -Wall -Wextra -O2)
    target_link_options(${name} PRIVATE -static -s)
endfunction()

# ostrell_run_in_prefix(VAR): the command line of run-in-prefix.sh, with Wine's programs.
function(ostrell_run_in_prefix out)
    set(${out}
        ${CMAKE_COMMAND} -E env
        WINE=${OSTRELL_WINE} WINESERVER=${OSTRELL_WINESERVER} WINEBOOT=${OSTRELL_WINEBOOT}
        bash ${PROJECT_SOURCE_DIR}/tests/wine/run-in-prefix.sh
        PARENT_SCOPE)
endfunction()

# ostrell_run_in_pristine_copy(VAR): the same, in a private copy of the 32-bit pristine prefix
# that tests/wine's WinePrefix fixture makes.
function(ostrell_run_in_pristine_copy out)
    ostrell_run_in_prefix(run_in_prefix)
    set(${out} ${run_in_prefix} ${CMAKE_BINARY_DIR}/tests/wine/pristine-prefix PARENT_SCOPE)
endfunction()

# ostrell_pristine_prefix(KIND PREFIX_VAR FIXTURE_VAR): the pristine prefix of KIND, "" for the
# 32-bit one or WIN64 for the 64-bit one (as OSTRELL_MODULE_PREFIX names the module's), and the
# fixture of tests/wine that makes it: WinePrefix or WinePrefix64.
function(ostrell_pristine_prefix kind prefix_out fixture_out)
    if(kind STREQUAL WIN64)
        set(${prefix_out} ${CMAKE_BINARY_DIR}/tests/wine/pristine-prefix-win64 PARENT_SCOPE)
        set(${fixture_out} WinePrefix64 PARENT_SCOPE)
    else()
        set(${prefix_out} ${CMAKE_BINARY_DIR}/tests/wine/pristine-prefix PARENT_SCOPE)
        set(${fixture_out} WinePrefix PARENT_SCOPE)
    endif()
endfunction()

# ostrell_add_wine_test(NAME name [WIN64] COMMAND program [args...]): runs the program in a
# private copy of the pristine prefix (tests/wine's WinePrefix fixture makes it); with WIN64 in
# a copy of the 64-bit one (WinePrefix64).
function(ostrell_add_wine_test)
    cmake_parse_arguments(PARSE_ARGV 0 test WIN64 NAME COMMAND)
    if(NOT test_NAME OR NOT test_COMMAND OR test_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR
                "usage: ostrell_add_wine_test(NAME name [WIN64] COMMAND program [args...])")
    endif()
    set(kind)
    if(test_WIN64)
        set(kind WIN64)
    endif()
    ostrell_pristine_prefix("${kind}" prefix fixture)
    ostrell_run_in_prefix(run_in_prefix)
    add_test(NAME ${test_NAME} COMMAND ${run_in_prefix} ${prefix} ${test_COMMAND})
    set_tests_properties(${test_NAME} PROPERTIES FIXTURES_REQUIRED ${fixture} TIMEOUT 120)
endfunction()
