// Running the program without the powers of root, for tests that run as
// root and need permission bits to bind the program as they bind a user.
#pragma once

#include <linux/capability.h>

// While alive, the calling thread (and every thread it starts) has no
// effective capabilities: it keeps its user and so owns what it made, but
// a file's mode and its directory's decide what it may do with it, as for
// any owner. Threads started before keep their powers. When the process
// has no capabilities (an ordinary user), nothing changes.
class WithoutPrivileges {
public:
    WithoutPrivileges();
    ~WithoutPrivileges();  // the capabilities come back
    WithoutPrivileges(const WithoutPrivileges&) = delete;
    WithoutPrivileges& operator=(const WithoutPrivileges&) = delete;

private:
    __user_cap_data_struct saved_[_LINUX_CAPABILITY_U32S_3]{};
};
