# A save can be made to take long at its start.
target_link_options(${name} PRIVATE -Wl,--wrap=fchown)
