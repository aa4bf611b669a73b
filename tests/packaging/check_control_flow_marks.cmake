# cmake -DOBJDUMP=path -DPROGRAMS=a;b -P check_control_flow_marks.cmake
# The programs' own code is compiled with -fcf-protection: main, which the C
# library calls through a pointer, starts with the branch target mark.
# (hardening-check asks for the marks of the whole program, which the start
# files of Debian 12's C library do not carry, so it cannot see ours.)
foreach(program ${PROGRAMS})
    execute_process(COMMAND ${OBJDUMP} -d --disassemble=main ${program}
                    OUTPUT_VARIABLE disassembled RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR NOT disassembled MATCHES "<main>:\n[^\n]*endbr64")
        message(FATAL_ERROR "${program}: main does not start with endbr64 (${status})")
    endif()
endforeach()
