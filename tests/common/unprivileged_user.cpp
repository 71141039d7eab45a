// SPDX-License-Identifier: BSD-2-Clause
#include "unprivileged_user.h"

#include "scratch_directory.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace {

// Settles once per process which user can stand for one without root's powers, and lets a child
// process become it. Found keeps the answer in a static that the other functions read; when
// why_not is set, the user beside it is only zeros.
struct Lookup {
    UnprivilegedUser user{};
    const char* why_not = nullptr;
};

const Lookup& Found() {
    static const Lookup found = [] {
        Lookup lookup;
        if (TestScratchRoot()) {
            lookup.why_not = "the file-system stage runs no second user: its volumes may keep "
                             "no owners";
            return lookup;
        }
        if (geteuid() != 0) {
            lookup.user = {false, geteuid(), getegid()};
            return lookup;
        }
        const passwd* nobody = getpwnam("nobody");
        // A nobody with uid 0 would be root again and be denied nothing.
        if (!nobody || nobody->pw_uid == 0)
            lookup.why_not = "running as root, and there is no user nobody to be denied as";
        else
            lookup.user = {true, nobody->pw_uid, nobody->pw_gid};
        return lookup;
    }();
    return found;
}

} // namespace

const char* WhyNoUnprivilegedUser() {
    return Found().why_not;
}

const UnprivilegedUser& TheUnprivilegedUser() {
    return Found().user;
}

bool BecomeUnprivilegedUser() {
    if (WhyNoUnprivilegedUser())
        return false;
    const UnprivilegedUser& user = TheUnprivilegedUser();
    if (!user.switches)
        return true;
    // The uid goes last: once it is given up, the process may no longer change its groups.
    return setgroups(0, nullptr) == 0 && setgid(user.gid) == 0 && setuid(user.uid) == 0;
}
