# cmake -DLINTIAN=path -DBUILD=dir -DOUT=dir -DCMAKE_CPACK_COMMAND=cpack -P check_lintian.cmake
# Debian's own checker on the Debian package of BUILD: any error or warning
# fails; informational and pedantic notes are shown and pass.
set(GENERATOR DEB)
include(${CMAKE_CURRENT_LIST_DIR}/make_package.cmake)
execute_process(COMMAND ${LINTIAN} --info --display-info --pedantic ${package}
                RESULT_VARIABLE status OUTPUT_VARIABLE said)
if(NOT status EQUAL 0 OR said MATCHES "(^|\n)[EW]: ")
    message(FATAL_ERROR "lintian (${status}) on ${package}:\n${said}")
endif()
message("${said}")
