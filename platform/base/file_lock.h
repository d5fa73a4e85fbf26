#pragma once

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace base {

/// Takes an open-file-description write lock on the whole of the open file `fd` without
/// waiting: false when another open file description (of this program or another) holds
/// one. The lock goes with the last descriptor of that description, and with the program.
inline bool LockWholeFile(int fd) {
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;
    return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

/// Whether the open file `fd` is still the file `path` names. A lock taken on a file that
/// was removed (or replaced) between its open and its lock guards nothing: the taker opens
/// the name again.
inline bool IsFileAt(int fd, const char* path) {
    struct stat held {}, named {};
    return ::fstat(fd, &held) == 0 && ::lstat(path, &named) == 0 && held.st_ino == named.st_ino &&
           held.st_dev == named.st_dev;
}

/// Lock files that go when nobody holds them. A lock file is a file whose only content is
/// its lock (LockWholeFile); the protocol that lets it be removed without a race:
///  - a taker opens the name (making the file when missing), locks it, and then checks that
///    the name still names the file it locked (IsFileAt); when it does not, the file was
///    removed meanwhile and the taker starts again;
///  - a remover (the holder when it is done, or anyone who finds the lock free) removes the
///    name while it holds the lock, and closes afterwards.
/// So whoever holds the lock of the file the name names is the only holder, and a file is
/// never removed from under a program that holds it or is about to.
///
/// Takes the lock file `path` without waiting: the descriptor holding its lock, or -1 when
/// another program (or open file description) holds it or the file cannot be made (errno
/// says why; EWOULDBLOCK for a held lock).
inline int TakeLockFile(const char* path) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0) return -1;
        if (!LockWholeFile(fd)) {
            const int error = errno;
            ::close(fd);
            errno = error == EAGAIN || error == EACCES ? EWOULDBLOCK : error;
            return -1;
        }
        if (IsFileAt(fd, path)) return fd;
        ::close(fd);  // removed between the open and the lock: made again
    }
    errno = EWOULDBLOCK;
    return -1;
}

/// Releases a lock file taken by TakeLockFile: the name goes while the lock is held, then
/// the descriptor is closed.
inline void ReleaseLockFile(int fd, const char* path) {
    if (fd < 0) return;
    if (IsFileAt(fd, path)) ::unlink(path);
    ::close(fd);
}

/// Removes the lock file `path` when no program holds its lock (what a program that ended
/// left); true when it went. A held one stays.
inline bool RemoveUnheldLockFile(const char* path) {
    const int fd = ::open(path, O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    const bool free = LockWholeFile(fd) && IsFileAt(fd, path);
    if (free) ::unlink(path);
    ::close(fd);
    return free;
}

}  // namespace base
