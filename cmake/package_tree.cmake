# Run by cpack on the staged tree, before it packs it. Directories get the
# modes Debian has (cpack makes them under the umask of its caller), and the
# Debian package's programs lose the compilers' notes, as dh_strip does.
# Without dpkg-shlibdeps cpack would leave the Depends field out and say
# nothing: no Debian package is made then.
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_DEBIAN_PACKAGE_SHLIBDEPS)
    find_program(KEYREMOTE_SHLIBDEPS dpkg-shlibdeps)
    if(NOT KEYREMOTE_SHLIBDEPS)
        message(FATAL_ERROR "dpkg-shlibdeps (Debian's dpkg-dev) is needed to find what the "
                            "programs depend on")
    endif()
endif()
file(GLOB_RECURSE staged LIST_DIRECTORIES true ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*)
foreach(path ${staged})
    if(IS_DIRECTORY ${path})
        file(CHMOD ${path} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
             GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    elseif(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_KEYREMOTE_STRIP)
        file(READ ${path} magic LIMIT 4 HEX)
        if(magic STREQUAL "7f454c46")
            execute_process(COMMAND ${CPACK_KEYREMOTE_STRIP} --remove-section=.comment
                                    --remove-section=.note ${path}
                            RESULT_VARIABLE status)
            if(NOT status EQUAL 0)
                message(FATAL_ERROR "${CPACK_KEYREMOTE_STRIP} failed on ${path}: ${status}")
            endif()
        endif()
    endif()
endforeach()
