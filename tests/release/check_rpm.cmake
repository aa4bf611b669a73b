# cmake -DACTION=install|remove -DRELEASE=dir -DVERSION=x.y.z -DARCH=x86_64|aarch64
#       -DROOT=dir -DRPMLINT_CONFIG=file -DZSH_DIR=share/... -DSTATIC=dir
#       [-DEMULATOR=qemu] -P check_rpm.cmake
# install: checks the release's RPM for ARCH (it needs no library, holds the
# files the .deb holds, a manual page for each program by name, and rpmlint
# finds nothing in it), then installs it with dnf from a local repository into
# the empty root ROOT, where its programs are the release tarball's (unpacked
# in STATIC, the ones the suites run) and run (under EMULATOR if given).
# remove: removes it from ROOT with dnf, and checks that every file is gone.
foreach(tool rpm rpmlint dnf createrepo_c dpkg-deb)
    string(MAKE_C_IDENTIFIER ${tool} variable)
    find_program(${variable} ${tool} REQUIRED)
endforeach()

set(package ${RELEASE}/keyremote-${VERSION}-1.${ARCH}.rpm)
if(NOT EXISTS ${package})
    message(FATAL_ERROR "the release lacks keyremote-${VERSION}-1.${ARCH}.rpm")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/run_checked.cmake)

# LISTING's lines as a list (no line holds a semicolon: they are paths and modes).
function(lines_of listing variable)
    string(REGEX REPLACE "\n$" "" listing "${listing}")
    string(REPLACE "\n" ";" listing "${listing}")
    set(${variable} ${listing} PARENT_SCOPE)
endfunction()

# The package's paths, its files and folders alike, from ROOT's database or the file.
function(package_paths variable)
    execute_process(COMMAND ${rpm} -qp --qf "[%{FILENAMES}\n]" ${package}
                    OUTPUT_VARIABLE listing RESULT_VARIABLE status)
    lines_of("${listing}" paths)
    if(NOT status EQUAL 0 OR NOT paths)
        message(FATAL_ERROR "${package} cannot be listed (${status})")
    endif()
    set(${variable} ${paths} PARENT_SCOPE)
endfunction()

# dnf with nothing but the root and the repository made from the release, and
# its cache beside them: by default it caches a repository in the system's
# /var/cache/dnf, whatever the root it installs into.
set(dnf_run ${dnf} -y -q --installroot=${ROOT} --setopt=reposdir=/nonexistent
    --setopt=cachedir=${ROOT}-cache --setopt=system_cachedir=${ROOT}-cache
    --setopt=install_weak_deps=0 --releasever=1 --forcearch=${ARCH} --nogpgcheck)

