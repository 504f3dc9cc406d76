# Fault injection: the test can make malloc, pread, write or fsync fail.
target_link_options(${name} PRIVATE -Wl,--wrap=malloc -Wl,--wrap=pread -Wl,--wrap=write -Wl,--wrap=fsync)
