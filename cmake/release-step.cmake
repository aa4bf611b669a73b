# One step of the release (release.cmake):
#   cmake -DSTEP=name -DSOURCE=dir -DOUT=dir -DWORK=dir -DVERSION=x.y.z -DZIG=path
#         [-DWARNINGS_AS_ERRORS=ON] [-DRELEASE_URL=url] [-DZSH_COMPLETION_DIR=dir]
#         [-DSIGNING=ON]
#         -P release-step.cmake
# STEP: tools, zig, linux-x86_64, linux-aarch64, macos-x86_64, macos-arm64,
# windows-x86_64, debian, source, rpm-x86_64, rpm-aarch64, arch or sums, or
# one with a file of its own in release/ (manifests, msi, sign). The same
# commit gives the same bytes: times are the commit's, tar members sorted with
# a fixed owner, gzip without a name or a time.

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        string(REPLACE ";" " " command "${ARGN}")
        message(FATAL_ERROR "release ${STEP}: failed (${status}): ${command}")
    endif()
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/release-tools.cmake)

function(need_program variable name)
    find_program(${variable} ${name})
    if(NOT ${variable})
        release_tool_package(${name} package)
        message(FATAL_ERROR "release ${STEP}: ${name} is missing (Debian package ${package})")
    endif()
endfunction()

# The commit's time, or the one the caller gives (a tree that is not a checkout).
function(source_date_epoch variable)
    if(DEFINED ENV{SOURCE_DATE_EPOCH})
        set(${variable} $ENV{SOURCE_DATE_EPOCH} PARENT_SCOPE)
        return()
    endif()
    need_program(GIT git)
    execute_process(COMMAND ${GIT} -C ${SOURCE} log -1 --format=%ct
                    RESULT_VARIABLE status OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT status EQUAL 0 OR NOT epoch MATCHES "^[0-9]+$")
        message(FATAL_ERROR "release ${STEP}: ${SOURCE} is not a git checkout: set SOURCE_DATE_EPOCH")
    endif()
    set(${variable} ${epoch} PARENT_SCOPE)
endfunction()

# Configures and builds the programs for a release into BUILD.
# Zig keeps what it builds of each target's C library and C++ runtime in the
# release's own folder, not in the user's home.
function(build_programs build)
    set(environment ${CMAKE_COMMAND} -E env ZIG_GLOBAL_CACHE_DIR=${WORK}/zig-cache)
    run(${environment} ${CMAKE_COMMAND} -S ${SOURCE} -B ${build} -DCMAKE_BUILD_TYPE=Release
        -DKEYREMOTE_TESTS=OFF -DKEYREMOTE_WINDOWS_TESTS=OFF
        -DCMAKE_COMPILE_WARNING_AS_ERROR=${WARNINGS_AS_ERRORS} ${ARGN})
    # A build of its own, not a part of the make that runs this step.
    run(${environment} --unset=MAKEFLAGS --unset=MFLAGS
        ${CMAKE_COMMAND} --build ${build} --parallel 4)
endfunction()

# DIRECTORY (under its parent) as NAME.tar.gz in OUT.
function(reproducible_tarball directory name)
    need_program(TAR tar)
    need_program(GZIP gzip)
    source_date_epoch(epoch)
    get_filename_component(parent ${directory} DIRECTORY)
    get_filename_component(top ${directory} NAME)
    execute_process(
        COMMAND ${TAR} --sort=name --owner=0 --group=0 --numeric-owner --mtime=@${epoch}
                --mode=u=rwX,go=rX --format=gnu -C ${parent} -cf - ${top}
        COMMAND ${GZIP} -n -9
        OUTPUT_FILE ${OUT}/${name}.tar.gz RESULTS_VARIABLE statuses)
    if(NOT statuses STREQUAL "0;0")
        message(FATAL_ERROR "release ${STEP}: packing ${name}.tar.gz failed (${statuses})")
    endif()
endfunction()

