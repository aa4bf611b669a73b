# include()d with BUILD, OUT, GENERATOR and CMAKE_CPACK_COMMAND set: makes the
# package of BUILD in a fresh OUT and sets `package` to its file.
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${CMAKE_CPACK_COMMAND} -G ${GENERATOR} -B ${OUT}
                WORKING_DIRECTORY ${BUILD} RESULT_VARIABLE status OUTPUT_VARIABLE said
                ERROR_VARIABLE said)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cpack -G ${GENERATOR} failed:\n${said}")
endif()
string(TOLOWER ${GENERATOR} extension)
file(GLOB package ${OUT}/*.${extension})
list(LENGTH package count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "not one package in ${OUT}: ${package}")
endif()
