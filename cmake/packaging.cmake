# Installing, and the packages CPack makes: a Debian package where dpkg and
# its dpkg-shlibdeps are, a ZIP for Windows, a .tar.gz elsewhere.

include(GNUInstallDirs)
if(WIN32)
    # The ZIP holds the programs, their note and the licence side by side.
    install(TARGETS keyremote keyremote-monitor RUNTIME DESTINATION .)
    install(FILES ${PROJECT_SOURCE_DIR}/doc/windows-readme.txt DESTINATION . RENAME README.txt)
    install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
else()
    install(TARGETS keyremote keyremote-monitor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

    # Debian's copyright file in its machine-readable form, with the licence's
    # own words from LICENSE, each line indented and blank lines as " .".
    file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE notice REGEX "^Copyright ")
    string(REGEX REPLACE "^Copyright (\\(c\\) )?" "" KEYREMOTE_COPYRIGHT "${notice}")
    file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
    string(REGEX REPLACE "^.*\nCopyright [^\n]*\n\n" "" licence "${licence}")
    string(REGEX REPLACE "\n+$" "" licence "${licence}")
    string(REPLACE "\n\n" "\n.\n" licence "${licence}")
    string(REPLACE "\n" "\n " KEYREMOTE_LICENSE_TEXT " ${licence}")
    configure_file(${PROJECT_SOURCE_DIR}/doc/copyright.in doc/copyright @ONLY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)

    # Manual pages and the changelog are installed compressed, as Debian's
    # policy wants them.
    find_program(GZIP gzip REQUIRED)
    include(${PROJECT_SOURCE_DIR}/cmake/manual_pages.cmake)
    write_manual_pages(${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR}/doc ${PROJECT_VERSION}
                       KEYREMOTE_PAGES)
    configure_file(${PROJECT_SOURCE_DIR}/doc/changelog doc/changelog COPYONLY)
    foreach(copy ${KEYREMOTE_PAGES} ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog)
        add_custom_command(OUTPUT ${copy}.gz
            COMMAND ${CMAKE_COMMAND} -DGZIP=${GZIP} -DPAGE=${copy}
                    -P ${PROJECT_SOURCE_DIR}/cmake/compress_page.cmake
            DEPENDS ${copy} ${PROJECT_SOURCE_DIR}/cmake/compress_page.cmake
            VERBATIM)
        list(APPEND compressed_docs ${copy}.gz)
    endforeach()
    add_custom_target(compressed_docs ALL DEPENDS ${compressed_docs})
    list(FILTER compressed_docs INCLUDE REGEX "\\.1\\.gz$")
    install(FILES ${compressed_docs} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/doc/copyright ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DOCDIR})

    # Shell completion. bash-completion loads completions/NAME on the first Tab
    # after NAME: one file serves both programs, under both names. Debian's zsh
    # reads packages' completions from vendor-completions (site-functions is
    # the local administrator's, and zsh's own default elsewhere).
    foreach(program keyremote keyremote-monitor)
        install(FILES ${PROJECT_SOURCE_DIR}/completion/keyremote.bash
                DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${program})
    endforeach()
    set(KEYREMOTE_ZSH_COMPLETION_DIR ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions CACHE STRING
        "Where zsh's completion is installed, under the prefix (share/zsh/site-functions where zsh looks there)")
    install(FILES ${PROJECT_SOURCE_DIR}/completion/_keyremote
            DESTINATION ${KEYREMOTE_ZSH_COMPLETION_DIR})
endif()

set(CPACK_PACKAGE_NAME keyremote)
set(CPACK_PACKAGE_VENDOR "keyremote")
set(CPACK_PACKAGE_CONTACT "keyremote maintainers <maintainers@keyremote.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "send key presses to a networked game as UDP datagrams")
# Debian shows each line as it is: at most 79 characters.
set(CPACK_PACKAGE_DESCRIPTION
    "keyremote turns the keys a player presses (S, the cursor keys, Space and
Esc) into control commands for a game that runs on another machine: one
three-byte UDP datagram per key, to port 2424, sent at once.
keyremote-monitor shows what arrives on that port, in words, for people who
set up or write a game.")
set(CPACK_STRIP_FILES ON)
set(CPACK_KEYREMOTE_STRIP "${CMAKE_STRIP}")
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package_tree.cmake)
# The time stamps in every package come from the commit (see the file).
find_package(Git QUIET)
set(CPACK_KEYREMOTE_GIT "${GIT_EXECUTABLE}")
set(CPACK_KEYREMOTE_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/package_time.cmake)
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(WIN32)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_SYSTEM_NAME windows-x86_64)
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
elseif(DPKG_SHLIBDEPS)
    set(CPACK_GENERATOR DEB)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION net)
    set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
    # The C and C++ runtime the programs link, as dpkg-shlibdeps finds them.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
    set(CPACK_GENERATOR TGZ)
endif()
include(CPack)
