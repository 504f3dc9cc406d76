#!/usr/bin/python3
# What a screen reader is told of the real window, read from the
# accessibility bus with pyatspi, held against what the scenario runner's
# headless device is told of the same input ("print accessible").
#
#   screen_reader.py QUARNIX_HEADLESS FILE
#
# The program shows FILE with the keyboard's focus. Prints what it checked;
# exits 1 with "FAIL: ..." at the first difference.
#
#   screen_reader.py --named TITLE [RADIO...]
#
# Every control a person can reach with the keyboard in the program's
# window TITLE has a name a screen reader speaks, and the controls named
# RADIO are radio buttons to it.
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

STEP_TIMEOUT = 15


def fail(why):
    print("FAIL: " + why, file=sys.stderr)
    sys.exit(1)


def headless(*lines):
    script = "\n".join(("start " + path,) + lines) + "\n"
    out = subprocess.run([headless_path, "-"], input=script, capture_output=True, text=True, check=True).stdout
    return out.splitlines()


def told_of(out):
    """The runner's last "print accessible": lines, caret, description, told."""
    start = max(i for i, line in enumerate(out) if line.startswith("accessible line|") and
                (i == 0 or not out[i - 1].startswith("accessible line|")))
    lines, caret, description, told = [], None, None, []
    for line in out[start:]:
        if line.startswith("accessible line|"):
            lines.append(line[len("accessible line|"):])
        elif line.startswith("accessible caret "):
            number, _, description = line[len("accessible caret "):].partition("|")
            caret = int(number)
        elif line.startswith("told "):
            told.append(line[len("told "):])
    return lines, caret, description, told


def change_of(told_line):
    """OFFSET|REMOVED|INSERTED, where the lines hold "|" too: a scroll
    removes or inserts whole lines, a word drawn anew is as long as before."""
    offset, _, rest = told_line[len("text "):].replace("\\n", "\n").partition("|")
    if rest.startswith("|"):
        return offset, "", rest[1:]
    if rest.endswith("|"):
        return offset, rest[:-1], ""
    half = (len(rest) - 1) // 2
    return offset, rest[:half], rest[half + 1:]


events = []


def listen(event):
    events.append((event.type, event.detail1, event.any_data))


for kind in ("object:text-caret-moved", "object:text-changed:insert", "object:text-changed:delete",
             "object:property-change:accessible-description", "object:text-selection-changed"):
    pyatspi.Registry.registerEventListener(listen, kind)


def pump_until(done, what):
    context = GLib.MainContext.default()
    end = time.time() + STEP_TIMEOUT
    while time.time() < end:
        while context.iteration(False):
            pass
        if done():
            return
        time.sleep(0.02)
    fail("waited in vain for " + what + "; events: " + repr(events[-8:]))


def find(root, test):
    if test(root):
        return root
    for i in range(root.childCount):
        child = root.getChildAtIndex(i)
        if child is not None:
            found = find(child, test)
            if found is not None:
                return found
    return None


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == "Quarnix":
            return app
    return None


# Containers take the focus on their way to a control, and items are named
# by their text: neither needs a name of its own.
UNNAMED_ROLES = {"filler", "panel", "layered pane", "split pane", "scroll pane", "list item", "table cell",
                 "menu item", "page tab list"}


def unnamed_controls(root):
    found = []
    state = root.getState()
    if (state.contains(pyatspi.STATE_FOCUSABLE) and state.contains(pyatspi.STATE_SHOWING) and
            not root.name and root.getRoleName() not in UNNAMED_ROLES):
        found.append(root.getRoleName())
    for i in range(root.childCount):
        child = root.getChildAtIndex(i)
        if child is not None:
            found += unnamed_controls(child)
    return found


pump_until(lambda: application() is not None, "the program on the accessibility bus")
app = application()

if sys.argv[1] == "--named":
    title = sys.argv[2]
    pump_until(lambda: any(w is not None and w.name == title for w in app), "the window " + title)
    window = [w for w in app if w is not None and w.name == title][0]
    unnamed = unnamed_controls(window)
    if unnamed:
        fail("controls without a name in %s: %s" % (title, ", ".join(unnamed)))
    for radio in sys.argv[3:]:
        found = find(window, lambda a: a.name == radio)
        if found is None or found.getRoleName() != "radio button":
            fail("%s in %s is %s, not a radio button" % (radio, title, found.getRoleName() if found else "missing"))
    print("%s: every control has a name%s" % (title, "; radio buttons " + ", ".join(sys.argv[3:]) if sys.argv[3:] else ""))
    sys.exit(0)

headless_path, path = sys.argv[1], sys.argv[2]
client = find(app, lambda a: a.getRoleName() == "text")
if client is None:
    fail("no object of role text in the program's tree")
text = client.queryText()


def screen_lines():
    return [line.rstrip(" ") for line in text.getText(0, -1).split("\n")[:-1]]


