// Runs a call as the user nobody, so that file permissions hold as they do for an ordinary
// user: the suite runs as root, and root ignores them.
#pragma once

#include <QtGlobal>

#include <cerrno>
#include <cstdio>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// The call runs in a child process (same working directory and open descriptors) that first
// becomes nobody, or stays the user it is when that is not root. Returns the call's result,
// which must lie in -1..250, or notRunAsNobody when the child could not become nobody or did
// not end normally.
constexpr int notRunAsNobody = -100;

template <typename Call>
int asNobody(Call call)
{
    // Looked up before the fork: the child only changes its ids and calls.
    const passwd *pw = ::getpwnam("nobody");
    if (!pw)
        return notRunAsNobody;
    const uid_t uid = pw->pw_uid;
    const gid_t gid = pw->pw_gid;
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = ::fork();
    if (child < 0)
        return notRunAsNobody;
    if (child == 0) {
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0))
            ::_exit(255);
        const int result = call();
        std::fflush(stdout);
        ::_exit(result + 1);   // -1..250 as 0..251
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return notRunAsNobody;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 251)
        return notRunAsNobody;
    return WEXITSTATUS(status) - 1;
}

// The inode of a file, 0 when there is none: a rewrite in place keeps it, a file put in its
// place by a rename brings a new one.
inline ino_t inodeOf(const char *path)
{
    struct stat st;
    return ::stat(path, &st) == 0 ? st.st_ino : 0;
}
