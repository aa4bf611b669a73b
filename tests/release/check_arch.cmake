# cmake -DACTION=install|remove -DRELEASE=dir -DVERSION=x.y.z -DROOT=dir -P check_arch.cmake
# install: unpacks the release's PKGBUILD and .SRCINFO into a new folder of
# /tmp (which it removes when all went well), checks them
# against the source tarball, builds the package with makepkg twice (the same
# bytes both times), installs it with pacman into the empty root ROOT, and
# checks that pacman finds every file as the package has it and that the
# installed programs run.
# remove: removes it from ROOT with pacman, and checks that every file is gone.
# As root (pacman installs as root only), makepkg, which refuses to run as
# root, runs as nobody, in that folder made nobody's: nobody can reach it
# whatever the modes of the folders above the build tree.
foreach(tool makepkg pacman bsdtar fakeroot setpriv)
    find_program(${tool} ${tool} REQUIRED)
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/run_checked.cmake)

set(name keyremote-${VERSION}-arch)
set(package_file keyremote-${VERSION}-1-x86_64.pkg.tar.zst)
# Not the host's database, cache or log: the root's own.
set(pacman_run ${pacman} --root ${ROOT} --dbpath ${ROOT}/var/lib/pacman
    --cachedir ${ROOT}/var/cache/pacman/pkg --logfile ${ROOT}/var/log/pacman.log --noconfirm)

if(ACTION STREQUAL "install")
    execute_process(COMMAND id -u OUTPUT_VARIABLE user OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT user STREQUAL "0")
        message(FATAL_ERROR "pacman installs into a root as root only: run the release tests as root")
    endif()

    execute_process(COMMAND mktemp -d -t keyremote-arch-check.XXXXXX OUTPUT_VARIABLE WORK
                    RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "mktemp failed (${status})")
    endif()
    file(REMOVE_RECURSE ${ROOT})
    file(MAKE_DIRECTORY ${ROOT})
    run(${CMAKE_COMMAND} -E tar xzf ${RELEASE}/${name}.tar.gz WORKING_DIRECTORY ${WORK})
    file(GLOB members RELATIVE ${WORK}/${name} ${WORK}/${name}/*)
    list(SORT members)
    if(NOT members STREQUAL ".SRCINFO;PKGBUILD")
        message(FATAL_ERROR "${name}.tar.gz holds ${members}, not .SRCINFO and PKGBUILD")
    endif()
    set(top ${WORK}/${name})

    # The AUR shows .SRCINFO, makepkg builds the PKGBUILD: they must agree,
    # and name this release's source by its sum.
    file(READ ${top}/.SRCINFO shipped)
    file(SHA256 ${RELEASE}/keyremote-${VERSION}.tar.gz sum)
    foreach(line "pkgver = ${VERSION}" "sha256sums = ${sum}"
                 "source = [^\n]*/keyremote-${VERSION}.tar.gz")
        if(NOT shipped MATCHES "\n\t${line}\n")
            message(FATAL_ERROR ".SRCINFO lacks \"${line}\":\n${shipped}")
        endif()
    endforeach()

    # makepkg takes the tarball beside the PKGBUILD for the download, and
    # checks it against the sum. Its time stamps are the commit's, as the
    # release's are (the PKGBUILD's time in the tarball).
    file(COPY ${RELEASE}/keyremote-${VERSION}.tar.gz DESTINATION ${top})
    file(TIMESTAMP ${top}/PKGBUILD epoch "%s" UTC)
    run(chown -R nobody:nogroup ${WORK})
    # --nodeps: this system's pacman database knows neither cmake nor glibc.
    set(makepkg_run ${setpriv} --reuid=nobody --regid=nogroup --clear-groups
        ${CMAKE_COMMAND} -E env HOME=${WORK} SOURCE_DATE_EPOCH=${epoch} PKGEXT=.pkg.tar.zst
        MAKEFLAGS=-j4 --unset=MFLAGS ${makepkg} --nodeps --noconfirm --nocolor)
    execute_process(COMMAND ${makepkg_run} WORKING_DIRECTORY ${top} RESULT_VARIABLE status
                    OUTPUT_VARIABLE said ERROR_VARIABLE said)
    if(NOT status EQUAL 0 OR NOT EXISTS ${top}/${package_file})
        message(FATAL_ERROR "makepkg failed (${status}), or made no ${package_file}:\n${said}")
    endif()
    file(RENAME ${top}/${package_file} ${WORK}/first-${package_file})
    execute_process(COMMAND ${makepkg_run} --force --cleanbuild WORKING_DIRECTORY ${top}
                    RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "makepkg failed the second time (${status}):\n${said}")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/first-${package_file}
                            ${top}/${package_file} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "two makepkg runs made different ${package_file}")
    endif()

    # -dd: the root has no glibc for the programs' dependency, nor anything else.
    file(MAKE_DIRECTORY ${ROOT}/var/lib/pacman)
    run(${pacman_run} --upgrade --nodeps --nodeps ${top}/${package_file})
    run(${pacman_run} --query --check --check keyremote)
    if(NOT said MATCHES "keyremote: [0-9]+ total files, 0 altered files")
        message(FATAL_ERROR "pacman -Qkk finds the installed files altered:\n${said}")
    endif()
    foreach(program keyremote keyremote-monitor)
        run(${ROOT}/usr/bin/${program} --version)
        if(NOT said MATCHES "^${program} ${VERSION}\n$")
            message(FATAL_ERROR "the installed ${program} --version says \"${said}\"")
        endif()
    endforeach()
    file(REMOVE_RECURSE ${WORK})

elseif(ACTION STREQUAL "remove")
    run(${pacman_run} --query --list --quiet keyremote)
    string(REGEX REPLACE "\n$" "" paths "${said}")
    string(REPLACE "\n" ";" paths "${paths}")
    run(${pacman_run} --remove keyremote)
    foreach(path ${paths})
        # Folders such as usr/bin/ stay when another package could own them.
        if(EXISTS ${path} AND NOT IS_DIRECTORY ${path})
            message(FATAL_ERROR "pacman -R left ${path} behind")
        endif()
    endforeach()
    file(GLOB_RECURSE left RELATIVE ${ROOT} ${ROOT}/*)
    list(FILTER left EXCLUDE REGEX "^var/(lib|cache|log)/pacman")
    if(left)
        string(REPLACE ";" "\n  " left "${left}")
        message(FATAL_ERROR "after pacman -R, the root still holds\n  ${left}")
    endif()

else()
    message(FATAL_ERROR "check_arch: no action \"${ACTION}\"")
endif()
