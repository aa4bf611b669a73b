# run(command...): runs it and stops the check with its output when it fails;
# what it printed is left in `said` for the caller.
function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE said
                    ERROR_VARIABLE said)
    if(NOT status EQUAL 0)
        string(REPLACE ";" " " command "${ARGN}")
        message(FATAL_ERROR "failed (${status}): ${command}\n${said}")
    endif()
    set(said "${said}" PARENT_SCOPE)
endfunction()
