# Fault injection: the test can make malloc, pread, write or fsync fail.
target_link_options(${name} PRIVATE -Wl,--wrap=malloc -Wl,--wrap=pread -Wl,--wrap=write -Wl,--wrap=fsync)
# The test makes a save cut short by writing a journal of its own, as the
# layer's save does before its first new byte.
quarnix_include_root(${name} tests-program-journal layer/save_journal.h)