# What the packages say of themselves, as the .deb says it: the settings
# cmake/packaging.cmake gave the release's build in BUILD.
macro(read_package_facts build)
    include(${build}/CPackConfig.cmake)
    # rpmlint and namcap want the summary to start with a capital.
    string(SUBSTRING "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}" 0 1 first)
    string(SUBSTRING "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}" 1 -1 rest)
    string(TOUPPER "${first}" first)
    set(NAME ${CPACK_PACKAGE_NAME})
    set(SUMMARY "${first}${rest}")
    set(DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
    set(URL ${RELEASE_URL})
endmacro()

# `makepkg --printsrcinfo` of PKGBUILD into OUTPUT. makepkg refuses to run as
# root: as root, it runs as nobody, in a folder of /tmp made nobody's (which
# that user can reach whatever the modes of the folders above the release).
function(print_srcinfo pkgbuild output)
    need_program(MAKEPKG makepkg)
    execute_process(COMMAND mktemp -d -t keyremote-makepkg.XXXXXX OUTPUT_VARIABLE directory
                    RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "release ${STEP}: mktemp failed (${status})")
    endif()
    file(COPY ${pkgbuild} DESTINATION ${directory})
    execute_process(COMMAND id -u OUTPUT_VARIABLE user OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(as)
    if(user STREQUAL "0")
        need_program(SETPRIV setpriv)
        run(chown -R nobody:nogroup ${directory})
        set(as ${SETPRIV} --reuid=nobody --regid=nogroup --clear-groups)
    endif()
    execute_process(COMMAND ${as} ${CMAKE_COMMAND} -E env HOME=${directory}
                            ${MAKEPKG} --printsrcinfo
                    WORKING_DIRECTORY ${directory} RESULT_VARIABLE status OUTPUT_FILE ${output})
    file(REMOVE_RECURSE ${directory})
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "release ${STEP}: makepkg --printsrcinfo failed (${status})")
    endif()
endfunction()

if(STEP STREQUAL "tools")
    # Every program of the release, looked for again before anything is built:
    # what was installed since the configure step counts.
    set(needed ${RELEASE_TOOLS})
    if(SIGNING)
        list(APPEND needed ${RELEASE_SIGNING_TOOLS})
    endif()
    missing_release_tools(missing ${needed})
    if(missing)
        string(REPLACE ";" "\n" missing "${missing}")
        message(FATAL_ERROR "release: these programs are missing:\n${missing}\n"
                            "doc/release.md installs every one in one line.")
    endif()

elseif(STEP STREQUAL "zig")
    # The compiler, pinned by the lock file and checked against its hash by npm ci;
    # installed again only when the lock file changes.
    get_filename_component(modules ${ZIG} DIRECTORY)
    get_filename_component(modules ${modules} DIRECTORY)
    get_filename_component(modules ${modules} DIRECTORY)
    get_filename_component(prefix ${modules} DIRECTORY)
    file(SHA256 ${SOURCE}/cmake/zig/package-lock.json wanted)
    if(EXISTS ${ZIG} AND EXISTS ${prefix}/package-lock.json)
        file(SHA256 ${prefix}/package-lock.json installed)
        if(installed STREQUAL wanted)
            return()
        endif()
    endif()
    need_program(NPM npm)
    file(MAKE_DIRECTORY ${prefix})
    file(COPY ${SOURCE}/cmake/zig/package.json ${SOURCE}/cmake/zig/package-lock.json
         DESTINATION ${prefix})
    # npm's cache (and its logs) in the release's folder, not the user's ~/.npm.
    run(${NPM} ci --prefix ${prefix} --cache ${WORK}/npm-cache --no-audit --no-fund)

elseif(STEP MATCHES "^(linux|macos)-(x86_64|aarch64|arm64)$")
    set(system ${CMAKE_MATCH_1})
    set(architecture ${CMAKE_MATCH_2})
    if(system STREQUAL "linux")
        set(target ${architecture}-linux-musl)
    else()
        string(REPLACE "arm64" "aarch64" target ${architecture}-macos)
    endif()
    set(documents)
    foreach(file README.md LICENSE)
        if(NOT EXISTS ${SOURCE}/${file})
            message(FATAL_ERROR "release ${STEP}: ${SOURCE}/${file} is missing; every tarball holds it")
        endif()
        list(APPEND documents ${SOURCE}/${file})
    endforeach()
    set(build ${WORK}/${STEP})
    include(${SOURCE}/cmake/manual_pages.cmake)
    write_manual_pages(${SOURCE} ${build}/pages ${VERSION} pages)
    list(APPEND documents ${pages})
    # Stripped (-s): what users run needs no symbols, and the build path is not in it.
    # Given for the build type, so that the toolchain's own link flags (-static) stay.
    # The RPMs are made from the Linux builds' install.
    set(install_settings)
    if(system STREQUAL "linux")
        set(install_settings -DKEYREMOTE_ZSH_COMPLETION_DIR=${ZSH_COMPLETION_DIR})
    endif()
    build_programs(${build} --toolchain ${SOURCE}/cmake/zig.cmake -DZIG=${ZIG}
                   -DZIG_TARGET=${target} -DCMAKE_EXE_LINKER_FLAGS_RELEASE=-s ${install_settings})
    set(name keyremote-${VERSION}-${STEP})
    set(stage ${WORK}/stage/${name})
    file(REMOVE_RECURSE ${stage})
    file(MAKE_DIRECTORY ${stage})
    file(COPY ${build}/keyremote ${build}/keyremote-monitor ${documents} DESTINATION ${stage})
    # The guides the README links, where its links lead.
    file(GLOB guides ${SOURCE}/doc/*.md)
    file(COPY ${guides} DESTINATION ${stage}/doc)
    reproducible_tarball(${stage} ${name})

elseif(STEP STREQUAL "windows-x86_64" OR STEP STREQUAL "debian")
    set(build ${WORK}/${STEP})
    if(STEP STREQUAL "windows-x86_64")
        need_program(MINGW x86_64-w64-mingw32-g++)
        build_programs(${build} --toolchain ${SOURCE}/cmake/mingw-w64-x86_64.cmake)
        set(generator ZIP)
        set(pattern *.zip)
    else()
        need_program(DPKG_DEB dpkg-deb)
        build_programs(${build})
        set(generator DEB)
        set(pattern *.deb)
    endif()
    source_date_epoch(epoch)
    file(REMOVE_RECURSE ${build}/packages)
    run(${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${epoch}
        ${CMAKE_CPACK_COMMAND} -G ${generator} -B ${build}/packages --config ${build}/CPackConfig.cmake)
    file(GLOB packages ${build}/packages/${pattern})
    file(COPY ${packages} DESTINATION ${OUT})

elseif(STEP STREQUAL "source")
    need_program(GIT git)
    need_program(GZIP gzip)
    execute_process(COMMAND ${GIT} -C ${SOURCE} status --porcelain --untracked-files=no
                    OUTPUT_VARIABLE changes)
    if(NOT changes STREQUAL "")
        message(WARNING "release source: the source tarball holds the last commit, "
                        "not these uncommitted changes:\n${changes}")
    endif()
    execute_process(
        # The members' modes as the binary tarballs have them (755 and 644),
        # whatever git's own default umask (002) or the builder's.
        COMMAND ${GIT} -C ${SOURCE} -c tar.umask=022 archive --format=tar
                --prefix=keyremote-${VERSION}/ HEAD
        COMMAND ${GZIP} -n -9
        OUTPUT_FILE ${OUT}/keyremote-${VERSION}.tar.gz RESULTS_VARIABLE statuses)
    if(NOT statuses STREQUAL "0;0")
        message(FATAL_ERROR "release source: git archive failed (${statuses})")
    endif()

elseif(STEP MATCHES "^rpm-(x86_64|aarch64)$")
    # The static programs of linux-ARCH, as their build installs them.
    set(architecture ${CMAKE_MATCH_1})
    need_program(RPMBUILD rpmbuild)
    set(build ${WORK}/linux-${architecture})
    read_package_facts(${build})
    set(RELEASE 1)
    include(${SOURCE}/packaging/rpm/rpm_changelog.cmake)
    rpm_changelog(${SOURCE}/doc/changelog ${RELEASE} CHANGELOG)
    set(VERSION ${CPACK_PACKAGE_VERSION})
    set(top ${WORK}/${STEP})
    file(REMOVE_RECURSE ${top})
    configure_file(${SOURCE}/packaging/rpm/${NAME}.spec.in ${top}/${NAME}.spec @ONLY)
    source_date_epoch(epoch)
    run(${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${epoch}
        ${RPMBUILD} -bb --quiet --target ${architecture}-linux --define "_topdir ${top}"
        --define "_tmppath ${top}/tmp" --define "keyremote_build ${build}"
        --define "cmake ${CMAKE_COMMAND}" ${top}/${NAME}.spec)
    file(GLOB packages ${top}/RPMS/${architecture}/*.rpm)
    file(COPY ${packages} DESTINATION ${OUT})

elseif(STEP STREQUAL "arch")
    # Arch's PKGBUILD and .SRCINFO, for the AUR: they build the source tarball
    # of this release, named by its place and its sum.
    read_package_facts(${WORK}/linux-x86_64)
    set(tarball ${NAME}-${VERSION}.tar.gz)
    if(NOT EXISTS ${OUT}/${tarball})
        message(FATAL_ERROR "release arch: ${OUT}/${tarball} (the source step) is missing")
    endif()
    file(SHA256 ${OUT}/${tarball} SOURCE_SHA256)
    set(name ${NAME}-${VERSION}-arch)
    set(top ${WORK}/stage/${name})
    file(REMOVE_RECURSE ${top})
    file(MAKE_DIRECTORY ${top})
    configure_file(${SOURCE}/packaging/arch/PKGBUILD.in ${top}/PKGBUILD @ONLY)
    print_srcinfo(${top}/PKGBUILD ${top}/.SRCINFO)
    reproducible_tarball(${top} ${name})

elseif(STEP STREQUAL "sums")
    file(GLOB artifacts RELATIVE ${OUT} ${OUT}/*)
    list(REMOVE_ITEM artifacts SHA256SUMS SHA256SUMS.minisig)
    list(SORT artifacts)
    set(sums "")
    foreach(artifact ${artifacts})
        file(SHA256 ${OUT}/${artifact} sum)
        string(APPEND sums "${sum}  ${artifact}\n")
    endforeach()
    file(WRITE ${OUT}/SHA256SUMS "${sums}")
    message(STATUS "release: ${OUT}\n${sums}")

elseif(EXISTS ${CMAKE_CURRENT_LIST_DIR}/release/${STEP}.cmake)
    include(${CMAKE_CURRENT_LIST_DIR}/release/${STEP}.cmake)

else()
    message(FATAL_ERROR "release: no step \"${STEP}\"")
endif()
