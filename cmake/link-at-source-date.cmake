# Runs the link command given after `--` with SOURCE_DATE_EPOCH set, since the linker writes
# that time into the PE header and the export table instead of the clock's. A value set by the
# caller is kept; otherwise it is the time of the commit being built, or 0 when the sources are
# not in git (commit-time.cmake).
# Usage: cmake -DOSTRELL_SOURCE_DIR=dir -P link-at-source-date.cmake -- command...
set(command)
set(after_separator FALSE)
foreach(index RANGE 1 ${CMAKE_ARGC})
    if(index EQUAL CMAKE_ARGC)
        break()
    endif()
    if(after_separator)
        list(APPEND command "${CMAKE_ARGV${index}}")
    elseif(CMAKE_ARGV${index} STREQUAL "--")
        set(after_separator TRUE)
    endif()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/commit-time.cmake)
ostrell_commit_time("${OSTRELL_SOURCE_DIR}" commit_time)
set(ENV{SOURCE_DATE_EPOCH} ${commit_time})

execute_process(COMMAND ${command} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    # The linker has said why above.
    message(FATAL_ERROR "the link failed")
endif()
