/*
 * Drops the calling thread's effective capabilities for the life of an object and puts the saved
 * sets back at its end, aborting if the kernel refuses.
 */
#include "tests/support/privileges.h"

#include <cstdlib>

#include <sys/syscall.h>
#include <unistd.h>

namespace {

__user_cap_header_struct thisThread() { return {_LINUX_CAPABILITY_VERSION_3, 0}; }

}  // namespace

WithoutPrivileges::WithoutPrivileges()
{
    __user_cap_header_struct header = thisThread();
    if (syscall(SYS_capget, &header, saved_) != 0)
        std::abort();
    __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3];
    // Keeping the permitted set is what lets the destructor raise the effective one again.
    for (int i = 0; i < _LINUX_CAPABILITY_U32S_3; ++i)
        none[i] = {0, saved_[i].permitted, saved_[i].inheritable};
    if (syscall(SYS_capset, &header, none) != 0)
        std::abort();
}

WithoutPrivileges::~WithoutPrivileges()
{
    __user_cap_header_struct header = thisThread();
    // Whatever ran next would run with the wrong powers.
    if (syscall(SYS_capset, &header, saved_) != 0)
        std::abort();
}
