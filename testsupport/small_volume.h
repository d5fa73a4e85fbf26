#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <functional>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

/// A small file system of the test's own, so that writes meet a real full device (the
/// system's ENOSPC, after some bytes of a write were taken) and not only the table layer's
/// full-device hook: a tmpfs of a chosen size, mounted over a folder of the test in a child
/// process's own mount namespace. The child makes that namespace inside a user namespace of
/// its own, so no privilege is needed and nothing outside the child sees the mount. Machines
/// whose kernel refuses user namespaces have no small volumes (Available() false).
///
/// The body runs in the child, single-threaded after the fork: it sets up what it needs on
/// the volume, runs the operation and checks what is left there, and answers its findings as
/// text, which Run hands back to the test.
class SmallVolume {
public:
    /// Whether this machine lets a process mount a small volume of its own (tried once).
    static bool Available() {
        static const bool available = [] {
            char folder[] = "/tmp/dossara-volume-XXXXXX";
            if (!::mkdtemp(folder)) return false;
            const std::optional<QString> answer =
                Run(QString::fromLocal8Bit(folder), 64 * 1024, [] { return QStringLiteral("mounted"); });
            ::rmdir(folder);
            return answer && *answer == QLatin1String("mounted");
        }();
        return available;
    }

    /// Runs `body` in a child process in which the existing folder `mountPoint` is a new,
    /// empty tmpfs of `bytes` bytes; answers what `body` answered, or nothing when the
    /// volume could not be made or the child ended without answering.
    static std::optional<QString> Run(const QString& mountPoint, qint64 bytes, const std::function<QString()>& body) {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0) return std::nullopt;
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        const pid_t pid = ::fork();
        if (pid < 0) {
            ::close(pipeFds[0]);
            ::close(pipeFds[1]);
            return std::nullopt;
        }
        if (pid == 0) {
            ::close(pipeFds[0]);
            if (!mount(mountPoint, bytes, uid, gid)) ::_exit(77);
            QByteArray answer;
            try {
                answer = body().toUtf8();
            } catch (const std::exception& e) {
                answer = QByteArray("the body raised: ") + e.what();
            }
            for (qsizetype done = 0; done < answer.size();) {
                const ssize_t n = ::write(pipeFds[1], answer.constData() + done, size_t(answer.size() - done));
                if (n <= 0) ::_exit(3);
                done += n;
            }
            ::_exit(0);
        }
        ::close(pipeFds[1]);
        QByteArray answer;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
            if (n > 0) {
                answer.append(buffer, n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            break;
        }
        ::close(pipeFds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
        return QString::fromUtf8(answer);
    }

    /// Inside a body: bytes the volume holding `folder` has left for a program.
    static qint64 Free(const QString& folder) {
        struct statvfs s {};
        if (::statvfs(QFile::encodeName(folder).constData(), &s) != 0) return -1;
        return qint64(s.f_bavail) * qint64(s.f_frsize);
    }

    /// Inside a body: fills the volume holding `folder` with the file "<folder>/.filler"
    /// until about `free` bytes are left (the volume counts in pages of 4 KB); false when
    /// less than that is left already.
    static bool LeaveFree(const QString& folder, qint64 free) {
        const qint64 fill = Free(folder) - free;
        if (fill < 0) return false;
        if (fill == 0) return true;
        const int fd = ::open(QFile::encodeName(folder + QStringLiteral("/.filler")).constData(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        const bool ok = ::posix_fallocate(fd, 0, off_t(fill)) == 0;
        ::close(fd);
        return ok;
    }

private:
    static bool writeFile(const char* path, const std::string& text) {
        const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
        if (fd < 0) return false;
        const bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
        ::close(fd);
        return ok;
    }

    /// In the child: its own user and mount namespace, and the tmpfs over `mountPoint`.
    static bool mount(const QString& mountPoint, qint64 bytes, uid_t uid, gid_t gid) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
        if (!writeFile("/proc/self/setgroups", "deny") ||
            !writeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !writeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return false;
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        return ::mount("dossara-small-volume", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, options.c_str()) == 0;
    }
};

}  // namespace testsupport
