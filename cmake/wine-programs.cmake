# What every folder of Windows test programs needs, whichever folder is added first: Wine's
# programs, the tools several folders' tests call, and ostrell_add_wine_program. Each folder
# includes this file; it runs once.
include_guard(GLOBAL)

find_program(OSTRELL_WINE wine REQUIRED)
find_program(OSTRELL_WINESERVER wineserver REQUIRED)
find_program(OSTRELL_WINEBOOT wineboot REQUIRED)
# The installers' compiler: tests/nsis builds with it, and tests/sdk's signed release too.
find_program(OSTRELL_MAKENSIS makensis REQUIRED)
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
