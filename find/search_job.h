// A search on a thread of its own: the snapshot of the document it reads,
// what it looks for, its cancel flag and its result. The thread is the
// layer's, so that the headless device and the tests wait for its posts;
// it posts UM_SEARCHPROGRESS as it goes and UM_SEARCHDONE once its result
// is in, and touches nothing else.
#pragma once

#include "engine/snapshot.h"
#include "platform/pm.h"
#include "search/search.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// What the result is for.
enum class FindTask { Next, Previous, Count, ReplaceAll };

struct SearchJob {
    SearchJob(engine::Snapshot taken, quarnix::search::Matcher made) :
        snapshot(std::move(taken)), matcher(std::move(made))
    {
    }

    // Fixed before the thread starts, read by it.
    ULONG id = 0;
    HWND client = NULLHANDLE;
    engine::Snapshot snapshot;
    quarnix::search::Matcher matcher;
    quarnix::search::SearchRequest request;
    std::atomic<bool> cancel{false};
    // Written by the thread, read once it has ended.
    quarnix::search::SearchResult result;
    // The loop's own.
    TID thread = 0;
    FindTask task = FindTask::Next;
    std::uint64_t docChanges = 0;   // the document's count of changes when the snapshot was taken
    std::vector<BYTE> replacement;  // ReplaceAll: what each match becomes
    std::string wordLead;           // what the word of its result starts with (a replacement before it)
};

// Starts `job` on a thread of its own; FALSE, with the error information
// set, when no thread can be made.
BOOL startSearchThread(SearchJob& job);
