# The Ostrell SDK for CMake projects: find_package(Ostrell 1.1 CONFIG REQUIRED), with the SDK's
# folder in CMAKE_PREFIX_PATH or Ostrell_DIR set to this folder (SDK/lib/cmake/Ostrell; a
# cross-compiling toolchain that searches only its own root for packages needs Ostrell_DIR). It
# gives, for the architecture of the project's build (CMAKE_SIZEOF_VOID_P: 4 for a 32-bit
# program, 8 for a 64-bit one):
#
#   Ostrell::ostrellapi  ostrellapi.dll as an imported library: the SDK's include/ for
#                        ostrellapi.h, the import library of lib/ (lib/x64/ for 64-bit), and the
#                        DLL of bin/ (bin/x64/) as its location, which $<TARGET_FILE:...> and
#                        $<TARGET_RUNTIME_DLLS:...> name, to copy beside a program or to pack
#   Ostrell_DLL          that DLL's path, for installers built by CMake (makensis -DOSTRELL_DLL=)
#   Ostrell_CHECKER      the checker of that architecture, bin/ostrell-check.exe (bin/x64/)
#   Ostrell_MSI_DLL      bin/ostrellmsi.dll, the Windows Installer custom action (one for both)
#
# mingw-w64's compilers link with libostrellapi.dll.a, every other Windows toolchain (MSVC,
# clang-cl) with ostrellapi.lib.

get_filename_component(_ostrell_sdk "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(_ostrell_folder /x64)
elseif(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(_ostrell_folder "")
else()
    set(Ostrell_FOUND FALSE)
    set(Ostrell_NOT_FOUND_MESSAGE
        "the build's architecture is not known (CMAKE_SIZEOF_VOID_P is not set): enable C or C++ in project() before find_package(Ostrell)")
    return()
endif()
if(MINGW)
    set(_ostrell_import_library libostrellapi.dll.a)
else()
    set(_ostrell_import_library ostrellapi.lib)
endif()

set(Ostrell_DLL "${_ostrell_sdk}/bin${_ostrell_folder}/ostrellapi.dll")
set(Ostrell_CHECKER "${_ostrell_sdk}/bin${_ostrell_folder}/ostrell-check.exe")
set(Ostrell_MSI_DLL "${_ostrell_sdk}/bin/ostrellmsi.dll")
set(_ostrell_import_library "${_ostrell_sdk}/lib${_ostrell_folder}/${_ostrell_import_library}")
foreach(_ostrell_file "${Ostrell_DLL}" "${_ostrell_import_library}"
                     "${_ostrell_sdk}/include/ostrellapi.h")
    if(NOT EXISTS "${_ostrell_file}")
        set(Ostrell_FOUND FALSE)
        set(Ostrell_NOT_FOUND_MESSAGE "the SDK in ${_ostrell_sdk} has no ${_ostrell_file}")
        return()
    endif()
endforeach()

if(NOT TARGET Ostrell::ostrellapi)
    add_library(Ostrell::ostrellapi SHARED IMPORTED)
    set_target_properties(Ostrell::ostrellapi PROPERTIES
        IMPORTED_LOCATION "${Ostrell_DLL}"
        IMPORTED_IMPLIB "${_ostrell_import_library}"
        INTERFACE_INCLUDE_DIRECTORIES "${_ostrell_sdk}/include")
endif()
unset(_ostrell_sdk)
unset(_ostrell_folder)
unset(_ostrell_import_library)
unset(_ostrell_file)
