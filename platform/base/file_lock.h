#pragma once

#include <fcntl.h>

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

}  // namespace base
