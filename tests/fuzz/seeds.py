#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into corpus/TARGET.

A seed of program_fuzz is a short story in the input format that
program_fuzz.cpp decodes: the tables below (keys, commands, fonts, paths,
faces, answers) must stay in the order that file gives them. Those of
profile_fuzz are settings files, those of font_text_fuzz font texts, those
of help_library_fuzz compiled help libraries (see that target). The
seeds named after a fault hold the input that showed it. Inputs the fuzzer
found are added beside these by hand (found-*).  Run:  tests/fuzz/seeds.py
"""
import os
import struct
import zlib

KEYS = ["LEFT", "RIGHT", "UP", "DOWN", "HOME", "END", "PAGEUP", "PAGEDOWN", "TAB", "BACKTAB", "BACKSPACE",
        "DELETE", "INSERT", "ENTER", "NEWLINE", "SPACE", "ESC", "F1", "F2", "F3", "F8", "F10"]
COMMANDS = ["NEW", "OPEN", "SAVE", "SAVEAS", "FONT", "ASCIITABLE", "EXIT", "HELP", "ABOUT", "FILE", "OPTIONS",
            "HELPINDEX", "HELPGENERAL", "HELPKEYS", "HELPCONTENTS", "HELPUSING"]
FONTS = ["10.System Monospaced", "12.Terminus", "12.Terminus.Bold", "10.System Monospaced.Italic.Bold",
         "all styles", "12.DejaVu Sans", "12.DejaVu Sans Mono", "10.NoSuchFace", "1000.System Monospaced",
         "Terminus", "empty", "too long"]
PATHS = ["document", "other", "new-a", "new-b", "directory", "nowhere", "too long", "empty", "long", "cancel"]
FACES = ["System Monospaced", "Terminus", "DejaVu Sans", "DejaVu Sans Mono", "Fixed"]
ANSWERS = ["ok", "cancel", "yes", "no", "escape", "close", "fail"]
EXTREMES = [0, 1, -1, 32767, 32768, 100000, 2**31 - 1, -2**31]
CTRL, SHIFT, ALT = 0x10, 0x08, 0x20
ITALIC, UNDERSCORE, STRIKEOUT, BOLD, OUTLINE = 0x01, 0x02, 0x10, 0x20, 0x08
# The files' state.
READ_ONLY, SECOND_NAME, LOCKED_DIRECTORY, OTHER_OWNER, WITHOUT_PRIVILEGES, LENGTH_CHANGES = 1, 2, 4, 8, 16, 32
SETTINGS = ["directory", "fifo", "too large", "no permission", "foreign", "link"]


def start(document=0, length=0, pattern=7, winpos=None, font=None, first_font_answer=None, files=0,
          new_length=None, settings=None):
    """new_length: the length the document file has once its load begins;
    settings: one of SETTINGS, a settings file the program cannot read."""
    if new_length is not None:
        files |= LENGTH_CHANGES
    out = bytes([document | (4 if winpos else 0) | (8 if font is not None else 0)
                 | (16 if first_font_answer else 0) | (32 if files else 0) | (64 if settings else 0)])
    if document == 1:
        out += struct.pack("<HB", length, pattern)
    if winpos:
        out += struct.pack("<Iiiii", *winpos)
    if font is not None:
        out += bytes([len(font)]) + font.encode("latin-1")
    if files:
        out += bytes([files])
    if new_length is not None:
        out += struct.pack("<H", new_length)
    if settings:
        out += bytes([SETTINGS.index(settings)])
    if first_font_answer:
        out += first_font_answer[1:]
    return out


def key(name, modifiers=0): return bytes([0, KEYS.index(name), modifiers])
def type_(text): return b"".join(bytes([2, ord(c)]) for c in text)
def click_in(x, y): return bytes([4, x, y])  # in 256ths of the client, y from its bottom
def click_at(x, y): return struct.pack("<Bhh", 5, x, y)
def command(name): return bytes([10, COMMANDS.index(name)])
def set_font(name): return bytes([11, FONTS.index(name)])
def answer(name): return bytes([12, ANSWERS.index(name)])
def file_answer(name): return bytes([13, PATHS.index(name)])
def font_cancel(): return bytes([14, 0])
def font_ok(face, points, selection=0): return bytes([14, 2, FACES.index(face), points, selection])
def minimize(): return bytes([8, 1])
def restore(): return bytes([8, 0])
def focus(on): return bytes([9, 1 if on else 0])
def move(x, y): return struct.pack("<Bhh", 7, x, y)
def close(): return bytes([15, 0])
def wheel(notches): return bytes([16, notches + 8]) if -8 <= notches < 8 else bytes([16, 0xFF, EXTREMES.index(notches)])
def drop(name): return bytes([17, PATHS.index(name)])


def size(cx, cy):
    def value(v):
        return bytes([0xFF, EXTREMES.index(v)]) if v in EXTREMES else struct.pack("<BH", 0, v)
    return bytes([6]) + value(cx) + value(cy)


SEEDS = {
    "edit-and-save": start(1, 300) + type_("4a") + key("TAB") + type_("xyz") + key("NEWLINE") + type_("09")
    + key("DELETE") + key("F2") + answer("ok"),
    "grow-past-the-end": start(1, 20) + key("PAGEDOWN", CTRL) + key("DOWN") + key("DOWN") + type_("ff")
    + key("F8") + type_("q") + key("NEWLINE") + type_("1"),
    "navigate": start(1, 1500) + key("PAGEDOWN") + key("END", CTRL) + key("UP") + key("DOWN", CTRL)
    + key("PAGEUP") + key("HOME", CTRL) + key("BACKTAB") + key("BACKSPACE") + key("RIGHT") + key("F8")
    + key("TAB") + key("END") + key("RIGHT"),
    "jump-by-offset": start(1, 1024) + click_in(4, 250) + type_("3f") + key("PAGEUP") + key("LEFT") + type_("z"),
    "new-open-save-as": start(0) + type_("abc") + answer("yes") + command("NEW") + type_("12") + file_answer("new-a")
    + command("SAVEAS") + answer("ok") + file_answer("other") + answer("yes") + command("OPEN")
    + command("ASCIITABLE") + answer("yes"),
    "clicks-sizes-focus": start(1, 600) + click_in(200, 100) + click_at(-5, 3) + click_at(3000, 10) + size(900, 300)
    + size(230, 200) + move(-50, 900) + minimize() + key("DOWN") + restore() + focus(False) + key("DOWN")
    + click_in(10, 10) + focus(True) + key("DOWN"),
    "fonts": start(1, 256) + set_font("12.Terminus") + set_font("12.DejaVu Sans") + font_ok("Terminus", 12, BOLD)
    + command("FONT") + font_cancel() + command("FONT") + set_font("Terminus") + set_font("too long"),
    "missing-file": start(2) + answer("cancel") + type_("0"),
    "about-and-help": start(1, 64) + answer("ok") + command("ABOUT") + answer("escape") + command("ABOUT")
    + answer("close") + command("ABOUT") + answer("fail") + command("ABOUT") + command("ABOUT") + key("F1")
    + command("HELPINDEX") + command("HELPKEYS") + key("DOWN"),
    "wheel-and-drop": start(1, 900) + wheel(-3) + wheel(2) + wheel(2**31 - 1) + wheel(-2**31) + type_("1")
    + answer("no") + drop("other") + answer("yes") + drop("other") + drop("nowhere") + drop("directory")
    + drop("too long") + drop("empty") + drop("document") + wheel(-1),
    "close-asks": start(1, 10) + type_("7") + answer("no") + close() + key("F3") + answer("yes") + close(),
    # Fault 3: bold italic of the default face made a text too long for the
    # font field; cut, it was refused on every return, and the refusals never
    # ended.
    "fault-font-text-cut": start(0) + font_ok("System Monospaced", 10, ITALIC | BOLD) + command("FONT")
    + set_font("12.DejaVu Sans") + set_font("12.DejaVu Sans Mono")
    + font_ok("System Monospaced", 10, ITALIC | UNDERSCORE | STRIKEOUT | BOLD) + command("FONT")
    + set_font("10.NoSuchFace"),
    "fault-stored-font-cut": start(0, font="10.System Monospaced.Italic.Bol",
                                   first_font_answer=font_ok("System Monospaced", 10, ITALIC | BOLD))
    + set_font("12.DejaVu Sans") + set_font("10.System Monospaced.Italic.Bold") + set_font("12.DejaVu Sans"),
    # Fault 5: offsets from 2 GiB on were taken as negative numbers, and
    # sums of an offset and a page wrapped to the start of the document.
    "fault-past-2-gib": start(3) + key("END", CTRL) + key("PAGEUP") + key("UP") + key("DOWN", CTRL)
    + key("PAGEDOWN") + click_in(20, 250) + key("DOWN") + key("NEWLINE") + key("DOWN", CTRL) + key("HOME", CTRL)
    + click_in(4, 250) + type_("8") + key("PAGEUP") + key("UP", CTRL) + key("PAGEDOWN") + key("END", CTRL)
    + type_("41") + key("END", CTRL) + key("DOWN", CTRL) + key("DOWN", CTRL) + key("HOME", CTRL)
    + click_in(4, 250) + type_("FFFFFFF") + key("DOWN", CTRL) + key("NEWLINE"),
    # Fault 6: sizes without limits asked for a surface of 13 GB and
    # overflowed in the window system, and stored sizes in the clamp.
    "fault-huge-sizes": start(1, 100) + size(100000, 32767) + size(2**31 - 1, 10) + size(-2**31, -2**31)
    + size(32768, 100000) + key("DOWN"),
    "fault-stored-smallest-width": start(1, 100, winpos=(0x8F, 100, 60, -2**31, 300)) + key("RIGHT"),
    "fault-stored-no-size": start(1, 100, winpos=(0, 0, 0, 0, 0)) + key("RIGHT"),
    # Fault 8: a frame brought back maximised and then restored had a client
    # of 0 x 0.
    "fault-restore-after-maximised": start(1, 500, winpos=(0x88F, -4, -4, 1032, 776)) + restore() + key("DOWN")
    + type_("5"),
    # Fault 1: a file that ended before the length found at the start of
    # its load kept its name, unmodified, and F2 wrote zeros over the bytes
    # never read. The user may still choose that file in Save As.
    "fault-file-shrinks-while-loading": start(1, 1000, new_length=600) + answer("ok") + key("F2")
    + file_answer("document") + command("SAVEAS") + answer("ok"),
    "file-grows-while-loading": start(1, 500, new_length=1500) + answer("ok") + key("F2") + file_answer("new-a")
    + command("SAVEAS") + answer("ok") + key("F2"),
    # Fault 2: a path too long for the file dialog's record was cut, and Save
    # As wrote the file of the cut name; the saved box cut a long path.
    "fault-path-cut": start(1, 100) + type_("5") + file_answer("too long") + file_answer("new-a")
    + command("SAVEAS") + answer("ok"),
    "fault-saved-box-cut": start(1, 100) + file_answer("long") + command("SAVEAS") + answer("ok") + type_("6")
    + answer("ok") + key("F2"),
    # Fault 4: a save renamed a new file over the old one: a read-only file
    # was replaced, a second name kept the old bytes, another user's file
    # became root's, and a file in a directory that takes no new file could
    # not be saved at all.
    "fault-save-read-only": start(1, 300, files=READ_ONLY | WITHOUT_PRIVILEGES) + type_("4a") + answer("ok")
    + key("F2") + file_answer("document") + command("SAVEAS") + answer("ok"),
    "fault-save-second-name": start(1, 300, files=SECOND_NAME) + type_("4a") + answer("ok") + key("F2"),
    "fault-save-other-owner": start(1, 300, files=OTHER_OWNER) + type_("4a") + answer("ok") + key("F2"),
    "fault-save-locked-directory": start(1, 300, files=LOCKED_DIRECTORY | WITHOUT_PRIVILEGES) + type_("4a")
    + answer("ok") + key("F2") + file_answer("new-a") + command("SAVEAS") + answer("ok"),
    # Fault 7: a settings file that could not be read was written over with
    # the defaults at the end.
    "fault-settings-fifo": start(1, 100, settings="fifo") + key("DOWN") + close(),
    "fault-settings-too-large": start(1, 100, settings="too large") + key("DOWN") + close(),
    "fault-settings-no-permission": start(1, 100, font="12.Terminus", files=WITHOUT_PRIVILEGES,
                                          settings="no permission") + key("DOWN") + close(),
    "settings-directory": start(1, 100, settings="directory") + key("DOWN") + close(),
    # Second round, fault 1: another program's file in the settings file's
    # place was written over at the end, and a link there was written through.
    "fault-settings-foreign": start(1, 100, settings="foreign") + key("DOWN") + close(),
    "fault-settings-link": start(1, 100, font="12.Terminus", settings="link") + key("DOWN") + close(),
    # Second round, fault 2: a stored font that is not there, or is there but
    # cannot be used, forced the font dialog, and Cancel opened it again
    # without end.
    "fault-stored-font-missing": start(1, 100, font="10.NoSuchFace") + key("DOWN") + close(),
    "fault-stored-font-not-ascii": start(1, 100, font="10.T\xebrminus") + key("DOWN"),
    "fault-stored-font-too-long": start(0, font="10.Terminus" + ".Bold" * 37) + type_("1"),
    "fault-stored-font-refused-cancelled": start(1, 100, font="12.DejaVu Sans Mono") + key("DOWN")
    + set_font("12.DejaVu Sans") + close(),
    "stored-font-refused-chosen-again": start(0, font="12.DejaVu Sans",
                                              first_font_answer=font_ok("DejaVu Sans", 12)) + type_("2"),
}


def profile(*entries, header="QuarnixProfile 1"):
    """A settings file in the layer's format: each entry application, key
    and value hex-encoded on a line of its own."""
    lines = [header] + [" ".join(part.hex().upper() for part in entry) for entry in entries]
    return ("\n".join(lines) + "\n").encode()


def winpos(fl, x, y, cx, cy):
    return struct.pack("<IiiiiIIII", fl, cy, cx, y, x, 3, 0x10001, 0, 0)


PROFILE_SEEDS = {
    "header": profile(),
    "position-and-font": profile((b"Quarnix", b"WINPOS", winpos(0x8F, 100, 60, 584, 452)),
                                 (b"Quarnix", b"FONT", b"12.Terminus\0")),
    "damaged": profile((b"Quarnix", b"FONT", b"10.System Monospaced\0")) + b"51756 zz 00\nQuarnix FONT\n"
    + b"517561726E6978 464F4E54",
    "other-header": profile((b"Quarnix", b"FONT", b"12.Terminus\0"), header="QuarnixProfile 2"),
    "fault-font-text-cut": profile((b"Quarnix", b"FONT", b"10.System Monospaced.Italic.Bol\0")),
    "fault-stored-font-missing": profile((b"Quarnix", b"FONT", b"10.T\xc3\xabrminus\0")),
    "fault-stored-sizes": profile((b"Quarnix", b"WINPOS", winpos(0x8F, 100, 60, -2**31, 300)),
                                  (b"Other", b"WINPOS", winpos(0, 0, 0, 0, 0))),
    # Second round, fault 1: a settings file that was not the program's was
    # read as no entries and written over at the end.
    "fault-foreign-settings": b"[Quarnix]\nWINPOS=100 60 500 300\nFONT=12.Terminus\n",
    "fault-foreign-binary": b"\x7fELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0",
    "fault-later-version": b"QuarnixProfile 10\n",
    "empty-portable-copy": b"",
    "header-cut-short": b"QuarnixProf",
}

FONT_TEXT_SEEDS = {
    "default": b"10.System Monospaced",
    "styles": b"12.Terminus.Italic.Underscore.Strikeout.Bold.Outline",
    "face-with-points": b"12.Lucida.Mono.Bold",
    "suffix-as-face": b"10.Bold",
    "out-of-order": b"9.Fixed.Bold.Italic.Bold",
    "sizes": b"1000.System Monospaced",
    "fault-font-text-cut": b"10.System Monospaced.Italic.Bold",
}


def help_payload(*lines):
    """The part of a compiled help library after its header line: the fuzz
    target writes the header (for an even first byte)."""
    out = b""
    for line in lines:
        if isinstance(line, tuple):
            panel, title, body = line
            out += b"panel %d %d %s\n%s\n" % (panel, len(body), title, body)
        else:
            out += line + b"\n"
    return out


HELP_SEEDS = {
    "library": b"\0" + help_payload(
        (100, b"Quarnix help", b"Start here: [keys](panel:1000), [general](panel:2000)."),
        (1000, b"Keys help", b"- **F2** saves\n- **F3** closes\n\nBack to [the start](panel:100)."),
        (2000, b"General help", b"See [the keys](panel:1000) again."),
        b"contents 1 100", b"contents 2 1000", b"contents 2 2000", b"index 1000 keys", b"index 2000 saving",
        b"end"),
    "deep-contents": b"\0" + help_payload(
        (1, b"One", b"a"), (2, b"Two", b"b"), (3, b"Three", b"[back](panel:1)"),
        b"contents 1 1", b"contents 2 2", b"contents 3 3", b"contents 1 2", b"end"),
    "whole-file": b"\1QuarnixHelp 1 4 %08X\nend\n" % zlib.crc32(b"end\n"),
    "foreign": b"\1QuarnixHelp 2 0 00000000\n",
    # Issue 18, fault 8: panels that crashed the help window (3,000 nested
    # tables) or froze the editor for a minute and more (100,000 nested
    # blocks, a paragraph of a megabyte, a table of 1,000 rows).
    "fault-nested-tables": b"\0" + help_payload((5, b"Tables", b"<table><tr><td>\n" * 3000), b"end"),
    "fault-nested-blocks": b"\0" + help_payload((5, b"Blocks", b"> " * 100000 + b"x"), b"end"),
    "fault-long-paragraph": b"\0" + help_payload((5, b"Paragraph", b"word " * 200000), b"end"),
    "fault-table-rows": b"\0" + help_payload((5, b"Rows", b"| a | b |\n|---|---|\n" + b"| x | y |\n" * 1000), b"end"),
    "panel-at-its-bounds": b"\0" + help_payload(
        (5, b"Bounds", b"> " * 8 + b"x\n\n" + b"| a | b |\n|---|---|\n" + b"| x | y |\n" * 63 + b"\n"
         + b"y" * 8191), b"contents 1 5", b"end"),
}


def write(target, seeds):
    directory = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", target)
    os.makedirs(directory, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(directory, name), "wb") as f:
            f.write(data)


def main():
    write("program_fuzz", SEEDS)
    write("profile_fuzz", PROFILE_SEEDS)
    write("font_text_fuzz", FONT_TEXT_SEEDS)
    write("help_library_fuzz", HELP_SEEDS)


if __name__ == "__main__":
    main()
