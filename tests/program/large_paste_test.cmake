# The reads of a referenced file can be made slow or to fail.
target_link_options(${name} PRIVATE -Wl,--wrap=pread)
