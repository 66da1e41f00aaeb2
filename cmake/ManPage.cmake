# penumbrix_man_page(PAGE): installs the man page PAGE (named like "tool.1"), its
# @PROJECT_VERSION@ filled in, compressed as Debian wants it: gzip -9 with no name nor time
# stamp, so that builds are reproducible. The filled-in page stays readable in the build folder.
function(penumbrix_man_page page)
    get_filename_component(name ${page} NAME)
    string(REGEX MATCH "[1-9]$" section ${name})
    set(copy ${CMAKE_CURRENT_BINARY_DIR}/${name})
    configure_file(${page} ${copy} @ONLY)
    add_custom_command(OUTPUT ${copy}.gz
        COMMAND gzip -9nkf ${copy}
        DEPENDS ${copy}
        COMMENT "Compressing the man page ${name}")
    add_custom_target(man-${name} ALL DEPENDS ${copy}.gz)
    install(FILES ${copy}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()
