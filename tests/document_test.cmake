# Fault injection: the test can make one malloc, read, write or fsync fail.
target_link_options(${name} PRIVATE -Wl,--wrap=malloc -Wl,--wrap=read -Wl,--wrap=write -Wl,--wrap=fsync)
