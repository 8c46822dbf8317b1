// Built into the tests of the thread-sanitizer build only.
//
// Qt starts a child process (QProcess) with clone(CLONE_VM | CLONE_VFORK | CLONE_PIDFD): until it execs, the
// child runs in the parent's memory, the checker's own state included, which the checker does not know of;
// afterwards it takes writes made before the start and read by another thread after it for races. Here such
// a clone is made a fork() the checker sees (the child runs the same function and ends with its result; the
// process descriptor Qt asked for is opened for the new process), which the child's exec makes equal for Qt.
#include <cerrno>
#include <cstdarg>
#include <dlfcn.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

extern "C" int clone(int (*fn)(void *), void *stack, int flags, void *arg, ...)
{
    va_list ap;
    va_start(ap, arg);
    void *parentTid = va_arg(ap, void *);
    void *tls = va_arg(ap, void *);
    void *childTid = va_arg(ap, void *);
    va_end(ap);
    if ((flags & CLONE_VM) && !(flags & CLONE_THREAD)) {
        const pid_t pid = fork();
        if (pid == 0)
            _exit(fn(arg));
        if (pid > 0 && (flags & CLONE_PIDFD))
            *static_cast<int *>(parentTid) = int(syscall(SYS_pidfd_open, pid, 0));
        return pid;
    }
    using Clone = int (*)(int (*)(void *), void *, int, void *, ...);
    static const Clone real = reinterpret_cast<Clone>(dlsym(RTLD_NEXT, "clone"));
    return real(fn, stack, flags, arg, parentTid, tls, childTid);
}
