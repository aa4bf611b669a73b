# SHA256SUMS signed with minisign, as SHA256SUMS.minisig beside it, with the
# secret key in the file KEY. An encrypted key's password goes to minisign on
# its standard input, from PASSWORD_FILE, or from the terminal where none is
# given: never on a command line. A key made with minisign -G -W has none.
need_program(MINISIGN minisign)
if(NOT EXISTS "${KEY}")
    message(FATAL_ERROR "release sign: no signing key at \"${KEY}\"")
endif()
set(password)
if(PASSWORD_FILE)
    set(password INPUT_FILE ${PASSWORD_FILE})
endif()
# The trusted comment is signed too; without one minisign would put the
# time in it, and two releases of one commit would differ.
execute_process(COMMAND ${MINISIGN} -S -s ${KEY} -m ${OUT}/SHA256SUMS -x ${OUT}/SHA256SUMS.minisig
                        -t "keyremote ${VERSION}: SHA256SUMS"
                ${password} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "release sign: minisign failed (${status})")
endif()
