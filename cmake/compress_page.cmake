# cmake -DGZIP=gzip -DPAGE=file -P compress_page.cmake: writes PAGE.gz beside it.
# Debian wants manual pages and changelogs at gzip's best compression, and
# without the file's name and time, so that every build gives the same bytes.
execute_process(COMMAND ${GZIP} -9 -n -c ${PAGE} OUTPUT_FILE ${PAGE}.gz
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    file(REMOVE ${PAGE}.gz)
    message(FATAL_ERROR "${GZIP} could not compress ${PAGE}: ${status}")
endif()
