# cmake -DGROFF=path -DPAGES=a;b -DVERSION=x.y.z -DPROGRAM=keyremote -P check_man_pages.cmake
# Every page renders with every groff warning on, says nothing, and carries the
# build's version; keyremote's page quotes its usage line exactly as PROGRAM
# writes it (the diagnostics say "in these exact words").
foreach(page ${PAGES})
    execute_process(COMMAND ${GROFF} -ww -z -man ${page}
                    RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE complained)
    if(NOT status EQUAL 0 OR NOT "${said}${complained}" STREQUAL "")
        message(FATAL_ERROR "${page} does not render cleanly (${status}):\n${said}${complained}")
    endif()
    file(STRINGS ${page} title REGEX "^\\.TH ")
    if(NOT title MATCHES " \"keyremote ${VERSION}\" ")
        message(FATAL_ERROR "${page} does not carry version ${VERSION}: ${title}")
    endif()
endforeach()

# The usage line as the program writes it, named as the page names it, and
# without the trailing blank, which a rendered page cannot show.
execute_process(COMMAND ${PROGRAM} ERROR_VARIABLE usage OUTPUT_QUIET)
string(REGEX REPLACE "^usage:  [^ ]*keyremote " "usage:  keyremote " usage "${usage}")
string(REGEX REPLACE " *\n$" "" usage "${usage}")
if(NOT usage MATCHES "^usage:  keyremote ")
    message(FATAL_ERROR "${PROGRAM} wrote no usage line: ${usage}")
endif()
list(FILTER PAGES INCLUDE REGEX "/keyremote\\.1$")
# Plain text, on lines long enough that nothing wraps.
execute_process(COMMAND ${GROFF} -man -Tascii -P-bcou -rLL=200n ${PAGES}
                OUTPUT_VARIABLE rendered RESULT_VARIABLE status)
string(FIND "${rendered}" "${usage}\n" at)
if(NOT status EQUAL 0 OR at EQUAL -1)
    message(FATAL_ERROR "${PAGES} does not show the usage line \"${usage}\":\n${rendered}")
endif()
