# Reads of the file, and the kernel's copies from it, can be made to fail
# over a range of it.
target_link_options(${name} PRIVATE -Wl,--wrap=pread -Wl,--wrap=copy_file_range)
