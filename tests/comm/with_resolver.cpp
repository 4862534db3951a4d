// with_resolver RESOLV_CONF PROGRAM [ARG...]: runs PROGRAM in a mount
// namespace of its own whose /etc/resolv.conf is RESOLV_CONF.
//
// Every mount of the new namespace is made private first, so that the bind
// cannot reach the machine's namespace. Where the root is not a mount point
// (a chroot into a plain folder) "/" cannot be made private by name: the
// namespace's own root is entered for that (setns to the namespace itself),
// then the chroot's folder again. A condition it cannot meet is said on
// stderr, exit status 125.

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

int fail(const char *what) {
    std::fprintf(stderr, "with_resolver: %s: %s\n", what, std::strerror(errno));
    return 125;
}

// Makes every mount of the calling process's (new) namespace private.
int makeMountsPrivate() {
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0)
        return 0;
    if (errno != EINVAL)
        return fail("cannot make the mounts of its namespace private");
    // "/" is a folder inside a mount, not a mount of its own.
    const int chrootRoot = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int workingFolder = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (chrootRoot < 0 || workingFolder < 0)
        return fail("cannot open the root and working folders");
    const int ownNamespace = ::open("/proc/self/ns/mnt", O_RDONLY | O_CLOEXEC);
    if (ownNamespace < 0)
        return fail("the root is not a mount point, and /proc/self/ns/mnt (needed to reach the "
                    "namespace's own root) cannot be opened; mount /proc in this root");
    if (::setns(ownNamespace, CLONE_NEWNS) != 0)
        return fail("the root is not a mount point, and entering its namespace's own root failed");
    ::close(ownNamespace);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return fail("cannot make the mounts of its namespace private from the namespace's root");
    if (::fchdir(chrootRoot) != 0 || ::chroot(".") != 0 || ::fchdir(workingFolder) != 0)
        return fail("cannot return to the root folder it started in");
    ::close(chrootRoot);
    ::close(workingFolder);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: with_resolver RESOLV_CONF PROGRAM [ARG...]\n");
        return 125;
    }
    if (::access("/etc/resolv.conf", F_OK) != 0)
        return fail("/etc/resolv.conf, which the resolver configuration is bound over, is missing");
    if (::unshare(CLONE_NEWNS) != 0)
        return fail("cannot make a mount namespace");
    if (const int status = makeMountsPrivate(); status != 0)
        return status;
    if (::mount(argv[1], "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0)
        return fail("cannot bind the resolver configuration over /etc/resolv.conf");
    ::execv(argv[2], argv + 2);
    return fail(argv[2]);
}
