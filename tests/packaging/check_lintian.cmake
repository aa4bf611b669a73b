# cmake -DLINTIAN=path -DPACKAGES=dir -P check_lintian.cmake
# Debian's own checker on the package in PACKAGES: any error or warning fails;
# informational and pedantic notes are shown and pass.
file(GLOB package ${PACKAGES}/*.deb)
list(LENGTH package count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "not one package in ${PACKAGES}: ${package}")
endif()
execute_process(COMMAND ${LINTIAN} --info --display-info --pedantic ${package}
                RESULT_VARIABLE status OUTPUT_VARIABLE said)
if(NOT status EQUAL 0 OR said MATCHES "(^|\n)[EW]: ")
    message(FATAL_ERROR "lintian (${status}) on ${package}:\n${said}")
endif()
message("${said}")
