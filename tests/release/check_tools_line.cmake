# check_tools_line.cmake -DSOURCE=dir
# The install line of doc/release.md names the package of every program the
# release looks for (cmake/release-tools.cmake), and no other package.
cmake_minimum_required(VERSION 3.22)
include(${SOURCE}/cmake/release-tools.cmake)
execute_process(
    COMMAND awk -v "marker=<!-- release tools command -->" -f ${SOURCE}/.ci/readme-block.awk
            ${SOURCE}/doc/release.md
    RESULT_VARIABLE status OUTPUT_VARIABLE line)
if(NOT status EQUAL 0 OR NOT line MATCHES "apt-get install -y ([^\n&|;]*)")
    message(FATAL_ERROR "doc/release.md: no apt-get install line after its marker")
endif()
string(REGEX REPLACE "[ \t]+" ";" documented "${CMAKE_MATCH_1}")
list(FILTER documented EXCLUDE REGEX "^$")

set(needed)
foreach(tool ${RELEASE_TOOLS} ${RELEASE_SIGNING_TOOLS})
    string(REGEX REPLACE "^[^:]*:" "" package ${tool})
    list(APPEND needed ${package})
endforeach()
list(REMOVE_DUPLICATES needed)

set(faults)
foreach(package ${needed})
    if(NOT package IN_LIST documented)
        string(APPEND faults "\n  ${package} is needed and not installed by the line")
    endif()
endforeach()
foreach(package ${documented})
    if(NOT package IN_LIST needed)
        string(APPEND faults "\n  ${package} is installed by the line and needed by no step")
    endif()
endforeach()
if(faults)
    message(FATAL_ERROR "doc/release.md against cmake/release-tools.cmake:${faults}")
endif()
