# The test records every line drawn: GpiCharStringAt is wrapped.
target_link_options(${name} PRIVATE -Wl,--wrap=_Z15GpiCharStringAtjPK6POINTLiPKc)
