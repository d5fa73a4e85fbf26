#pragma once

#include <sched.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

namespace testsupport {

/// A second process running `body` (its answer is the exit code), with a pipe each way:
/// the child reads what the test sends and the test reads what the child reports.
class ChildProcess {
public:
    explicit ChildProcess(const std::function<int(int readFd, int writeFd)>& body) {
        int toChild[2], toParent[2];
        if (pipe(toChild) != 0 || pipe(toParent) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            ::close(toChild[1]);
            ::close(toParent[0]);
            int rc = 100;
            try {
                rc = body(toChild[0], toParent[1]);
            } catch (...) {
                rc = 101;
            }
            _exit(rc);
        }
        ::close(toChild[0]);
        ::close(toParent[1]);
        m_write = toChild[1];
        m_read = toParent[0];
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() {
        ReleaseMemory();
        if (m_pid > 0 && !m_reaped) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_read >= 0) ::close(m_read);
        if (m_write >= 0) ::close(m_write);
    }
    bool started() const { return m_pid > 0; }
    /// Sends one byte to the child.
    void Send(char c) { (void)!::write(m_write, &c, 1); }
    /// Waits for one byte from the child; 0 when the child closed its end.
    char Receive() {
        char c = 0;
        return ::read(m_read, &c, 1) == 1 ? c : 0;
    }
    int readFd() const { return m_read; }
    pid_t pid() const { return m_pid; }
    /// Waits for the child to end; its exit code, or -signal when killed.
    int Wait() {
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_reaped = true;
        if (WIFSIGNALED(status)) return -WTERMSIG(status);
        return WEXITSTATUS(status);
    }
    void Kill() { kill(m_pid, SIGKILL); }

    /// Child side helpers.
    static char ChildReceive(int fd) {
        char c = 0;
        return ::read(fd, &c, 1) == 1 ? c : 0;
    }
    static void ChildSend(int fd, char c) { (void)!::write(fd, &c, 1); }

    /// Child side: ends the child at once, as a program killed there (nothing of it is
    /// destroyed), while another process that shares the child's memory and none of its open
    /// files keeps that memory, its mappings with it: as when the kernel tears a program's
    /// memory down after the program has ended and its parent has been told (while anything
    /// else holds that memory for a moment). The keeper is the test's own child; it ends
    /// when the test calls ReleaseMemory. Exit code 1 when it could not be started.
    [[noreturn]] static void EndKeepingMemory(int readFd, int writeFd) {
        struct Keeper {
            int in, out;
        };
        static Keeper keeper;  // in the memory the child and the keeper share
        keeper = {readFd, writeFd};
        constexpr size_t kStack = 256 * 1024;
        void* stack = mmap(nullptr, kStack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        if (stack == MAP_FAILED) _exit(1);
        // Only system calls in the keeper: it runs beside the child on the child's memory.
        const auto keep = [](void* arg) -> int {
            const Keeper& k = *static_cast<const Keeper*>(arg);
            const unsigned lo = unsigned(std::min(k.in, k.out)), hi = unsigned(std::max(k.in, k.out));
            if (lo > 0) close_range(0, lo - 1, 0);
            if (hi > lo + 1) close_range(lo + 1, hi - 1, 0);
            close_range(hi + 1, ~0U, 0);
            const pid_t self = getpid();  // told once its copies of the child's descriptors are closed
            if (::write(k.out, &self, sizeof self) != ssize_t(sizeof self)) return 1;
            char c = 0;
            (void)!::read(k.in, &c, 1);
            return 0;
        };
        const bool started = clone(keep, static_cast<char*>(stack) + kStack, CLONE_VM | CLONE_PARENT | SIGCHLD, &keeper) > 0;
        _exit(started ? 0 : 1);
    }
    /// Test side, for a child that ends by EndKeepingMemory: waits until the keeper of its
    /// memory holds none of its descriptors and the child has ended; false when the child
    /// ended otherwise.
    bool WaitKeepingMemory() {
        pid_t keeper = 0;
        if (::read(m_read, &keeper, sizeof keeper) != ssize_t(sizeof keeper) || keeper <= 0) return false;
        m_keeper = keeper;
        return Wait() == 0;
    }
    /// Ends the keeper of the child's memory (nothing when there is none).
    void ReleaseMemory() {
        if (m_keeper <= 0) return;
        Send('x');
        waitpid(m_keeper, nullptr, 0);
        m_keeper = -1;
    }

private:
    pid_t m_pid = -1;
    int m_read = -1;
    int m_write = -1;
    bool m_reaped = false;
    pid_t m_keeper = -1;
};

}  // namespace testsupport
