// Replacing: the match shown, or every match of a list, each becoming the
// replacement's bytes, kept once in the document's store and put in at
// every match as pieces.
#pragma once

#include "find/find_state.h"
#include "find/search_job.h"
#include "platform/pm.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The replacement of the fields as bytes; the box that says what is wrong,
// and nothing, when they make none.
std::optional<std::vector<BYTE>> replacementFor(HWND client, FindState& state);
// The match becomes `bytes`, one step of undo; the cursor goes after it.
// FALSE (after the box) when there was no memory for it.
bool replaceShownMatch(HWND client, const ShownMatch& match, const std::vector<BYTE>& bytes);
// The most matches a replace-all takes on: each costs some hundred bytes
// of pieces and their list, so a search listing more is stopped before the
// memory runs out, and nothing is replaced.
std::uint64_t replaceAllLimit();
// Replaces every match a finished List search found, as one step of undo,
// and returns the search's word for it.
std::string replaceListed(HWND client, const SearchJob& job);
