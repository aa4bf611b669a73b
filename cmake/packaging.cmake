# Installing, and the packages CPack makes: a Debian package on POSIX hosts,
# a ZIP for Windows.

include(GNUInstallDirs)
if(WIN32)
    # The ZIP holds the programs and their note side by side.
    install(TARGETS keyremote keyremote-monitor RUNTIME DESTINATION .)
    install(FILES ${PROJECT_SOURCE_DIR}/doc/windows-readme.txt DESTINATION . RENAME README.txt)
else()
    install(TARGETS keyremote keyremote-monitor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    # Manual pages are installed compressed, as Debian's policy wants them.
    foreach(page keyremote.1 keyremote-monitor.1)
        set(compressed ${CMAKE_CURRENT_BINARY_DIR}/doc/${page}.gz)
        add_custom_command(OUTPUT ${compressed}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/doc
            COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/doc/${page}
                    ${CMAKE_CURRENT_BINARY_DIR}/doc/${page}
            COMMAND ${CMAKE_COMMAND} -DPAGE=${CMAKE_CURRENT_BINARY_DIR}/doc/${page}
                    -P ${PROJECT_SOURCE_DIR}/cmake/compress_page.cmake
            DEPENDS ${PROJECT_SOURCE_DIR}/doc/${page} ${PROJECT_SOURCE_DIR}/cmake/compress_page.cmake
            VERBATIM)
        list(APPEND compressed_pages ${compressed})
    endforeach()
    add_custom_target(manual_pages ALL DEPENDS ${compressed_pages})
    install(FILES ${compressed_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(CPACK_PACKAGE_NAME keyremote)
set(CPACK_PACKAGE_VENDOR "keyremote")
set(CPACK_PACKAGE_CONTACT "keyremote maintainers <maintainers@keyremote.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "send key presses to a networked game as UDP datagrams")
set(CPACK_PACKAGE_DESCRIPTION
    "keyremote turns the keys a player presses (S, the cursor keys, Space and Esc) into
control commands for a game that runs on another machine: one three-byte UDP
datagram per key, to port 2424, sent at once. keyremote-monitor shows what
arrives on that port, in words, for people who set up or write a game.")
set(CPACK_STRIP_FILES ON)
if(WIN32)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_SYSTEM_NAME windows-x86_64)
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
    set(CPACK_GENERATOR DEB)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION games)
    set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
    # The C and C++ runtime the programs link, as dpkg-shlibdeps finds them.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
