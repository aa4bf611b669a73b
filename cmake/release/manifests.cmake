# The Homebrew formula, the winget manifests and the Scoop manifest, into OUT:
# each names a file of this release (already in OUT) by its URL and SHA-256.
# Both package managers for Windows put every program of the ZIP on PATH.
read_package_facts(${WORK}/windows-x86_64)
set(LICENSE_ID MIT)
set(WINGET_ID ${CPACK_PACKAGE_VENDOR}.${NAME})
set(SOURCE_NAME ${NAME}-${VERSION}.tar.gz)
set(ZIP_NAME ${NAME}-${VERSION}-windows-x86_64.zip)
foreach(file SOURCE ZIP)
    set(path ${OUT}/${${file}_NAME})
    if(NOT EXISTS ${path})
        message(FATAL_ERROR "release manifests: ${path} is missing")
    endif()
    file(SHA256 ${path} ${file}_SHA256)
    set(${file}_URL ${URL}/${VERSION}/${${file}_NAME})
endforeach()
# winget's own spelling of a hash.
string(TOUPPER ${ZIP_SHA256} ZIP_SHA256_UPPER)
source_date_epoch(epoch)
set(ENV{SOURCE_DATE_EPOCH} ${epoch})
string(TIMESTAMP RELEASE_DATE "%Y-%m-%d" UTC)

execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${OUT}/${ZIP_NAME}
                RESULT_VARIABLE status OUTPUT_VARIABLE members)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "release manifests: ${ZIP_NAME} cannot be listed")
endif()
string(REGEX MATCHALL "[^\n]+\\.exe" programs "${members}")
list(SORT programs)
set(WINGET_PROGRAMS "")
set(SCOOP_PROGRAMS "")
foreach(program ${programs})
    string(REGEX REPLACE "\\.exe$" "" command ${program})
    string(APPEND WINGET_PROGRAMS
           "  - RelativeFilePath: ${program}\n    PortableCommandAlias: ${command}\n")
    list(APPEND SCOOP_PROGRAMS "\"${program}\"")
endforeach()
string(REGEX REPLACE "\n$" "" WINGET_PROGRAMS "${WINGET_PROGRAMS}")
string(REPLACE ";" ", " SCOOP_PROGRAMS "${SCOOP_PROGRAMS}")

set(packaging ${SOURCE}/packaging)
configure_file(${packaging}/homebrew/${NAME}.rb.in ${OUT}/${NAME}.rb @ONLY)
configure_file(${packaging}/scoop/${NAME}.json.in ${OUT}/${NAME}.json @ONLY)
configure_file(${packaging}/winget/version.yaml.in ${OUT}/${WINGET_ID}.yaml @ONLY)
configure_file(${packaging}/winget/installer.yaml.in ${OUT}/${WINGET_ID}.installer.yaml @ONLY)
configure_file(${packaging}/winget/defaultLocale.yaml.in
               ${OUT}/${WINGET_ID}.locale.en-US.yaml @ONLY)
