// Finding: the commands, the searches the user starts and waits for, and
// what their results show.
//
// Index:
//   1. the find's record
//   2. the search's word in the status line
//   3. the searches: started on a thread each, cancelled, waited for
//   4. where a find starts, and a match shown
//   5. the results
//   6. the commands, the posts and the keys
//
// A search reads a snapshot of the document on a thread of its own, so the
// window goes on painting and taking keys however long it takes. Only the
// last search started is awaited: a new one cancels those before it, and
// their results, when they come, are dropped. A change of the document
// while a search runs stops it: its offsets would name other bytes.
#include "find/actions.h"
#include "find/find.h"
#include "find/find_bar.h"
#include "find/find_state.h"
#include "find/patterns.h"
#include "find/replace.h"

#include "core/selection.h"
#include "core/status_line.h"
#include "core/undo.h"
#include "core/view_state.h"
#include "engine/document.h"
#include "resources/resources.h"
#include "shell/msgbox.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <new>
#include <string>

using namespace quarnix::search;

// ---------------------------------------------------------------------------
// 1. The find's record
// ---------------------------------------------------------------------------

FindState* findState()
{
    ViewState& vs = viewState;
    if (vs.find == nullptr)
        vs.find = new (std::nothrow) FindState();
    if (vs.find == nullptr)
        WinAlarm(HWND_DESKTOP, WA_ERROR);
    return vs.find;
}

namespace {

// ---------------------------------------------------------------------------
// 2. The search's word
// ---------------------------------------------------------------------------

void say(HWND client, const std::string& word)
{
    setSearchField(client, word.c_str());
}

// An offset as the offset column shows it.
std::string hexOffset(std::uint64_t offset)
{
    char text[32];
    std::snprintf(text, sizeof text, "%0*" PRIX64, static_cast<int>(viewState.addressDigits), offset);
    return text;
}

std::string countWord(std::uint64_t count, const char* one, const char* many)
{
    char text[64];
    std::snprintf(text, sizeof text, "%" PRIu64 " %s", count, count == 1 ? one : many);
    return text;
}

// ---------------------------------------------------------------------------
// 3. The searches
// ---------------------------------------------------------------------------

SearchJob* awaitedJob(FindState& state)
{
    for (const auto& job : state.jobs)
        if (job->id == state.awaited)
            return job.get();
    return nullptr;
}

void cancelAll(FindState& state)
{
    for (const auto& job : state.jobs)
        job->cancel = true;
}

// Starts a search of the document as it is now, cancelling those before it.
// FALSE when no thread can be made (reported) or there is no memory for it.
BOOL startSearch(HWND client, FindState& state, FindTask task, const Pattern& pattern, SearchRequest request,
                 std::vector<BYTE> replacement = {})
{
    ViewState& vs = viewState;
    cancelAll(state);
    state.awaited = 0;
    std::unique_ptr<SearchJob> job;
    try {
        const engine::Snapshot snapshot = vs.docBuffer != nullptr ? vs.docBuffer->snapshot() : engine::Snapshot();
        job = std::make_unique<SearchJob>(snapshot, Matcher(pattern));
        state.jobs.reserve(state.jobs.size() + 1);
    } catch (const std::bad_alloc&) {
        errorBox(client, "Speicherfehler");
        return FALSE;
    }
    job->id = ++state.lastJobId;
    job->client = client;
    job->request = request;
    job->task = task;
    job->docChanges = vs.docChanges;
    job->replacement = std::move(replacement);
    job->wordLead = std::move(state.wordLead);
    state.wordLead.clear();
    if (!startSearchThread(*job)) {
        reportApiError(vs.hab, client, "searchthread");
        return FALSE;
    }
    state.awaited = job->id;
    state.stopped = StopReason::None;
    state.shownPerMille = 0;
    state.jobs.push_back(std::move(job));
    // The word of the search before would speak of another search.
    say(client, "");
    return TRUE;
}

// The job `id`, its thread waited for, out of the list.
std::unique_ptr<SearchJob> takeEnded(FindState& state, ULONG id)
{
    for (auto it = state.jobs.begin(); it != state.jobs.end(); ++it) {
        if ((*it)->id != id)
            continue;
        std::unique_ptr<SearchJob> job = std::move(*it);
        state.jobs.erase(it);
        waitWorkerThread(job->thread);
        return job;
    }
    return nullptr;
}

void stopAwaited(FindState& state, StopReason reason)
{
    if (SearchJob* job = awaitedJob(state)) {
        job->cancel = true;
        state.stopped = reason;
    }
}

// ---------------------------------------------------------------------------
// 4. Where a find starts, and a match shown
// ---------------------------------------------------------------------------

// The match shown, while it is still the selection of the same document.
bool matchStillShown(const FindState& state)
{
    ViewState& vs = viewState;
    ByteRange range{};
    return state.match && state.match->docChanges == vs.docChanges && selectedRange(range) &&
           range.start == state.match->at && range.length == state.match->length;
}

// Forward from the end of the match shown, so that matches do not overlap,
// as Find All counts them; backward from its start. Otherwise from the
// cursor's byte, a match there included.
std::uint64_t originFor(const FindState& state, bool backward)
{
    if (matchStillShown(state))
        return backward ? state.match->at : state.match->at + state.match->length;
    std::uint64_t offset = 0;
    nearestByte(cursorCell(), offset);
    return offset;
}

// The bar's fields as a pattern; the box that says what is wrong, and
// nothing, when they make none.
std::optional<Pattern> patternFor(HWND client, FindState& state)
{
    if (state.bar != NULLHANDLE)
        readBarFields(state);
    PatternResult parsed = patternOf(state.fields);
    if (const PatternError* error = std::get_if<PatternError>(&parsed)) {
        infoBox(state.bar != NULLHANDLE ? state.bar : client, "%s",
                patternErrorText(*error, false).c_str());
        return std::nullopt;
    }
    return std::get<Pattern>(std::move(parsed));
}

void showMatch(HWND client, FindState& state, std::uint64_t at, std::uint64_t length)
{
    ViewState& vs = viewState;
    endTypingRun();
    showByte(client, at, cursorArea());
    selectBytes(client, at, length);
    state.match = ShownMatch{at, length, vs.docChanges};
}

// ---------------------------------------------------------------------------
// 5. The results
// ---------------------------------------------------------------------------

// A search that ended without its answer.
std::string stoppedWord(const FindState& state, SearchStatus status)
{
    switch (status) {
    case SearchStatus::Cancelled:
        return state.stopped == StopReason::DocumentChanged ? "Stopped: the document changed" : "Search cancelled";
    case SearchStatus::ReadFailed: return "Stopped: a read of the file failed";
    case SearchStatus::FileChanged: return "Stopped: another program changed the file";
    case SearchStatus::NoMemory: return "Stopped: no memory for the search";
    default: break;
    }
    return "";
}

std::string foundWord(HWND client, FindState& state, const SearchJob& job)
{
    const SearchResult& result = job.result;
    if (result.status == SearchStatus::NotFound)
        return "Not found";
    showMatch(client, state, result.at, job.matcher.length());
    return std::string(result.wrapped ? "Wrapped to " : "Found at ") + hexOffset(result.at);
}

std::string countedWord(const SearchJob& job)
{
    if (job.result.status == SearchStatus::NotFound)
        return "No matches";
    return countWord(job.result.count, "match", "matches");
}

// The word of a result, after what came before it: "Replaced at 0010;
// found at 0020".
void sayAfterLead(HWND client, const SearchJob& job, std::string word)
{
    if (!job.wordLead.empty() && !word.empty())
        word[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(word[0])));
    say(client, job.wordLead + word);
}

