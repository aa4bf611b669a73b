# cmake -DBUILD=dir -DOUT=dir -DGENERATOR=DEB|ZIP -P check_package.cmake
# Builds the package of BUILD and checks what it holds.
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${CMAKE_CPACK_COMMAND} -G ${GENERATOR} -B ${OUT}
                WORKING_DIRECTORY ${BUILD} RESULT_VARIABLE status OUTPUT_VARIABLE said
                ERROR_VARIABLE said)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cpack -G ${GENERATOR} failed:\n${said}")
endif()
if(GENERATOR STREQUAL "DEB")
    file(GLOB package ${OUT}/*.deb)
    execute_process(COMMAND dpkg-deb --contents ${package} OUTPUT_VARIABLE contents)
    execute_process(COMMAND dpkg-deb --field ${package} Section Depends Description
                    OUTPUT_VARIABLE fields)
    set(wanted ./usr/bin/keyremote ./usr/bin/keyremote-monitor
               ./usr/share/man/man1/keyremote.1.gz ./usr/share/man/man1/keyremote-monitor.1.gz)
    foreach(field "Section: games" "Depends: [^\n]*libc6" "Description: send key presses")
        if(NOT fields MATCHES "${field}")
            message(FATAL_ERROR "the package lacks \"${field}\":\n${fields}")
        endif()
    endforeach()
else()
    file(GLOB package ${OUT}/*.zip)
    execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${package} OUTPUT_VARIABLE contents)
    set(wanted keyremote.exe keyremote-monitor.exe README.txt)
endif()
foreach(file ${wanted})
    string(REPLACE "." "\\." pattern "${file}")
    if(NOT contents MATCHES "(^|\n| )${pattern}\n")
        message(FATAL_ERROR "${package} lacks ${file}:\n${contents}")
    endif()
endforeach()
