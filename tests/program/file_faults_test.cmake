# Every file-system call of a load, a save and a settings write can be made
# to fail, or the process killed there: the calls are wrapped, and pass
# through unless the test arms one.
target_link_options(${name} PRIVATE
  -Wl,--wrap=open -Wl,--wrap=read -Wl,--wrap=pread -Wl,--wrap=write -Wl,--wrap=pwrite
  -Wl,--wrap=fsync -Wl,--wrap=ftruncate -Wl,--wrap=fchmod -Wl,--wrap=fchown -Wl,--wrap=flistxattr
  -Wl,--wrap=fgetxattr -Wl,--wrap=fsetxattr -Wl,--wrap=rename -Wl,--wrap=renameat2 -Wl,--wrap=close
  -Wl,--wrap=copy_file_range)
