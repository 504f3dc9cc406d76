# Growth of the document goes through realloc; the tests make it fail on demand.
target_link_options(${name} PRIVATE -Wl,--wrap=realloc)
