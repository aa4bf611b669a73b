# cmake -DGROFF=path -DPAGES=a;b -DVERSION=x.y.z -DPROGRAM=keyremote -P check_man_pages.cmake
# Every page renders with every groff warning on, says nothing, and carries the
# build's version; it says the same in plain ASCII (what man shows in the C
# locale) as in UTF-8, but for the hyphens, minus signs and quotes that UTF-8
# draws as their own characters; keyremote's page quotes its usage line exactly
# as PROGRAM writes it (the diagnostics say "in these exact words").
foreach(page ${PAGES})
    # Plain text, on lines long enough that nothing wraps.
    foreach(device ascii utf8)
        execute_process(COMMAND ${GROFF} -ww -man -T${device} -P-bcou -rLL=200n ${page}
                        RESULT_VARIABLE status OUTPUT_VARIABLE rendered_${device}
                        ERROR_VARIABLE complained)
        if(NOT status EQUAL 0 OR NOT complained STREQUAL "")
            message(FATAL_ERROR "${page} does not render cleanly for ${device} (${status}):\n"
                                "${complained}")
        endif()
    endforeach()
    foreach(pair "‐|-" "−|-" "‘|`" "’|'" "“|\"" "”|\"")
        string(REPLACE "|" ";" pair "${pair}")
        list(GET pair 0 drawn)
        list(GET pair 1 plain)
        string(REPLACE "${drawn}" "${plain}" rendered_utf8 "${rendered_utf8}")
    endforeach()
    if(NOT rendered_ascii STREQUAL rendered_utf8)
        file(WRITE ${page}.ascii.txt "${rendered_ascii}")
        file(WRITE ${page}.utf8.txt "${rendered_utf8}")
        execute_process(COMMAND diff ${page}.ascii.txt ${page}.utf8.txt OUTPUT_VARIABLE difference)
        message(FATAL_ERROR "${page} says other things in ASCII and in UTF-8:\n${difference}")
    endif()
    if(page MATCHES "/keyremote\\.1$")
        set(keyremote_page "${rendered_ascii}")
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
string(FIND "${keyremote_page}" "${usage}\n" at)
if(at EQUAL -1)
    message(FATAL_ERROR "keyremote.1 does not show the usage line \"${usage}\":\n${keyremote_page}")
endif()
