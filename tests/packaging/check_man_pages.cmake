# cmake -DGROFF=path -DPAGES=a;b -P check_man_pages.cmake
# Every page renders with every groff warning on, and says nothing.
foreach(page ${PAGES})
    execute_process(COMMAND ${GROFF} -ww -z -man ${page}
                    RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE complained)
    if(NOT status EQUAL 0 OR NOT "${said}${complained}" STREQUAL "")
        message(FATAL_ERROR "${page} does not render cleanly (${status}):\n${said}${complained}")
    endif()
endforeach()
