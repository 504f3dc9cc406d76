# Dialog choices that the headless device cannot express (fractions of a
# point, any face name) are handed to the program by wrapping the dialog.
target_link_options(font_test PRIVATE -Wl,--wrap=_Z10WinFontDlgjjP7FONTDLG)