void showResult(HWND client, FindState& state, const SearchJob& job)
{
    const SearchStatus status = job.result.status;
    const bool answered = status == SearchStatus::Found || status == SearchStatus::NotFound ||
                          (status == SearchStatus::TooMany && job.task == FindTask::ReplaceAll);
    if (!answered) {
        sayAfterLead(client, job, stoppedWord(state, status));
        return;
    }
    switch (job.task) {
    case FindTask::Next:
    case FindTask::Previous:
        sayAfterLead(client, job, foundWord(client, state, job));
        break;
    case FindTask::Count:
        sayAfterLead(client, job, countedWord(job));
        break;
    case FindTask::ReplaceAll:
        sayAfterLead(client, job, replaceListed(client, job));
        break;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// 6. The commands, the posts and the keys
// ---------------------------------------------------------------------------

void findMatch(HWND client, bool backward)
{
    FindState* state = findState();
    if (state == nullptr)
        return;
    const std::optional<Pattern> pattern = patternFor(client, *state);
    if (!pattern)
        return;
    state->everSearched = true;
    startSearch(client, *state, backward ? FindTask::Previous : FindTask::Next, *pattern,
                {backward ? SearchKind::FindBackward : SearchKind::FindForward, originFor(*state, backward)});
}

void countMatches(HWND client)
{
    FindState* state = findState();
    if (state == nullptr)
        return;
    const std::optional<Pattern> pattern = patternFor(client, *state);
    if (!pattern)
        return;
    state->everSearched = true;
    startSearch(client, *state, FindTask::Count, *pattern, {SearchKind::Count});
}

void replaceMatch(HWND client)
{
    FindState* state = findState();
    if (state == nullptr)
        return;
    if (state->bar != NULLHANDLE)
        readBarFields(*state);
    if (!matchStillShown(*state)) {
        findMatch(client, false);
        return;
    }
    const std::optional<std::vector<BYTE>> bytes = replacementFor(client, *state);
    const ShownMatch replaced = *state->match;
    if (!bytes || !replaceShownMatch(client, replaced, *bytes))
        return;
    // On from the replacement's end (the cursor is there): what it put in
    // is not searched again until the search wraps around.
    state->match.reset();
    state->wordLead = "Replaced at " + hexOffset(replaced.at) + "; ";
    findMatch(client, false);
}

void replaceAllMatches(HWND client)
{
    FindState* state = findState();
    if (state == nullptr)
        return;
    const std::optional<Pattern> pattern = patternFor(client, *state);
    if (!pattern)
        return;
    std::optional<std::vector<BYTE>> bytes = replacementFor(client, *state);
    if (!bytes)
        return;
    state->everSearched = true;
    SearchRequest request{SearchKind::List};
    request.listLimit = replaceAllLimit();
    startSearch(client, *state, FindTask::ReplaceAll, *pattern, request, std::move(*bytes));
}

void stopSearchAndCloseBar(HWND)
{
    if (FindState* state = viewState.find) {
        stopAwaited(*state, StopReason::User);
        closeBar();
    }
}

BOOL runFindCommand(HWND hwnd, USHORT id)
{
    FindState* state = nullptr;
    switch (id) {
    case IDM_FIND:
    case IDM_REPLACE:
        openBar(hwnd, id == IDM_REPLACE);
        return TRUE;
    case IDM_FINDNEXT:
    case IDM_FINDPREV:
        state = findState();
        if (state == nullptr)
            return TRUE;
        // Before anything was looked for, there is nothing to find again:
        // the bar opens to ask what.
        if (state->bar == NULLHANDLE && !state->everSearched)
            openBar(hwnd, false);
        else
            findMatch(hwnd, id == IDM_FINDPREV);
        return TRUE;
    case IDM_GOTO:
        goToOffset(hwnd);
        return TRUE;
    default:
        return FALSE;
    }
}

void searchEnded(HWND hwnd, MPARAM mp1)
{
    FindState* state = viewState.find;
    if (state == nullptr)
        return;
    const std::unique_ptr<SearchJob> job = takeEnded(*state, LONGFROMMP(mp1));
    if (!job || job->id != state->awaited)
        return;
    state->awaited = 0;
    if (job->docChanges != viewState.docChanges) {
        // Changed after the search's last look at the posts: what it found
        // was in the document as it was.
        say(hwnd, "Stopped: the document changed");
        return;
    }
    showResult(hwnd, *state, *job);
}

// The word changes in steps of a per cent, so that a long search tells of
// its progress without a post for each step reaching the screen.
void searchProgressed(HWND hwnd, MPARAM mp1, MPARAM mp2)
{
    FindState* state = viewState.find;
    if (state == nullptr || state->awaited != LONGFROMMP(mp1) || state->stopped != StopReason::None)
        return;
    const ULONG perMille = LONGFROMMP(mp2);
    if (perMille / 10 == state->shownPerMille / 10 && state->shownPerMille != 0)
        return;
    state->shownPerMille = perMille;
    char word[48];
    std::snprintf(word, sizeof word, "Searching %lu%%", static_cast<unsigned long>(perMille / 10));
    say(hwnd, word);
}

BOOL findKey(HWND hwnd, MPARAM mp1, MPARAM mp2)
{
    const USHORT flags = SHORT1FROMMP(mp1);
    FindState* state = viewState.find;
    if (state == nullptr || (flags & (KC_KEYUP | KC_ALT)) || !(flags & KC_VIRTUALKEY) || SHORT2FROMMP(mp2) != VK_ESC)
        return FALSE;
    if (state->bar == NULLHANDLE && awaitedJob(*state) == nullptr)
        return FALSE;
    stopSearchAndCloseBar(hwnd);
    return TRUE;
}

void checkSearchedDocument(HWND)
{
    FindState* state = viewState.find;
    if (state == nullptr)
        return;
    const SearchJob* job = awaitedJob(*state);
    if (job != nullptr && job->docChanges != viewState.docChanges && state->stopped == StopReason::None)
        stopAwaited(*state, StopReason::DocumentChanged);
}

void releaseFind()
{
    ViewState& vs = viewState;
    FindState* state = vs.find;
    if (state == nullptr)
        return;
    closeBar();
    cancelAll(*state);
    for (const auto& job : state->jobs)
        waitWorkerThread(job->thread);
    delete state;
    vs.find = nullptr;
}
