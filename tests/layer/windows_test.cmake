# A client's surface can be made to fail its allocation: operator new is wrapped.
target_link_options(${name} PRIVATE -Wl,--wrap=_Znwm)
