# The Windows installer, from the files of the Windows ZIP (in OUT): wixl
# builds it, msibuild adds what wixl cannot write (path.sql). wixl stamps the
# time of the build and a random package code: the time is the commit's
# (faketime), the codes are derived from what they name.
need_program(WIXL wixl)
need_program(MSIBUILD msibuild)
need_program(FAKETIME faketime)
read_package_facts(${WORK}/windows-x86_64)
set(zip ${OUT}/${NAME}-${VERSION}-windows-x86_64.zip)
set(msi ${OUT}/${NAME}-${VERSION}-windows-x86_64.msi)
set(stage ${WORK}/msi)
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage})
# The ZIP's members keep their times, which the cabinet records.
run(${CMAKE_COMMAND} -E chdir ${stage} ${CMAKE_COMMAND} -E tar xf ${zip})
file(COPY ${SOURCE}/packaging/msi/${NAME}.wxs DESTINATION ${stage})

# Windows Installer's rules: a new ProductCode for each version, a new
# PackageCode for each package that differs (its ZIP's sum tells).
set(namespace 3C9A1F0E-84B2-4D7C-9E61-5F2B0A7D8C43)
string(UUID product_code NAMESPACE ${namespace} NAME "${NAME} ${VERSION}" TYPE SHA1 UPPER)
file(SHA256 ${zip} zip_sum)
string(UUID package_code NAMESPACE ${namespace} NAME "${NAME} ${VERSION} ${zip_sum}"
       TYPE SHA1 UPPER)
source_date_epoch(epoch)
set(ENV{SOURCE_DATE_EPOCH} ${epoch})
string(TIMESTAMP when "%Y-%m-%d %H:%M:%S" UTC)
# Held at that time (-f): a clock that started there would tick on, and a build
# that crosses a second would stamp another time than the next one.
set(at_commit_time ${CMAKE_COMMAND} -E env TZ=UTC ${FAKETIME} -f ${when})

execute_process(
    COMMAND ${at_commit_time} ${WIXL} --arch x64 --output ${msi} -D Name=${NAME}
            -D Version=${VERSION} -D ProductCode=${product_code}
            -D Manufacturer=${CPACK_PACKAGE_VENDOR} -D Summary=${SUMMARY} ${NAME}.wxs
    WORKING_DIRECTORY ${stage} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "release msi: wixl failed (${status})")
endif()
# One run of msibuild for each statement and for the summary, each quoted:
# their semicolons are theirs, not CMake's list separators.
file(READ ${SOURCE}/packaging/msi/path.sql script)
string(REPLACE ";" "<semicolon>" script "${script}")
string(REPLACE "\n" ";" lines "${script}")
set(statements)
foreach(line ${lines})
    if(line MATCHES "^[A-Z]")
        string(REPLACE "<semicolon>" ";" statement "${line}")
        execute_process(COMMAND ${at_commit_time} ${MSIBUILD} ${msi} -q "${statement}"
                        RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "release msi: msibuild failed (${status}): ${statement}")
        endif()
    endif()
endforeach()
execute_process(COMMAND ${at_commit_time} ${MSIBUILD} ${msi}
                        -s ${NAME} ${CPACK_PACKAGE_VENDOR} "x64;1033" {${package_code}}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "release msi: msibuild failed (${status}) on the summary")
endif()
