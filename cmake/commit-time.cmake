# The time the build's files carry: SOURCE_DATE_EPOCH when the caller sets it, else the time of
# the commit being built, else 0 (sources outside git). The one place that time is taken: the
# link step includes this file, and tools/make-sdk.sh and the SDK's tests run it as a script,
#   cmake -DOSTRELL_SOURCE_DIR=dir -P commit-time.cmake
# which prints the time.
function(ostrell_commit_time source_dir out)
    if(DEFINED ENV{SOURCE_DATE_EPOCH})
        set(${out} "$ENV{SOURCE_DATE_EPOCH}" PARENT_SCOPE)
        return()
    endif()
    set(time 0)
    find_program(git_program git)
    if(git_program)
        execute_process(COMMAND ${git_program} -C ${source_dir} log -1 --format=%ct
                        OUTPUT_VARIABLE git_time OUTPUT_STRIP_TRAILING_WHITESPACE
                        RESULT_VARIABLE git_result ERROR_QUIET)
        if(git_result EQUAL 0 AND git_time MATCHES "^[0-9]+$")
            set(time ${git_time})
        endif()
    endif()
    set(${out} ${time} PARENT_SCOPE)
endfunction()

# Run as a script: print it.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    ostrell_commit_time("${OSTRELL_SOURCE_DIR}" time)
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${time}")
endif()
