# The real window's client lives in the Qt device.
target_link_libraries(${name} PRIVATE quarnix_qt)
