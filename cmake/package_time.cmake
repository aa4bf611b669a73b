# Read by cpack before it makes each package. The DEB and ZIP generators give
# every file and the archives themselves the time in SOURCE_DATE_EPOCH when it
# is set, so two builds of one commit give the same bytes. Unless the caller
# sets it, it is the time of the commit; outside a git checkout, a fixed time
# (1 January 2026, 00:00 UTC), so that such builds still agree.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    set(epoch 1767225600)
    if(CPACK_KEYREMOTE_GIT)
        execute_process(COMMAND ${CPACK_KEYREMOTE_GIT} log -1 --format=%ct
                        WORKING_DIRECTORY ${CPACK_KEYREMOTE_SOURCE_DIR}
                        RESULT_VARIABLE status OUTPUT_VARIABLE commit_time ERROR_QUIET
                        OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(status EQUAL 0 AND commit_time MATCHES "^[0-9]+$")
            set(epoch ${commit_time})
        endif()
    endif()
    set(ENV{SOURCE_DATE_EPOCH} ${epoch})
endif()
# A ZIP holds its times as the local time of the machine that makes it.
set(ENV{TZ} UTC0)
