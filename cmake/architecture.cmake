# What differs between the 32-bit (x86) and the 64-bit (x64) Windows build, in one place. Each
# has a build folder and a toolchain file of its own (cmake/mingw-w64-i686.cmake,
# cmake/mingw-w64-x86_64.cmake); the folders read the variables set here. The only `if` on the
# architecture left elsewhere is in tests/wine, around the 32-bit prefix and the groups that ask
# a 32-bit process, of which the 64-bit build has none; the folders that only the 32-bit build
# adds are listed here (OSTRELL_MODULE_FOLDERS, OSTRELL_WINE_FOLDERS).
#
#   OSTRELL_ARCH                x86 or x64: the build's name, handed to the file checks too
#   OSTRELL_PROCESSOR_BASELINE  the oldest processor the shipped files run on
#   OSTRELL_UNWIND_TABLES       the module's and the checker's unwind tables: none, or .pdata/.xdata
#   OSTRELL_OLDEST_WINDOWS      the oldest Windows (major, minor) they load on, for the PE header
#   OSTRELL_DLL_ENTRY_POINT     the DLLs' entry point, as the linker names it
#   OSTRELL_C_NAME_PREFIX       what the compiler puts before a C name (the checker's entry point)
#   OSTRELL_NO_SEH              the link option that marks a DLL as calling no SEH handler
#   OSTRELL_RELOCATION_ANCHOR   the source that gives the module a relocation, where its code
#                               has none of its own
#   OSTRELL_DEF                 the module's export list
#   OSTRELL_LINKER_SCRIPT       the DLLs' layout, where it is not ld's own: empty or a script
#   OSTRELL_LLVM_MACHINE        the machine llvm-dlltool writes the import library for
#   OSTRELL_ARCH_IN_NAMES       what the checker's description says of its architecture
#   OSTRELL_MODULE_PREFIX       the Wine prefix the module is asked in: empty for the 32-bit
#                               one, WIN64 for the 64-bit one (as ostrell_add_wine_test takes it)
#   OSTRELL_MAKES_SDK           the build that makes the SDK and runs what asks both modules
#   OSTRELL_MODULE_FOLDERS      the folders of the DLLs the build ships
#   OSTRELL_WINE_FOLDERS        the folders of the tests and programs it runs under Wine

if(NOT WIN32)
    # The host's builds compile the module's logic with the host's compiler, for the host's
    # processor; of these facts the benchmarks' copy of the module's code options takes the
    # unwind tables, which it leaves out as the 32-bit module does.
    set(OSTRELL_ARCH host)
    set(OSTRELL_UNWIND_TABLES -fno-asynchronous-unwind-tables -fno-unwind-tables)
    return()
endif()

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(OSTRELL_ARCH x64)
    # The first x86-64 processors, with SSE2 and nothing later (no SSE3, no AVX), which Windows XP
    # x64 ran on.
    set(OSTRELL_PROCESSOR_BASELINE -march=x86-64 -mtune=generic)
    # x86-64 Windows unwinds a frame by its table entry, so an exception raised below the module's
    # frames (in a Windows call, by a debugger, for a crash dump or a stack walk) reaches the
    # caller's handler through them.
    set(OSTRELL_UNWIND_TABLES -fasynchronous-unwind-tables)
    # Windows XP x64 and Server 2003: Windows 5.2.
    set(OSTRELL_OLDEST_WINDOWS 5 2)
    # x86-64 decorates no name and has one calling convention.
    set(OSTRELL_DLL_ENTRY_POINT DllMain)
    set(OSTRELL_C_NAME_PREFIX "")
    # x86-64 has no frame-based SEH to switch off.
    set(OSTRELL_NO_SEH)
    # The 64-bit code addresses everything relative to the instruction: one pointer, kept by the
    # linker, gives the module its relocation.
    set(OSTRELL_RELOCATION_ANCHOR ${PROJECT_SOURCE_DIR}/ostrellapi/relocation_anchor.cpp)
    set(OSTRELL_DEF ${PROJECT_SOURCE_DIR}/ostrellapi/ostrellapi-x64.def)
    # Fewer sections than ld's own layout, each of them rounded up to 512 bytes in the file: the
    # unwind information and the import tables share .rdata with the constants (the script says
    # why Windows XP x64 and later load it so).
    set(OSTRELL_LINKER_SCRIPT ${PROJECT_SOURCE_DIR}/ostrellapi/module-x64.ld)
    set(OSTRELL_LLVM_MACHINE i386:x86-64)
    set(OSTRELL_ARCH_IN_NAMES " (64-bit)")
    # A 64-bit process, as the module serves.
    set(OSTRELL_MODULE_PREFIX WIN64)
    # The 64-bit module's own build: its files and their tests. The 32-bit build holds these
    # files too, for the SDK and the tests that ask both modules, from a 64-bit build of its own
    # or from this one (cmake/x64-build.cmake).
    set(OSTRELL_MAKES_SDK FALSE)
    set(OSTRELL_MODULE_FOLDERS ostrellapi)
    set(OSTRELL_WINE_FOLDERS tests/wine tests/sdk bench/windows)
