# The store's room can be refused.
target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/refusing_new.cpp)
