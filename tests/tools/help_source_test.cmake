# The compiler's own code, and the tool itself for the test that runs it.
target_link_libraries(help_source_test PRIVATE quarnix_helpc_lib)
add_dependencies(help_source_test quarnix-helpc)
