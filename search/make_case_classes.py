#!/usr/bin/env python3
"""Writes search/case_classes.inc: the groups of code points that are one
letter in different cases, for searches that ignore case.

Two code points are one letter when their simple case folds agree. Python
has the full fold only, so a code point folds to its full fold when that is
one code point, else to its lower case when that is one code point (the
simple fold of the few letters whose full fold is longer, such as U+1E9E),
else to itself. Run it again when the Python in use knows a newer Unicode:

    python3 search/make_case_classes.py > search/case_classes.inc
"""
import collections
import unicodedata


def simple_fold(c):
    for mapped in (c.casefold(), c.lower()):
        if len(mapped) == 1:
            return mapped
    return c


groups = collections.defaultdict(set)
for cp in range(0x110000):
    if 0xD800 <= cp < 0xE000:
        continue
    c = chr(cp)
    fold = simple_fold(c)
    groups[fold].update((cp, ord(fold)))
classes = sorted(sorted(g) for g in groups.values() if len(g) > 1)
assert max(len(g) for g in classes) <= 4

print(f"// Made by search/make_case_classes.py from Unicode {unicodedata.unidata_version}; do not edit.")
print("// The letters of each group, smallest first, padded with zeros.")
print("static constexpr CaseClass caseClasses[] = {")
for g in classes:
    members = ", ".join(f"0x{cp:04X}" for cp in g + [0] * (4 - len(g)))
    print(f"    {{{{{members}}}}},")
print("};")
print("// Every letter of a group, sorted, with the index of its group.")
print("static constexpr CaseMember caseMembers[] = {")
members = sorted((cp, i) for i, g in enumerate(classes) for cp in g)
for k in range(0, len(members), 6):
    print("    " + " ".join(f"{{0x{cp:04X}, {i}}}," for cp, i in members[k:k + 6]))
print("};")