# --- The visible text is the lines on the screen -----------------------------
lines, caret, description, _ = told_of(headless("print accessible"))
pump_until(lambda: screen_lines() == lines, "the text to be the lines on the screen")
if text.caretOffset != caret:
    fail("caret at %d, the cursor's cell is %d" % (text.caretOffset, caret))
if client.description != description:
    fail("the caret's description is %r, not %r" % (client.description, description))
print("text: %d lines, as the screen shows them; caret %d: %s" % (len(lines), caret, description))

# --- Moving the cursor moves the caret and announces the byte under it --------
keys = ["Right", "Right", "Right"]
_, caret, description, _ = told_of(headless("key RIGHT", "key RIGHT", "key RIGHT", "print accessible"))
del events[:]
subprocess.run(["xdotool", "key", "--delay", "40"] + keys, check=True)
pump_until(lambda: any(e[0] == "object:text-caret-moved" and e[1] == caret for e in events),
           "the caret to move to %d" % caret)
pump_until(lambda: client.description == description, "the description %r" % description)
if "byte " not in description:
    fail("the description names no byte: %r" % description)
moves = [e[1] for e in events if e[0] == "object:text-caret-moved"]
print("keys %s: caret moved %s; described as %s" % (" ".join(keys), moves, description))

# --- Typing a byte's digit sends its new value --------------------------------
# Ctrl+Z takes the digit back, so the runner's program ends without asking.
out = headless("key RIGHT", "key RIGHT", "key RIGHT", "print accessible", "type 7", "print accessible", "print status",
               "key z ctrl")
_, caret, description, told = told_of(out)
offset, removed, inserted = change_of([t for t in told if t.startswith("text ")][0])
del events[:]
subprocess.run(["xdotool", "type", "--delay", "40", "7"], check=True)
pump_until(lambda: ("object:text-changed:insert", int(offset), inserted) in events,
           "text inserted at %s: %r" % (offset, inserted))
pump_until(lambda: ("object:text-changed:delete", int(offset), removed) in events,
           "text removed at %s: %r" % (offset, removed))
pump_until(lambda: text.caretOffset == caret and client.description == description, "caret %d" % caret)
print("typed 7: text changed at %s, %s became %s; caret %d: %s" % (offset, removed, inserted, caret, description))

# --- The status line reads the cursor's offset ---------------------------------
status = [line[len("status Offset|"):] for line in out if line.startswith("status Offset|")][0]
field = find(app, lambda a: a.getRoleName() == "label" and a.name == "Offset" and
             a.parent is not None and a.parent.getRoleName() == "status bar")
if field is None:
    fail("no status line field named Offset")
pump_until(lambda: field.queryText().getText(0, -1) == status, "the field Offset to read %r" % status)
print("status line field Offset: %s" % status)

# --- A scroll tells the line that left and the line that came ------------------
out = headless("key RIGHT", "key RIGHT", "key RIGHT", "type 7", "print accessible", "key DOWN ctrl",
               "print accessible", "key z ctrl")
lines, _, _, told = told_of(out)

changes = [change_of(t) for t in told if t.startswith("text ")]
del events[:]
subprocess.run(["xdotool", "key", "ctrl+Down"], check=True)
for offset, removed, inserted in changes:
    if removed:
        pump_until(lambda: ("object:text-changed:delete", int(offset), removed) in events,
                   "text removed at %s: %r" % (offset, removed))
    if inserted:
        pump_until(lambda: ("object:text-changed:insert", int(offset), inserted) in events,
                   "text inserted at %s: %r" % (offset, inserted))
pump_until(lambda: screen_lines() == lines, "the text to be the lines on the screen after the scroll")
print("Ctrl+Down: %d changes of the text, %s" % (len(changes), ", ".join(
    "%s lines %s at %s" % (len((r or i).split("\n")) - 1, "out" if r else "in", o) for o, r, i in changes)))

# --- Shift+Right selects: the selection is the cells shown selected ----------
out = headless("key RIGHT", "key RIGHT", "key RIGHT", "type 7", "key DOWN ctrl", "key RIGHT shift", "key RIGHT shift",
               "key RIGHT shift", "print accessible", "key z ctrl")
runs = [line[len("accessible selection "):].split() for line in out if line.startswith("accessible selection ")][-1]
runs = [tuple(int(n) for n in run.split("+")) for run in runs]
del events[:]
subprocess.run(["xdotool", "key", "--delay", "40", "shift+Right", "shift+Right", "shift+Right"], check=True)
pump_until(lambda: any(e[0] == "object:text-selection-changed" for e in events), "a selection event")


def selections():
    return [(start, end - start) for start, end in (text.getSelection(i) for i in range(text.getNSelections()))]


pump_until(lambda: selections() == runs, "the selection %s" % runs)
print("Shift+Right three times: selected %s" % ", ".join("%d+%d" % run for run in runs))
