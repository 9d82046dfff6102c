// Preloaded into a process under test: logs the mode that each file whose path begins with
// $CREATE_WATCH_PREFIX has when it is created, linked or renamed, to $CREATE_WATCH_LOG as
// "create|link|rename OCTAL_MODE PATH" lines. An unnamed file made in the prefix's folder
// (O_TMPFILE) counts as created there.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A plain prefix test: with prefix "/tmp/x/db", both "/tmp/x/db" and "/tmp/x/db-journal" match. An
// unset prefix or a null path matches nothing.
bool watched(const char* path)
{
    const char* prefix = std::getenv("CREATE_WATCH_PREFIX");
    return prefix && path && std::strncmp(path, prefix, std::strlen(prefix)) == 0;
}

// An O_TMPFILE open names a folder rather than a file, so this checks the path against the
// prefix's folder part, taken up to its last slash.
bool watchedFolder(const char* path)
{
    const char* prefix = std::getenv("CREATE_WATCH_PREFIX");
    const char* slash = prefix ? std::strrchr(prefix, '/') : nullptr;
    if (!slash || !path)
        return false;
    const size_t n = static_cast<size_t>(slash - prefix);
    // With prefix "/tmp/x/db", n is 6: "/tmp/x" and "/tmp/x/" match, while "/tmp/xy" and
    // "/tmp/x/sub" do not. A prefix with no slash matches nothing.
    return std::strncmp(path, prefix, n) == 0 && (path[n] == '\0' || (path[n] == '/' && path[n + 1] == '\0'));
}

void note(const char* event, mode_t mode, const char* path)
{
    const char* log = std::getenv("CREATE_WATCH_LOG");
    if (!log)
        return;
    // The log is opened for appending and closed again for each event, so every line is written
    // out before the call returns.
    if (FILE* f = std::fopen(log, "a")) {
        // Only permission and special bits are kept, so a mode of 0100644 is logged as "0644".
        std::fprintf(f, "%s %04o %s\n", event, static_cast<unsigned>(mode & 07777), path);
        std::fclose(f);
    }
}

void noteFd(int fd, const char* path, bool unnamed = false)
{
    struct stat st {};
    // The mode comes from the open descriptor, so it is the one the file actually got; a failed
    // open is not logged.
    if (fd >= 0 && (unnamed ? watchedFolder(path) : watched(path)) && fstat(fd, &st) == 0)
        note("create", st.st_mode, path);
}

int noteOpen(int fd, const char* path, int flags)
{
    // O_TMPFILE shares bits with O_DIRECTORY, so all of its bits are tested; a bare O_DIRECTORY
    // open must not count. A plain O_CREAT open is logged whenever it succeeds, even when the file
    // already existed.
    if ((flags & O_TMPFILE) == O_TMPFILE)
        noteFd(fd, path, true);
    else if (flags & O_CREAT)
        noteFd(fd, path);
    return fd;
}

void noteLink(int fromDir, const char* from, const char* to, int flags)
{
    struct stat st {};
    if (!watched(to))
        return;
    // With AT_EMPTY_PATH and an empty source name, the file being linked is fromDir itself, such
    // as an O_TMPFILE descriptor, so fstat reads it. Otherwise symlinks are followed only under
    // AT_SYMLINK_FOLLOW, as the real call would do.
    const bool ok = (flags & AT_EMPTY_PATH) && from && !*from
        ? fstat(fromDir, &st) == 0
        : fstatat(fromDir, from, &st, (flags & AT_SYMLINK_FOLLOW) ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
    if (ok)
        note("link", st.st_mode, to);
}

void noteRename(const char* from, const char* to)
{
    struct stat st {};
    if ((watched(from) || watched(to)) && lstat(from, &st) == 0)
        note("rename", st.st_mode, to);
}

template <typename F>
F next(const char* name)
{
    // RTLD_NEXT skips these wrappers and finds the next definition, normally the C library's; the
    // lookup is repeated on every call.
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

// The mode argument is there only when the flags create a file.
#define MODE_ARGUMENT(flags)                                                                                  \
    mode_t mode = 0;                                                                                          \
    if ((flags) & (O_CREAT | O_TMPFILE)) {                                                                    \
        va_list ap;                                                                                           \
        va_start(ap, flags);                                                                                  \
        mode = va_arg(ap, mode_t);                                                                            \
        va_end(ap);                                                                                           \
    }

int open(const char* path, int flags, ...)
{
    MODE_ARGUMENT(flags)
    return noteOpen(next<int (*)(const char*, int, ...)>("open")(path, flags, mode), path, flags);
}

int open64(const char* path, int flags, ...)
{
    MODE_ARGUMENT(flags)
    return noteOpen(next<int (*)(const char*, int, ...)>("open64")(path, flags, mode), path, flags);
}

int openat(int dir, const char* path, int flags, ...)
{
    MODE_ARGUMENT(flags)
    return noteOpen(next<int (*)(int, const char*, int, ...)>("openat")(dir, path, flags, mode), path, flags);
}

int openat64(int dir, const char* path, int flags, ...)
{
    MODE_ARGUMENT(flags)
    return noteOpen(next<int (*)(int, const char*, int, ...)>("openat64")(dir, path, flags, mode), path, flags);
}

// The real call fills in the pattern's template, so noteFd sees and logs the final name.
#define WATCH_MKSTEMP(NAME)                                                                                   \
    int NAME(char* pattern)                                                                                   \
    {                                                                                                         \
        const int fd = next<int (*)(char*)>(#NAME)(pattern);                                                  \
        noteFd(fd, pattern);                                                                                  \
        return fd;                                                                                            \
    }
WATCH_MKSTEMP(mkstemp)
WATCH_MKSTEMP(mkstemp64)

int link(const char* from, const char* to)
{
    // The link is noted before the real call, so a link that then fails is still logged.
    noteLink(AT_FDCWD, from, to, 0);
    return next<int (*)(const char*, const char*)>("link")(from, to);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags)
{
    noteLink(fromDir, from, to, flags);
    return next<int (*)(int, const char*, int, const char*, int)>("linkat")(fromDir, from, toDir, to, flags);
}

int rename(const char* from, const char* to)
{
    // The source must be read before the rename, since afterwards its old path is gone; the line
    // names the destination.
    noteRename(from, to);
    return next<int (*)(const char*, const char*)>("rename")(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to)
{
    noteRename(from, to);
    return next<int (*)(int, const char*, int, const char*)>("renameat")(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags)
{
    noteRename(from, to);
    return next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2")(fromDir, from, toDir, to, flags);
}
}
