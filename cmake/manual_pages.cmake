# The manual pages as they are shipped: doc/NAME.1.in with the version the
# build gives (the project's, set once in CMakeLists.txt). Used by the build
# and by the release steps, so that every page carries the same version.
#   write_manual_pages(SOURCE OUT_DIR VERSION PAGES_VARIABLE)
set(KEYREMOTE_MANUAL_PAGES keyremote.1 keyremote-monitor.1)

function(write_manual_pages source out_dir version pages_variable)
    set(KEYREMOTE_VERSION ${version})
    set(pages)
    foreach(page ${KEYREMOTE_MANUAL_PAGES})
        configure_file(${source}/doc/${page}.in ${out_dir}/${page} @ONLY)
        list(APPEND pages ${out_dir}/${page})
    endforeach()
    set(${pages_variable} ${pages} PARENT_SCOPE)
endfunction()