else()
    set(OSTRELL_ARCH x86)
    # An 80386 with its 80387, the least that Windows 95 runs on. mingw-w64 targets the Pentium
    # Pro unless told otherwise, and its CMOV and FCOMI would fault on the Pentiums, 486s and
    # 386s that Windows 95 to 2000 ran on.
    set(OSTRELL_PROCESSOR_BASELINE -march=i386 -mtune=generic)
    # 32-bit SEH is frame-based and needs no tables; its frames are records chained from fs:[0],
    # not EBP, so the code keeps no frame pointer either, and EBP is one more register (the
    # 32-bit module some 400 bytes smaller).
    set(OSTRELL_UNWIND_TABLES -fno-asynchronous-unwind-tables -fno-unwind-tables
        -fomit-frame-pointer)
    # Windows 95 and NT 4.0.
    set(OSTRELL_OLDEST_WINDOWS 4 0)
    # The stdcall entry point with its decoration; C names take an underscore.
    set(OSTRELL_DLL_ENTRY_POINT _DllMain@12)
    set(OSTRELL_C_NAME_PREFIX _)
    set(OSTRELL_NO_SEH -Wl,--no-seh)
    # The 32-bit code addresses its data absolutely, which gives it relocations.
    set(OSTRELL_RELOCATION_ANCHOR)
    # It maps the stdcall name _OstrellCompatibilityCheck@4 to the undecorated one.
    set(OSTRELL_DEF ${PROJECT_SOURCE_DIR}/ostrellapi/ostrellapi.def)
    # Fewer sections than ld's own layout: the constants share .edata with the export table;
    # the import tables keep their .idata, where the loaders of Windows 95 and NT 4.0 write the
    # addresses they bind (the script says why every loader reads the module so).
    set(OSTRELL_LINKER_SCRIPT ${PROJECT_SOURCE_DIR}/ostrellapi/module-x86.ld)
    set(OSTRELL_LLVM_MACHINE i386)
    set(OSTRELL_ARCH_IN_NAMES "")
    set(OSTRELL_MODULE_PREFIX)
    # The whole SDK: the 64-bit module and checker from its own 64-bit build in x64/, and the
    # custom action DLL, whose 32-bit form serves x64 packages too; so the installers' tests,
    # the SDK's and those that ask both modules are this build's.
    set(OSTRELL_MAKES_SDK TRUE)
    set(OSTRELL_MODULE_FOLDERS ostrellapi ostrellmsi)
    set(OSTRELL_WINE_FOLDERS tests/wine tests/nsis tests/inno tests/sdk tests/msi bench/windows)
endif()

# The linker's version fields take the two numbers apart.
list(GET OSTRELL_OLDEST_WINDOWS 0 OSTRELL_OLDEST_WINDOWS_MAJOR)
list(GET OSTRELL_OLDEST_WINDOWS 1 OSTRELL_OLDEST_WINDOWS_MINOR)
