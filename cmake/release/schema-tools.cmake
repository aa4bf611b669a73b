# The JSON schema validator that the release's checks use (tests/release/),
# pinned by its lock file, into WORK/schema-tools.
npm_install(${SOURCE}/tests/release/schema-tools ${WORK}/schema-tools
            ${WORK}/schema-tools/node_modules/.bin/ajv)
