# A write of the profile can be made to fail at its flush to disk.
target_link_options(${name} PRIVATE -Wl,--wrap=fsync)
