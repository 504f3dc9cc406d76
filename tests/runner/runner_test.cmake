# The test reads back the runner's PNG pictures.
target_link_libraries(${name} PRIVATE PNG::PNG)
