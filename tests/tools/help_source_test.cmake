# The test runs the tool itself too.
add_dependencies(${name} quarnix-helpc)
