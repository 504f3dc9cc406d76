# The boxes are checked byte for byte as the program hands them to the window
# system, and the error information is injected, so these calls are wrapped.
target_link_options(msgbox_test PRIVATE
  -Wl,--wrap=_Z13WinMessageBoxjjPKcS0_jj
  -Wl,--wrap=_Z15WinGetErrorInfoj
  -Wl,--wrap=_Z16WinFreeErrorInfoP7ERRINFO)
