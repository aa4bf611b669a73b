# The build tree's own path kept out of the programs' debug information, so
# that two build trees of one checkout link the same bytes (the build ID is a
# hash of the whole file, debug information included, and stays after strip).
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    include(CheckCXXCompilerFlag)
    check_cxx_compiler_flag(-ffile-prefix-map=${PROJECT_BINARY_DIR}=. KEYREMOTE_HAS_PREFIX_MAP)
    if(KEYREMOTE_HAS_PREFIX_MAP)
        add_compile_options(-ffile-prefix-map=${PROJECT_BINARY_DIR}=.)
    endif()
endif()
