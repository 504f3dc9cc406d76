// The thread of a search. It reads the snapshot it was given and posts what
// it finds to the main window; the job stays the loop's to free, once the
// thread has been waited for.
#include "find/search_job.h"

#include "core/view_state.h"

namespace {

using namespace quarnix::search;

// Per mille of the whole, without overflowing on any length.
ULONG perMille(SearchProgress progress)
{
    if (progress.total == 0)
        return 0;
    const long double share = static_cast<long double>(progress.searched) / static_cast<long double>(progress.total);
    return static_cast<ULONG>(share * 1000);
}

void searchThread(void* argument)
{
    SearchJob& job = *static_cast<SearchJob*>(argument);
    SearchControl control(&job.cancel, [&job](SearchProgress progress) {
        WinPostMsg(job.client, UM_SEARCHPROGRESS, MPFROMLONG(job.id), MPFROMLONG(perMille(progress)));
    });
    job.result = runSearch(job.snapshot, job.matcher, job.request, control);
    WinPostMsg(job.client, UM_SEARCHDONE, MPFROMLONG(job.id), nullptr);
}

}  // namespace

BOOL startSearchThread(SearchJob& job)
{
    job.thread = startWorkerThread(searchThread, &job);
    return job.thread != 0;
}
