# The SDK's own README, for installer authors, from sdk/README.md.in. The SDK holds no docs/
# pages, so the facts it shares with the source tree's pages are written once, in those pages,
# between `<!-- name -->` and `<!-- /name -->`, and copied in here as they are:
#   @OSTRELL_CALL@           README.md: the call, its argument, the bits, the return value
#   @OSTRELL_C_CALL@         README.md: loading the DLL from C by its full path
#   @OSTRELL_C_LINK@         docs/c.md: linking a 32-bit and a 64-bit program, the version
#                            macros, an import library of one's own, the CMake package
#   @OSTRELL_NSIS_LOG@       docs/nsis.md: where an NSIS installer's log goes
#   @OSTRELL_INNO_BUILD@     docs/inno-setup.md: compiling the example, Setup outside the SDK
#   @OSTRELL_MSI_X64@        docs/msi.md: a 64-bit package with wixl
#   @OSTRELL_MSI_WARN@       docs/msi.md: what warning means in a package without dialogs
#   @OSTRELL_APPLY_STATE@    sdk/states/README.md: applying a machine state, an unsupported Windows
#   @OSTRELL_NSIS_VERSIONS@  docs/nsis.md: which NSIS the include serves, and why 3.11 is best
#   @OSTRELL_POLICY@         README.md: what the examples do with the answer
#   @OSTRELL_SUPPORTED_SYSTEMS@  README.md: the Windows and processors the DLLs run on
#   @OSTRELL_EXIT_STATUSES@  docs/checker.md: the checker's exit statuses
#   @OSTRELL_PRODUCT_KEY@    docs/answers.md: where the product key is read, and what counts
#   @OSTRELL_PROFILE_FILES@  docs/answers.md: the files looked at in each profile, and how each
#                            is read (extensions.json in pieces of 64 KiB)
# A section must therefore link to nothing but the README's own headings. The Windows build
# includes this file; the host test DocsSdkReadmeWritten runs it as a script,
#   cmake -DOSTRELL_SOURCE_DIR=dir -DPROJECT_VERSION=x.y.z -DOUTPUT=file -P sdk-readme.cmake
# and checks the links of what it writes.

# Sets variable to the text of page between its markers for name; stops the build when the
# markers are not there, rather than copying the whole page or nothing.
function(ostrell_page_section variable page name)
    file(READ ${page} text)
    set(open "<!-- ${name} -->\n")
    string(FIND "${text}" "${open}" begin)
    string(FIND "${text}" "<!-- /${name} -->" end)
    if(begin EQUAL -1 OR end LESS begin)
        message(FATAL_ERROR "${page} has no section between <!-- ${name} --> and <!-- /${name} -->")
    endif()
    string(LENGTH "${open}" open_length)
    math(EXPR begin "${begin} + ${open_length}")
    math(EXPR length "${end} - ${begin}")
    string(SUBSTRING "${text}" ${begin} ${length} section)
    set(${variable} "${section}" PARENT_SCOPE)
    if(NOT CMAKE_SCRIPT_MODE_FILE)
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${page})
    endif()
endfunction()

# Writes the SDK's README to output; every @NAME@ in the template must have a value.
function(ostrell_sdk_readme source_dir output)
    ostrell_page_section(OSTRELL_CALL ${source_dir}/README.md call)
    ostrell_page_section(OSTRELL_C_CALL ${source_dir}/README.md c-call)
    ostrell_page_section(OSTRELL_C_LINK ${source_dir}/docs/c.md c-link)
    ostrell_page_section(OSTRELL_NSIS_LOG ${source_dir}/docs/nsis.md nsis-log)
    ostrell_page_section(OSTRELL_NSIS_WRONG_MODULE ${source_dir}/docs/nsis.md nsis-wrong-module)
    ostrell_page_section(OSTRELL_MSI_WRONG_MODULE ${source_dir}/docs/msi.md msi-wrong-module)
    ostrell_page_section(OSTRELL_INNO_BUILD ${source_dir}/docs/inno-setup.md inno-build)
    ostrell_page_section(OSTRELL_MSI_X64 ${source_dir}/docs/msi.md msi-x64)
    ostrell_page_section(OSTRELL_MSI_WARN ${source_dir}/docs/msi.md msi-warn)
    ostrell_page_section(OSTRELL_APPLY_STATE ${source_dir}/sdk/states/README.md apply-state)
    ostrell_page_section(OSTRELL_POLICY ${source_dir}/README.md policy)
    ostrell_page_section(OSTRELL_SUPPORTED_SYSTEMS ${source_dir}/README.md supported-systems)
    ostrell_page_section(OSTRELL_NSIS_VERSIONS ${source_dir}/docs/nsis.md nsis-versions)
    ostrell_page_section(OSTRELL_EXIT_STATUSES ${source_dir}/docs/checker.md exit-statuses)
    ostrell_page_section(OSTRELL_PRODUCT_KEY ${source_dir}/docs/answers.md product-key)
    ostrell_page_section(OSTRELL_PROFILE_FILES ${source_dir}/docs/answers.md profile-files)
    set(template ${source_dir}/sdk/README.md.in)
    file(READ ${template} text)
    string(REGEX MATCHALL "@[A-Za-z_0-9]+@" names "${text}")
    foreach(name IN LISTS names)
        string(REPLACE "@" "" name ${name})
        if(NOT DEFINED ${name})
            message(FATAL_ERROR "${template} names @${name}@, which has no value")
        endif()
    endforeach()
    configure_file(${template} ${output} @ONLY)
endfunction()

# Run as a script: write it.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    ostrell_sdk_readme("${OSTRELL_SOURCE_DIR}" "${OUTPUT}")
endif()