if(ACTION STREQUAL "install")
    set(repository ${ROOT}-repository)
    file(REMOVE_RECURSE ${ROOT} ${repository} ${ROOT}-cache)
    file(MAKE_DIRECTORY ${ROOT} ${repository})

    # Static programs: rpm's own features are all it may require.
    run(${rpm} -qpR ${package})
    lines_of("${said}" requirements)
    foreach(requirement ${requirements})
        if(NOT requirement MATCHES "^rpmlib\\(")
            message(FATAL_ERROR "${package} requires ${requirement}: nothing but rpmlib is wanted")
        endif()
    endforeach()

    # The files (not folders, which each system owns as it does), with their
    # modes, are the .deb's, but for zsh's completion, which is in ZSH_DIR.
    file(GLOB debian ${RELEASE}/keyremote_${VERSION}_*.deb)
    if(NOT debian)
        message(FATAL_ERROR "the release lacks the Debian package, whose files the RPM must hold")
    endif()
    run(${dpkg_deb} --contents ${debian})
    string(REGEX REPLACE "(^|\n)d[^\n]*" "" listing "${said}")
    string(REGEX REPLACE "(^|\n)([-rwxs]+) [^\n]* \\./([^\n]*)" "\\1\\2 /\\3" listing "${listing}")
    string(REGEX REPLACE "/usr/share/zsh/[^/\n]+/" "/usr/${ZSH_DIR}/" listing "${listing}")
    lines_of("${listing}" debian_files)
    run(${rpm} -qp --qf "[%{FILEMODES:perms} %{FILENAMES}\n]" ${package})
    string(REGEX REPLACE "(^|\n)d[^\n]*" "" listing "${said}")
    lines_of("${listing}" rpm_files)
    list(SORT debian_files)
    list(SORT rpm_files)
    if(NOT rpm_files STREQUAL debian_files)
        string(REPLACE ";" "\n  " rpm_files "${rpm_files}")
        string(REPLACE ";" "\n  " debian_files "${debian_files}")
        message(FATAL_ERROR "the RPM holds\n  ${rpm_files}\nthe .deb\n  ${debian_files}")
    endif()

    # Each program has its page, found by name (rpmlint 2.4 cannot: see its
    # filter in packaging/rpm/rpmlint.toml).
    foreach(entry ${rpm_files})
        if(entry MATCHES " /usr/bin/(.+)$")
            list(FIND rpm_files "-rw-r--r-- /usr/share/man/man1/${CMAKE_MATCH_1}.1.gz" page)
            if(page EQUAL -1)
                message(FATAL_ERROR "the RPM has no manual page for ${CMAKE_MATCH_1}")
            endif()
        endif()
    endforeach()

    # rpmlint's exit status counts errors only: its summary counts warnings too.
    execute_process(COMMAND ${rpmlint} --config ${RPMLINT_CONFIG} ${package}
                    OUTPUT_VARIABLE said ERROR_VARIABLE said RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR NOT said MATCHES " 0 errors, 0 warnings")
        message(FATAL_ERROR "rpmlint finds faults in ${package} (${status}):\n${said}")
    endif()

    file(COPY ${package} DESTINATION ${repository})
    run(${createrepo_c} --quiet ${repository})
    run(${dnf_run} --repofrompath=keyremote,file://${repository} --repo=keyremote
        install keyremote)
    package_paths(paths)
    foreach(path ${paths})
        if(NOT EXISTS ${ROOT}${path})
            message(FATAL_ERROR "dnf installed keyremote, but not ${path}")
        endif()
    endforeach()
    # Nothing changed on the way: sizes, sums, modes, owners as the package has them.
    run(${rpm} --root ${ROOT} --verify keyremote)
    foreach(program keyremote keyremote-monitor)
        execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${STATIC}/${program}
                                ${ROOT}/usr/bin/${program} RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "the installed ${program} is not ${STATIC}/${program}")
        endif()
        run(${EMULATOR} ${ROOT}/usr/bin/${program} --version)
        if(NOT said MATCHES "^${program} ${VERSION}\n$")
            message(FATAL_ERROR "the installed ${program} --version says \"${said}\"")
        endif()
    endforeach()

elseif(ACTION STREQUAL "remove")
    run(${dnf_run} remove keyremote)
    package_paths(paths)
    foreach(path ${paths})
        if(EXISTS ${ROOT}${path})
            message(FATAL_ERROR "dnf remove left ${path} behind")
        endif()
    endforeach()
    # Nor anything else: what is left is the package managers' own record and
    # logs, and no folder of the package's own (one it does not own, too).
    run(${rpm} --eval "%{_dbpath}")
    string(STRIP "${said}" database)
    string(REGEX REPLACE "^/" "" database "${database}")
    file(GLOB_RECURSE paths LIST_DIRECTORIES true RELATIVE ${ROOT} ${ROOT}/*)
    set(left)
    foreach(path ${paths})
        if(NOT IS_DIRECTORY ${ROOT}/${path} OR path MATCHES "keyremote")
            list(APPEND left ${path})
        endif()
    endforeach()
    # dnf 4.14 keeps one file of its cache (expired_repos.json) at the cache's
    # path within the root.
    string(REGEX REPLACE "^/" "" cache "${ROOT}-cache")
    foreach(path database cache)
        string(REGEX REPLACE "([][+.*?()^$|\\])" "\\\\\\1" ${path} "${${path}}")
    endforeach()
    list(FILTER left EXCLUDE REGEX "^(${database}|${cache}|etc/dnf|var/lib/dnf|var/log)/")
    if(left)
        string(REPLACE ";" "\n  " left "${left}")
        message(FATAL_ERROR "after dnf remove, the root still holds\n  ${left}")
    endif()

else()
    message(FATAL_ERROR "check_rpm: no action \"${ACTION}\"")
endif()
