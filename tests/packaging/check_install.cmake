# cmake -DBUILD=dir -DPREFIX=dir -P check_install.cmake
# Installs into a fresh prefix, then runs the installed program once.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
foreach(file bin/keyremote bin/keyremote-monitor share/man/man1/keyremote.1.gz
             share/man/man1/keyremote-monitor.1.gz share/doc/keyremote/copyright
             share/doc/keyremote/changelog.gz share/bash-completion/completions/keyremote
             share/bash-completion/completions/keyremote-monitor
             share/zsh/vendor-completions/_keyremote)
    if(NOT EXISTS ${PREFIX}/${file})
        message(FATAL_ERROR "not installed: ${file}")
    endif()
endforeach()
execute_process(COMMAND ${PREFIX}/bin/keyremote RESULT_VARIABLE status ERROR_VARIABLE said)
if(NOT status EQUAL 1 OR NOT said STREQUAL "usage:  ${PREFIX}/bin/keyremote ipaddress [blokan|snake] \n")
    message(FATAL_ERROR "the installed program said \"${said}\" with status ${status}")
endif()
execute_process(COMMAND ${PREFIX}/bin/keyremote-monitor --help RESULT_VARIABLE status
                OUTPUT_VARIABLE said)
if(NOT status EQUAL 0 OR NOT said MATCHES "^usage: keyremote-monitor")
    message(FATAL_ERROR "the installed monitor said \"${said}\" with status ${status}")
endif()
