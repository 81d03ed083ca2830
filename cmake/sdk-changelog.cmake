# The SDK's CHANGELOG.md: the source tree's without its [Unreleased] section, so the SDK tells
# released versions only. The section runs from its heading `## [Unreleased]` to the next
# release's `## [` heading (or the end); a changelog without one is copied as it is. The Windows
# build includes this file; run as a script it writes one:
#   cmake -DOSTRELL_SOURCE_DIR=dir -DOUTPUT=file -P sdk-changelog.cmake

# Writes the SDK's changelog to output, touching it only when its text changes.
function(ostrell_sdk_changelog source_dir output)
    set(changelog ${source_dir}/CHANGELOG.md)
    file(READ ${changelog} text)
    string(FIND "${text}" "\n## [Unreleased]" begin)
    if(NOT begin EQUAL -1)
        math(EXPR begin "${begin} + 1")
        string(SUBSTRING "${text}" 0 ${begin} head)
        string(SUBSTRING "${text}" ${begin} -1 rest)
        # The next release's heading, after the section's own.
        string(SUBSTRING "${rest}" 1 -1 after_heading)
        string(FIND "${after_heading}" "\n## [" next)
        set(tail "")
        if(NOT next EQUAL -1)
            math(EXPR next "${next} + 2")
            string(SUBSTRING "${rest}" ${next} -1 tail)
        endif()
        set(text "${head}${tail}")
    endif()
    # configure_file's COPYONLY leaves the output alone when the text is the same.
    file(WRITE ${output}.new "${text}")
    configure_file(${output}.new ${output} COPYONLY)
    file(REMOVE ${output}.new)
    if(NOT CMAKE_SCRIPT_MODE_FILE)
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog})
    endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    ostrell_sdk_changelog("${OSTRELL_SOURCE_DIR}" "${OUTPUT}")
endif()
