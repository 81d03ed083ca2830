# Runs the link command given after `--` with SOURCE_DATE_EPOCH set, since the linker writes
# that time into the PE header and the export table instead of the clock's. A value set by the
# caller is kept; otherwise it is the time of the commit being built, or 0 when the sources are
# not in git. Usage: cmake -DOSTRELL_SOURCE_DIR=dir -P link-at-source-date.cmake -- command...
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

if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    set(commit_time 0)
    find_program(git_program git)
    if(git_program)
        execute_process(COMMAND ${git_program} -C ${OSTRELL_SOURCE_DIR} log -1 --format=%ct
                        OUTPUT_VARIABLE git_time OUTPUT_STRIP_TRAILING_WHITESPACE
                        RESULT_VARIABLE git_result ERROR_QUIET)
        if(git_result EQUAL 0 AND git_time MATCHES "^[0-9]+$")
            set(commit_time ${git_time})
        endif()
    endif()
    set(ENV{SOURCE_DATE_EPOCH} ${commit_time})
endif()

execute_process(COMMAND ${command} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    # The linker has said why above.
    message(FATAL_ERROR "the link failed")
endif()
