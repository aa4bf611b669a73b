# cmake -DRELEASE=dir -DVERSION=x.y.z -DUNPACKED=dir -P check_artifacts.cmake
# Checks what the release target left: the sums hold, each tarball holds what
# it must, the Linux programs need no shared library, the macOS programs are
# Mach-O for their processor. Leaves the Linux tarballs unpacked in UNPACKED for
# the suites that run those programs.
find_program(SHA256SUM sha256sum REQUIRED)
find_program(FILE file REQUIRED)
find_program(LDD ldd REQUIRED)
find_program(TAR tar REQUIRED)

execute_process(COMMAND ${SHA256SUM} --check --strict SHA256SUMS WORKING_DIRECTORY ${RELEASE}
                RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "SHA256SUMS does not hold for ${RELEASE}:\n${said}")
endif()
foreach(artifact keyremote-${VERSION}.tar.gz keyremote-${VERSION}-windows-x86_64.zip
                 keyremote-${VERSION}-windows-x86_64.msi keyremote.rb keyremote.json
                 keyremote.keyremote.yaml keyremote.keyremote.installer.yaml
                 keyremote.keyremote.locale.en-US.yaml)
    if(NOT EXISTS ${RELEASE}/${artifact})
        message(FATAL_ERROR "the release lacks ${artifact}")
    endif()
endforeach()
file(GLOB debian ${RELEASE}/*.deb)
if(NOT debian)
    message(FATAL_ERROR "the release lacks the Debian package")
endif()

# platform, then what file(1) says of its programs.
set(PLATFORMS
    "linux-x86_64|ELF 64-bit LSB executable, x86-64, .*statically linked"
    "linux-aarch64|ELF 64-bit LSB executable, ARM aarch64, .*statically linked"
    "macos-x86_64|^Mach-O 64-bit x86_64 executable"
    "macos-arm64|^Mach-O 64-bit arm64 executable")
file(REMOVE_RECURSE ${UNPACKED})
file(MAKE_DIRECTORY ${UNPACKED})
foreach(entry ${PLATFORMS})
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 platform)
    list(GET entry 1 described)
    set(name keyremote-${VERSION}-${platform})
    set(tarball ${RELEASE}/${name}.tar.gz)
    if(NOT EXISTS ${tarball})
        message(FATAL_ERROR "the release lacks ${name}.tar.gz")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E tar xzf ${tarball} WORKING_DIRECTORY ${UNPACKED}
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${name}.tar.gz does not unpack")
    endif()
    file(GLOB_RECURSE members RELATIVE ${UNPACKED} ${UNPACKED}/${name}/*)
    list(FILTER members EXCLUDE REGEX "^${name}/doc/[^/]+\\.md$")
    list(SORT members)
    set(wanted)
    foreach(member LICENSE README.md keyremote keyremote-monitor keyremote-monitor.1 keyremote.1)
        list(APPEND wanted ${name}/${member})
    endforeach()
    if(NOT members STREQUAL wanted)
        message(FATAL_ERROR "${name}.tar.gz holds ${members}, not ${wanted} and doc/*.md")
    endif()
    # Every link of the README and of the guides beside it leads to a file of
    # the tarball.
    file(GLOB guides ${UNPACKED}/${name}/doc/*.md)
    foreach(document ${UNPACKED}/${name}/README.md ${guides})
        file(READ ${document} text)
        # A bracket in a list item would hold the list together.
        string(REPLACE "](" "<link>" text "${text}")
        string(REGEX MATCHALL "<link>[^)]+" links "${text}")
        get_filename_component(folder ${document} DIRECTORY)
        foreach(link ${links})
            string(REGEX REPLACE "^<link>([^#]*).*" "\\1" target "${link}")
            if(target STREQUAL "" OR target MATCHES "^[a-z]+:")
                continue() # within the document, or on the web
            endif()
            if(NOT EXISTS ${folder}/${target})
                file(RELATIVE_PATH shown ${UNPACKED} ${document})
                message(FATAL_ERROR "${name}.tar.gz: ${shown} links ${target}, which it lacks")
            endif()
        endforeach()
    endforeach()
    foreach(page keyremote.1 keyremote-monitor.1)
        file(STRINGS ${UNPACKED}/${name}/${page} title REGEX "^\\.TH ")
        if(NOT title MATCHES " \"keyremote ${VERSION}\" ")
            message(FATAL_ERROR "${name}/${page} does not carry version ${VERSION}: ${title}")
        endif()
    endforeach()
    foreach(program keyremote keyremote-monitor)
        set(path ${UNPACKED}/${name}/${program})
        execute_process(COMMAND ${FILE} -b ${path} OUTPUT_VARIABLE said)
        if(NOT said MATCHES "${described}")
            message(FATAL_ERROR "${name}/${program} is \"${said}\", not \"${described}\"")
        endif()
        if(platform MATCHES "^linux-")
            execute_process(COMMAND ${LDD} ${path} OUTPUT_VARIABLE said ERROR_VARIABLE said)
            if(NOT said MATCHES "not a dynamic executable")
                message(FATAL_ERROR "${name}/${program} needs shared libraries:\n${said}")
            endif()
        endif()
    endforeach()
endforeach()

# Every tarball's members are 755 (folders and programs) or 644, whatever the
# umask of whoever made the release.
file(GLOB tarballs ${RELEASE}/*.tar.gz)
foreach(tarball ${tarballs})
    execute_process(COMMAND ${TAR} tvzf ${tarball} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
    string(REGEX REPLACE "\n$" "" listing "${listing}")
    string(REPLACE "\n" ";" lines "${listing}")
    foreach(line ${lines})
        if(NOT line MATCHES "^(drwxr-xr-x|-rwxr-xr-x|-rw-r--r--) ")
            get_filename_component(tarball_name ${tarball} NAME)
            message(FATAL_ERROR "${tarball_name} holds a member of another mode:\n${line}")
        endif()
    endforeach()
    if(NOT status EQUAL 0 OR NOT lines)
        message(FATAL_ERROR "${tarball} cannot be listed (${status})")
    endif()
endforeach()
