# The real window's input translation lives in the Qt device.
target_link_libraries(${name} PRIVATE quarnix_qt)
