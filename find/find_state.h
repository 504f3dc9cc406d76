// What the find keeps between messages: the bar, what it looks for, the
// match it last showed, the searches that run, the Go to Offset dialog's
// text. One record, held by the view state (viewState.find).
#pragma once

#include "find/search_job.h"
#include "platform/pm.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

enum class FindEncoding { Hex, Latin1, Utf8, Utf16LE, Utf16BE };

// What the bar holds, kept while it is closed.
struct FindFields {
    std::string pattern;      // UTF-8, as typed
    std::string replacement;  // UTF-8
    FindEncoding encoding = FindEncoding::Hex;
    bool ignoreCase = false;
};

// The match the find last selected, while the document is as it was then.
struct ShownMatch {
    std::uint64_t at;
    std::uint64_t length;
    std::uint64_t docChanges;
};

// Why the search the user waits for was cancelled.
enum class StopReason { None, User, DocumentChanged };

struct FindState {
    HWND bar = NULLHANDLE;    // the find bar or the replace bar, while it shows
    bool replaceBar = false;  // ... the replace bar
    bool everSearched = false;
    FindFields fields;
    std::optional<ShownMatch> match;

    std::vector<std::unique_ptr<SearchJob>> jobs;  // running, or ended and not yet waited for
    ULONG lastJobId = 0;
    ULONG awaited = 0;         // the job whose result the user waits for, 0 for none
    StopReason stopped = StopReason::None;
    ULONG shownPerMille = 0;   // the progress the status line shows of it
    std::string wordLead;      // for the word of the next search started (see SearchJob)

    std::string offsetText;    // the Go to Offset dialog's, kept for the next time
    bool offsetDecimal = false;
    std::uint64_t offsetTarget = 0;  // where OK in it goes
};

// The find's record, made on first use; null, after a beep for the command
// that asked, only when there is no memory for it.
FindState* findState();
