# The compiler's own code, and the tool itself for the test that runs it.
target_link_libraries(${name} PRIVATE quarnix_helpc_lib)
add_dependencies(${name} quarnix-helpc)
