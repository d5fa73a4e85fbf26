// quorrel-run: the zip component from a shell (see quorrel_run.cpp for the commands). This
// program starts without Qt: a plain extraction is done here (quick_extract.h), and every
// other run goes, unchanged, to quorrel-commands beside it, the program that holds the
// Qt-based zip component. Loading Qt's core library takes longer than extracting a small
// archive.

#include "services/tools/quick_extract.h"

#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

/// The text of a system error in the environment's language. The locale is read only here:
/// nothing a plain extraction prints depends on it, and reading it opens a file for each of
/// its parts.
const char* SystemErrorText(int error) {
    std::setlocale(LC_ALL, "");
    return std::strerror(error);
}

}  // namespace

int main(int argc, char** argv) {
    // As the full program: the time zone file read once instead of looked at again for every
    // entry's time.
    if (!std::getenv("TZ")) ::setenv("TZ", ":/etc/localtime", 0);
    const int status = quickextract::Extract(argc, argv);
    if (status >= 0) return status;

    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        const int error = errno;
        std::fprintf(stderr, "quorrel-run: cannot find its own program: %s\n", SystemErrorText(error));
        return 1;
    }
    std::string program(self, static_cast<std::size_t>(length));
    program.resize(program.rfind('/') + 1);
    program += "quorrel-commands";
    std::fflush(nullptr);
    ::execv(program.c_str(), argv);
    const int error = errno;
    std::fprintf(stderr, "quorrel-run: cannot start %s: %s\n", program.c_str(), SystemErrorText(error));
    return 1;
}
