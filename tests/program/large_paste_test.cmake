# The reads of a referenced file can be made slow or to fail, and the
# worker's room refused.
target_link_options(${name} PRIVATE -Wl,--wrap=pread)
target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/refusing_new.cpp)
