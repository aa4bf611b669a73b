# The programs the release runs, each as PROGRAM:PACKAGE, the Debian package
# that holds it. release.cmake looks for all of them when it is configured and
# names every missing one at once; each step (release-step.cmake) names the
# package of a program it does not find; doc/release.md installs every package
# in one line, which a test holds to these lists.
set(RELEASE_TOOLS
    git:git
    tar:tar
    gzip:gzip
    # The Zig compiler comes from the npm registry.
    npm:npm
    x86_64-w64-mingw32-g++:g++-mingw-w64-x86-64
    # The .deb: cpack's DEB generator asks file which files are programs.
    dpkg-deb:dpkg
    dpkg-shlibdeps:dpkg-dev
    file:file
    rpmbuild:rpm
    # makepkg stops with "An unknown error has occurred" without pacman;
    # as root it runs as nobody, through setpriv.
    makepkg:makepkg
    pacman:pacman-package-manager
    setpriv:util-linux
    wixl:wixl
    msibuild:msitools
    faketime:faketime)
# Only for a release that signs (KEYREMOTE_SIGNING_KEY).
set(RELEASE_SIGNING_TOOLS minisign:minisign)

# The Debian package of PROGRAM, from the lists above, into VARIABLE.
function(release_tool_package program variable)
    foreach(tool ${RELEASE_TOOLS} ${RELEASE_SIGNING_TOOLS})
        string(REPLACE ":" ";" tool ${tool})
        list(GET tool 0 name)
        if(name STREQUAL program)
            list(GET tool 1 package)
            set(${variable} ${package} PARENT_SCOPE)
            return()
        endif()
    endforeach()
    message(FATAL_ERROR "release: ${program} is not in cmake/release-tools.cmake")
endfunction()

# The release's programs that cannot be found, as "PROGRAM (Debian package
# PACKAGE)" lines, into VARIABLE: empty when every one is there.
function(missing_release_tools variable)
    set(missing)
    foreach(tool ${ARGN})
        string(REPLACE ":" ";" tool ${tool})
        list(GET tool 0 program)
        list(GET tool 1 package)
        find_program(RELEASE_TOOL_${program} ${program})
        if(NOT RELEASE_TOOL_${program})
            list(APPEND missing "  ${program} (Debian package ${package})")
        endif()
    endforeach()
    set(${variable} ${missing} PARENT_SCOPE)
endfunction()
