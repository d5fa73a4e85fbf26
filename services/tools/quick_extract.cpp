#include "services/tools/quick_extract.h"

#include <libdeflate.h>
#include <zlib.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace quickextract {
namespace {

constexpr std::uint32_t kEndSig = 0x06054B50;
constexpr std::uint32_t kLocatorSig = 0x07064B50;
constexpr std::uint32_t kCentralSig = 0x02014B50;
constexpr std::uint32_t kLocalSig = 0x04034B50;
constexpr std::int64_t kEndSize = 22;
constexpr std::int64_t kLocatorSize = 20;
constexpr std::int64_t kCentralSize = 46;
constexpr std::int64_t kLocalSize = 30;
constexpr std::int64_t kMaxComment = 65535;
constexpr std::int64_t kWindow = 256 * 1024;
/// The expansion limits the full program applies without -X.
constexpr std::int64_t kMaxTotalBytes = std::int64_t{16} << 30;
constexpr std::int64_t kRatioFloorBytes = std::int64_t{64} << 20;
constexpr double kMaxRatio = 100;
/// A deflated entry up to this size is inflated in one call into a buffer of its size.
constexpr std::int64_t kWholeEntry = 16 << 20;

std::uint16_t Get16(const char* p) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8));
}
std::uint32_t Get32(const char* p) {
    return static_cast<std::uint32_t>(Get16(p)) | (static_cast<std::uint32_t>(Get16(p + 2)) << 16);
}

/// Thrown for anything that is not the plain case: the run goes to the full program.
struct NotPlain {};

struct Entry {
    std::string name;
    std::uint8_t hostSystem = 0;
    std::uint16_t method = 0;
    std::uint16_t dosTime = 0;
    std::uint16_t dosDate = 0;
    std::uint32_t crc = 0;
    std::int64_t compressed = 0;
    std::int64_t size = 0;
    std::uint32_t attributes = 0;
    std::int64_t localOffset = 0;
};

/// Printable ASCII without the separators and drive marks of other systems: such a name
/// means the same to every reader, and to the file system.
bool PlainName(const std::string& name) {
    if (name.empty()) return false;
    for (const char c : name)
        if (c < 0x20 || c > 0x7E || c == '\\' || c == ':') return false;
    return true;
}

bool PlainPath(const char* path) {
    for (const char* p = path; *p; ++p)
        if (static_cast<unsigned char>(*p) >= 0x80) return false;
    return true;
}

class Archive {
public:
    explicit Archive(const char* path) {
        m_fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (m_fd < 0) throw NotPlain{};
        struct stat st {};
        if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) throw NotPlain{};
        m_size = st.st_size;
        m_window.reset(new char[kWindow]);
        readDirectory();
    }
    ~Archive() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    const std::vector<Entry>& Entries() const { return m_entries; }
    std::int64_t DirectoryStart() const { return m_directoryStart; }

    /// `length` (at most the window) bytes at `offset`, through the window.
    const char* At(std::int64_t offset, std::int64_t length) {
        if (length > kWindow || offset < 0 || offset + length > m_size) throw NotPlain{};
        if (offset < m_windowStart || offset + length > m_windowStart + m_windowLength) {
            const std::int64_t n = std::min(kWindow, m_size - offset);
            m_windowLength = 0;
            readAt(offset, m_window.get(), n);
            m_windowStart = offset;
            m_windowLength = n;
        }
        return m_window.get() + (offset - m_windowStart);
    }

private:
    void readAt(std::int64_t offset, char* into, std::int64_t size) const {
        while (size > 0) {
            const ssize_t n = ::pread(m_fd, into, static_cast<std::size_t>(size), offset);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) throw NotPlain{};
            into += n;
            offset += n;
            size -= n;
        }
    }

    void readDirectory() {
        const std::int64_t tailLength = std::min(m_size, kEndSize + kMaxComment + kLocatorSize);
        if (tailLength < kEndSize) throw NotPlain{};
        std::vector<char> tail(static_cast<std::size_t>(tailLength));
        const std::int64_t tailStart = m_size - tailLength;
        readAt(tailStart, tail.data(), tailLength);
        std::int64_t end = -1;
        for (std::int64_t i = tailLength - kEndSize; i >= 0; --i)
            if (Get32(&tail[i]) == kEndSig && i + kEndSize + Get16(&tail[i + 20]) == tailLength) {
                end = i;
                break;
            }
        if (end < 0) throw NotPlain{};
        // A comment holding an end record's signature reads otherwise to a reader that
        // looks for the last signature.
        for (std::int64_t i = end + kEndSize; i + 4 <= tailLength; ++i)
            if (Get32(&tail[i]) == kEndSig) throw NotPlain{};
        const char* e = &tail[end];
        const std::int64_t endPosition = tailStart + end;
        // One disk, no ZIP64 records.
        if (Get16(e + 4) != 0 || Get16(e + 6) != 0 || Get16(e + 8) != Get16(e + 10)) throw NotPlain{};
        if (end >= kLocatorSize && Get32(&tail[end - kLocatorSize]) == kLocatorSig) throw NotPlain{};
        const std::int64_t count = Get16(e + 10);
        const std::int64_t directorySize = Get32(e + 12);
        const std::int64_t directoryOffset = Get32(e + 16);
        if (count == 0 || count == 0xFFFF || directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF)
            throw NotPlain{};
        // The directory right before the end record, the first entry at the file's start.
        if (directoryOffset + directorySize != endPosition || count > directorySize / kCentralSize) throw NotPlain{};
        char head[4];
        readAt(0, head, 4);
        if (Get32(head) != kLocalSig) throw NotPlain{};
        m_directoryStart = directoryOffset;
        std::vector<char> directory(static_cast<std::size_t>(directorySize));
        readAt(directoryOffset, directory.data(), directorySize);
        m_entries.reserve(static_cast<std::size_t>(count));
        std::size_t p = 0;
        for (std::int64_t i = 0; i < count; ++i) {
            if (directory.size() - p < kCentralSize || Get32(&directory[p]) != kCentralSig) throw NotPlain{};
            const char* h = &directory[p];
            const std::size_t nameLength = Get16(h + 28), extraLength = Get16(h + 30), commentLength = Get16(h + 32);
            if (directory.size() - p - kCentralSize < nameLength + extraLength + commentLength) throw NotPlain{};
            Entry entry;
            entry.hostSystem = static_cast<std::uint8_t>(Get16(h + 4) >> 8);
            const std::uint16_t flags = Get16(h + 8);
            entry.method = Get16(h + 10);
            entry.dosTime = Get16(h + 12);
            entry.dosDate = Get16(h + 14);
            entry.crc = Get32(h + 16);
            entry.compressed = Get32(h + 20);
            entry.size = Get32(h + 24);
            entry.attributes = Get32(h + 38);
            entry.localOffset = Get32(h + 42);
            if ((flags & 1) || (entry.method != 0 && entry.method != 8) || Get16(h + 34) != 0) throw NotPlain{};
            if (entry.compressed == 0xFFFFFFFF || entry.size == 0xFFFFFFFF || entry.localOffset == 0xFFFFFFFF)
                throw NotPlain{};
            const char* name = h + kCentralSize;
            const char* extra = name + nameLength;
            // Fields that give sizes or another name are for the full program.
            for (std::size_t x = 0; x + 4 <= extraLength;) {
                const std::uint16_t tag = Get16(extra + x);
                const std::size_t length = Get16(extra + x + 2);
                if (x + 4 + length > extraLength) break;
                if (tag == 0x0001 || tag == 0x7075) throw NotPlain{};
                x += 4 + length;
            }
            entry.name.assign(name, nameLength);
            if (!PlainName(entry.name)) throw NotPlain{};
            if (entry.localOffset > m_directoryStart || entry.compressed > m_directoryStart - entry.localOffset)
                throw NotPlain{};
            m_entries.push_back(std::move(entry));
            p += kCentralSize + nameLength + extraLength + commentLength;
        }
    }

    int m_fd = -1;
    std::int64_t m_size = 0;
    std::int64_t m_directoryStart = 0;
    std::vector<Entry> m_entries;
    std::unique_ptr<char[]> m_window;
    std::int64_t m_windowStart = 0;
    std::int64_t m_windowLength = 0;
};

/// Two entries that share stored bytes, or chosen entries past the expansion limits.
void CheckLimits(const std::vector<Entry>& entries, bool allowExpansion) {
    std::vector<const Entry*> byOffset;
    byOffset.reserve(entries.size());
    for (const Entry& e : entries) byOffset.push_back(&e);
    std::sort(byOffset.begin(), byOffset.end(),
              [](const Entry* a, const Entry* b) { return a->localOffset < b->localOffset; });
    for (std::size_t i = 1; i < byOffset.size(); ++i) {
        const Entry& a = *byOffset[i - 1];
        const Entry& b = *byOffset[i];
        if (b.localOffset < a.localOffset + kLocalSize + static_cast<std::int64_t>(a.name.size()) + a.compressed)
            throw NotPlain{};
    }
    if (allowExpansion) return;
    std::int64_t total = 0;
    for (const Entry& e : entries) {
        total += e.size;
        if (e.size > kRatioFloorBytes && double(e.size) > kMaxRatio * double(std::max<std::int64_t>(e.compressed, 1)))
            throw NotPlain{};
    }
    if (total > kMaxTotalBytes) throw NotPlain{};
}

/// The folders and the file name below the extraction folder an entry's name gives (the
/// last part the file's or folder's own name); throws for a name the full program refuses
/// (it says why).
std::vector<std::string> RelativeParts(const std::string& name, bool dirNames) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t slash = name.find('/', start);
        if (slash == std::string::npos) slash = name.size();
        if (slash > start) parts.push_back(name.substr(start, slash - start));
        start = slash + 1;
    }
    if (!dirNames) {
        if (parts.empty() || parts.back() == "." || parts.back() == "..") throw NotPlain{};
        return {parts.back()};
    }
    if (name[0] == '/') throw NotPlain{};
    parts.erase(std::remove(parts.begin(), parts.end(), std::string(".")), parts.end());
    if (parts.empty() || std::find(parts.begin(), parts.end(), std::string("..")) != parts.end()) throw NotPlain{};
    return parts;
}

std::string Joined(const std::vector<std::string>& parts, std::size_t count) {
    std::string joined;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) joined += '/';
        joined += parts[i];
    }
    return joined;
}

std::time_t Modified(const Entry& e) {
    struct tm t {};
    t.tm_isdst = -1;
    t.tm_year = ((e.dosDate >> 9) & 127) + 1980 - 1900;
    t.tm_mon = ((e.dosDate >> 5) & 15) - 1;
    t.tm_mday = e.dosDate & 31;
    t.tm_hour = (e.dosTime >> 11) & 31;
    t.tm_min = (e.dosTime >> 5) & 63;
    t.tm_sec = (e.dosTime << 1) & 62;
    return std::mktime(&t);
}

mode_t ProcessUmask() {
    static const mode_t mask = [] {
        const mode_t m = ::umask(022);
        ::umask(m);
        return m;
    }();
    return mask;
}

/// What this run wrote, taken back when the run goes to the full program after all.
///
/// Folders: the extraction folder is opened once; every folder below it is looked up one
/// name at a time relative to its parent's open handle without following links (a link or
/// a file on the way sends the run to the full program), made there when missing, and held
/// open while the entries that follow stay in it. Archives list a folder's entries
/// together, so each folder is looked up (or made) once and every file is made and named
/// relative to its folder's handle: no path is resolved again, and nothing written can
/// land outside the extraction folder whatever is put on the way meanwhile.
class Run {
public:
    /// A run that writes into the folder open as `rootFd` (taken over), or one that tests
    /// (-1).
    explicit Run(int rootFd) : m_rootFd(rootFd) {
        m_buffer.reset(new char[static_cast<std::size_t>(kWindow)]);
        if (m_rootFd < 0) return;
        // A side folder there (runs cut short, or one at work now) is the full program's
        // to tidy; a link or file of that name changes where its files go.
        struct stat st {};
        if (::fstatat(m_rootFd, kSideRoot, &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) throw NotPlain{};
    }
    ~Run() {
        closeFolders(0);
        if (m_sideFd >= 0) ::close(m_sideFd);
        if (m_rootFd >= 0) ::close(m_rootFd);
        if (m_decompressor) libdeflate_free_decompressor(m_decompressor);
        if (m_inflateReady) inflateEnd(&m_z);
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    /// The open handle of the folder the first `count` of `parts` name below the
    /// extraction folder, made (with the folders on its way) when missing.
    int Folder(const std::vector<std::string>& parts, std::size_t count) {
        std::size_t kept = 0;
        while (kept < m_open.size() && kept < count && m_open[kept].name == parts[kept]) ++kept;
        closeFolders(kept);
        for (std::size_t i = kept; i < count; ++i) {
            const int parent = i == 0 ? m_rootFd : m_open[i - 1].fd;
            const char* name = parts[i].c_str();
            int fd = -1;
            bool made = false;
            // Below a folder this run made, the name is free unless this run made it too.
            if (i == 0 || !m_open[i - 1].made) fd = ::openat(parent, name, kFolderFlags);
            if (fd < 0) {
                if (i == 0 || !m_open[i - 1].made) {
                    if (errno != ENOENT) throw NotPlain{};  // a link, a file, no access
                }
                if (::mkdirat(parent, name, 0777) == 0) {
                    made = true;
                    m_madeFolders.push_back(Joined(parts, i + 1));
                } else if (errno != EEXIST) {
                    throw NotPlain{};
                }
                fd = ::openat(parent, name, kFolderFlags);
                if (fd < 0) throw NotPlain{};
            }
            m_open.push_back({parts[i], fd, made});
        }
        return count == 0 ? m_rootFd : m_open[count - 1].fd;
    }

    /// Where the entry's data starts (its header, and its data, before the directory).
    static std::int64_t DataStart(Archive& archive, const Entry& e) {
        const char* header = archive.At(e.localOffset, kLocalSize);
        if (e.localOffset + kLocalSize > archive.DirectoryStart() || Get32(header) != kLocalSig) throw NotPlain{};
        const std::int64_t dataStart = e.localOffset + kLocalSize + Get16(header + 26) + Get16(header + 28);
        if (dataStart + e.compressed > archive.DirectoryStart()) throw NotPlain{};
        return dataStart;
    }

    /// Reads a file entry whole, its size and CRC-32 checked, into the open file if any.
    void TestFile(Archive& archive, const Entry& e) { ReadData(archive, e, DataStart(archive, e)); }

    void ReadData(Archive& archive, const Entry& e, std::int64_t dataStart) {
        std::uint32_t crc = 0;
        if (e.method == 0) {
            if (e.size != e.compressed) throw NotPlain{};
            for (std::int64_t done = 0; done < e.size;) {
                const std::int64_t n = std::min(kWindow, e.size - done);
                const char* data = archive.At(dataStart + done, n);
                crc = libdeflate_crc32(crc, data, static_cast<std::size_t>(n));
                write(data, n);
                done += n;
            }
        } else if (e.size > 0 && e.size <= kWholeEntry && e.compressed <= kWindow) {
            const char* data = archive.At(dataStart, e.compressed);
            if (!m_decompressor) m_decompressor = libdeflate_alloc_decompressor();
            if (static_cast<std::int64_t>(m_whole.size()) < e.size) m_whole.resize(static_cast<std::size_t>(e.size));
            if (!m_decompressor ||
                libdeflate_deflate_decompress(m_decompressor, data, static_cast<std::size_t>(e.compressed),
                                              m_whole.data(), static_cast<std::size_t>(e.size),
                                              nullptr) != LIBDEFLATE_SUCCESS)
                throw NotPlain{};
            crc = libdeflate_crc32(0, m_whole.data(), static_cast<std::size_t>(e.size));
            write(m_whole.data(), e.size);
        } else {
            crc = inflateStreaming(archive, dataStart, e);
        }
        if (crc != e.crc) throw NotPlain{};
    }

    /// Extracts a file entry to the name `parts` give below the extraction folder. The name
    /// is taken only when free, or, with `overwrite`, when a file (not a link or a folder)
    /// stands there; anything else is the full program's to say.
    void ExtractFile(Archive& archive, const Entry& e, const std::vector<std::string>& parts, bool overwrite) {
        const std::int64_t dataStart = DataStart(archive, e);
        const int folder = Folder(parts, parts.size() - 1);
        const char* name = parts.back().c_str();

        const mode_t mode = e.hostSystem == 3 && ((e.attributes >> 16) & 0777) != 0
                                ? static_cast<mode_t>(((e.attributes >> 16) & 0777) | 0600)
                                : static_cast<mode_t>(0666 & ~ProcessUmask());
        const mode_t made = (mode & ~ProcessUmask()) == mode ? mode : 0600;
        m_fd = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, made);
        if (m_fd < 0) throw NotPlain{};
        ReadData(archive, e, dataStart);
        if (made != mode) ::fchmod(m_fd, mode);

        const struct timespec times[2] = {{0, UTIME_OMIT}, {Modified(e), 0}};
        ::futimens(m_fd, times);
        if (linkOpenFile(folder, name)) {
            m_madeFiles.push_back(Joined(parts, parts.size()));
        } else {
            if (errno != EEXIST || !overwrite) throw NotPlain{};
            replace(folder, name);
        }
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0) throw NotPlain{};
    }

    /// Ends the run: the side folder goes once empty (as every run of the full program
    /// removes an empty one).
    void Finish() {
        if (m_sideRun.empty()) return;
        ::unlinkat(m_rootFd, m_sideRun.c_str(), AT_REMOVEDIR);
        ::unlinkat(m_rootFd, kSideRoot, AT_REMOVEDIR);
    }

    /// Takes back what the run wrote.
    void TakeBack() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
        closeFolders(0);
        if (m_rootFd < 0) return;
        for (auto it = m_madeFiles.rbegin(); it != m_madeFiles.rend(); ++it) ::unlinkat(m_rootFd, it->c_str(), 0);
        if (!m_sideFile.empty()) ::unlinkat(m_rootFd, m_sideFile.c_str(), 0);
        if (!m_sideRun.empty()) {
            ::unlinkat(m_rootFd, m_sideRun.c_str(), AT_REMOVEDIR);
            ::unlinkat(m_rootFd, kSideRoot, AT_REMOVEDIR);
        }
        // Made parents first, so the deepest go first.
        for (auto it = m_madeFolders.rbegin(); it != m_madeFolders.rend(); ++it)
            ::unlinkat(m_rootFd, it->c_str(), AT_REMOVEDIR);
    }

private:
    static constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    static constexpr const char* kSideRoot = ".dossara-extract";

    /// Closes the open folders from depth `depth` down.
    void closeFolders(std::size_t depth) {
        while (m_open.size() > depth) {
            ::close(m_open.back().fd);
            m_open.pop_back();
        }
    }

    void write(const char* data, std::int64_t size) {
        if (m_fd < 0) return;  // testing
        while (size > 0) {
            const ssize_t n = ::write(m_fd, data, static_cast<std::size_t>(size));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) throw NotPlain{};
            data += n;
            size -= n;
        }
    }

    std::uint32_t inflateStreaming(Archive& archive, std::int64_t dataStart, const Entry& e) {
        const int ready = m_inflateReady ? inflateReset(&m_z) : inflateInit2(&m_z, -MAX_WBITS);
        if (ready != Z_OK) throw NotPlain{};
        m_inflateReady = true;
        m_z.avail_in = 0;
        m_z.next_in = nullptr;
        std::int64_t position = dataStart;
        const std::int64_t end = dataStart + e.compressed;
        std::int64_t total = 0;
        std::uint32_t crc = 0;
        bool streamEnd = false;
        while (!streamEnd) {
            m_z.next_out = reinterpret_cast<Bytef*>(m_buffer.get());
            m_z.avail_out = static_cast<uInt>(kWindow);
            while (m_z.avail_out > 0) {
                if (m_z.avail_in == 0) {
                    if (position >= end) throw NotPlain{};
                    const std::int64_t n = std::min(kWindow, end - position);
                    m_z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(archive.At(position, n)));
                    m_z.avail_in = static_cast<uInt>(n);
                    position += n;
                }
                const int result = inflate(&m_z, Z_NO_FLUSH);
                if (result == Z_STREAM_END) {
                    streamEnd = true;
                    break;
                }
                if (result == Z_BUF_ERROR && m_z.avail_in == 0) continue;
                if (result != Z_OK) throw NotPlain{};
            }
            const std::int64_t n = reinterpret_cast<char*>(m_z.next_out) - m_buffer.get();
            total += n;
            if (total > e.size) throw NotPlain{};
            crc = libdeflate_crc32(crc, m_buffer.get(), static_cast<std::size_t>(n));
            write(m_buffer.get(), n);
        }
        if (total != e.size) throw NotPlain{};
        return crc;
    }

    /// Gives the open unnamed file the name `name` in `folder`; false, with errno, when it
    /// cannot (EEXIST: the name is taken). The file is named by its descriptor: a kernel
    /// that lets the process that opened it do so (Linux 6.10 on) takes the descriptor
    /// itself; older ones only the file's link in /proc, a path walk through /proc that
    /// cost a twentieth of a small file's extraction.
    bool linkOpenFile(int folder, const char* name) {
        if (m_linkByDescriptor) {
            if (::linkat(m_fd, "", folder, name, AT_EMPTY_PATH) == 0) return true;
            if (errno == EEXIST) return false;
            m_linkByDescriptor = false;  // not allowed here: through /proc from now on
        }
        char proc[40];
        std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", m_fd);
        return ::linkat(AT_FDCWD, proc, folder, name, AT_SYMLINK_FOLLOW) == 0;
    }

    /// The finished file in place of the file at its name (never a link or a folder), by
    /// a name of its own in the run's side folder and one rename.
    void replace(int folder, const char* name) {
        struct stat st {};
        if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(st.st_mode) || S_ISDIR(st.st_mode))
            throw NotPlain{};
        if (m_sideRun.empty()) {
            const std::string run = std::string(kSideRoot) + '/' + std::to_string(::getpid()) + "-1";
            if (::mkdirat(m_rootFd, kSideRoot, 0777) != 0) throw NotPlain{};
            if (::mkdirat(m_rootFd, run.c_str(), 0777) != 0) {
                ::unlinkat(m_rootFd, kSideRoot, AT_REMOVEDIR);
                throw NotPlain{};
            }
            m_sideRun = run;
            m_sideFd = ::openat(m_rootFd, m_sideRun.c_str(), kFolderFlags);
            if (m_sideFd < 0) throw NotPlain{};
        }
        const std::string sideName = "f" + std::to_string(++m_sideFiles);
        if (!linkOpenFile(m_sideFd, sideName.c_str())) throw NotPlain{};
        m_sideFile = m_sideRun + '/' + sideName;
        if (::renameat(m_sideFd, sideName.c_str(), folder, name) != 0) throw NotPlain{};
        m_sideFile.clear();
    }

    struct OpenFolder {
        std::string name;
        int fd;
        bool made;  ///< made by this run
    };
    int m_rootFd = -1;               ///< the extraction folder; -1 when testing
    std::vector<OpenFolder> m_open;  ///< the folders open from the root down to the last file's
    std::string m_sideRun;           ///< below the root; made on the first file replaced
    int m_sideFd = -1;
    std::string m_sideFile;  ///< a file in it not renamed yet
    long long m_sideFiles = 0;
    std::vector<std::string> m_madeFolders;  ///< below the root, parents before their children
    std::vector<std::string> m_madeFiles;    ///< below the root
    int m_fd = -1;
    bool m_linkByDescriptor = true;  ///< linkat(AT_EMPTY_PATH) allowed; else through /proc
    std::unique_ptr<char[]> m_buffer;
    std::vector<char> m_whole;
    libdeflate_decompressor* m_decompressor = nullptr;
    z_stream m_z{};
    bool m_inflateReady = false;
};

}  // namespace

int Extract(int argc, char** argv) {
    if (argc < 2) return -1;
    const bool test = std::strcmp(argv[1], "test") == 0;
    if (!test && std::strcmp(argv[1], "extract") != 0) return -1;
    bool dirNames = false, overwrite = false, allowExpansion = false;
    const char* folderArg = nullptr;
    int i = 2;
    for (; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--") == 0) {
            ++i;
            break;
        }
        if (std::strlen(a) != 2 || a[0] != '-') break;
        switch (a[1]) {
        case 'd':  // a test reads the folder's name and writes nothing
            if (i + 1 >= argc) return -1;
            folderArg = argv[++i];
            break;
        case 'p': dirNames = true; break;
        case 'o': overwrite = true; break;
        case 'X': allowExpansion = true; break;
        default: return -1;  // a password, -f, -u, or anything else
        }
    }
    if (argc - i != 1) return -1;  // names chosen, or no archive
    const char* archivePath = argv[i];
    if (!PlainPath(archivePath) || (folderArg && !PlainPath(folderArg))) return -1;

    const std::string folder = folderArg && *folderArg ? folderArg : ".";  // unused by a test
    try {
        Archive archive(archivePath);
        CheckLimits(archive.Entries(), allowExpansion || test);  // a test writes nothing
        for (const Entry& e : archive.Entries())
            if (e.hostSystem == 3 && ((e.attributes >> 16) & S_IFMT) == S_IFLNK) throw NotPlain{};
        // The extraction folder as the user named it (links on its way followed, as every
        // extractor does), opened once; not the file system's root.
        int rootFd = -1;
        if (!test) {
            rootFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            struct stat st {}, top {};
            if (rootFd < 0) return -1;
            if (::fstat(rootFd, &st) != 0 || ::stat("/", &top) != 0 || (st.st_dev == top.st_dev && st.st_ino == top.st_ino)) {
                ::close(rootFd);
                return -1;
            }
        }
        Run run(rootFd);
        int done = 0;
        try {
            for (const Entry& e : archive.Entries()) {
                const bool isDir = e.name.back() == '/';
                const std::vector<std::string> parts = RelativeParts(e.name, dirNames);
                if (test) {
                    if (!isDir) run.TestFile(archive, e);
                    ++done;
                    continue;
                }
                if (isDir) {
                    if (!dirNames) continue;
                    run.Folder(parts, parts.size());  // a folder there already, or made now
                    ++done;
                    continue;
                }
                run.ExtractFile(archive, e, parts, overwrite);
                ++done;
            }
        } catch (const NotPlain&) {
            run.TakeBack();
            return -1;
        } catch (const std::bad_alloc&) {
            run.TakeBack();
            return -1;
        }
        run.Finish();
        std::fprintf(stderr, "%d file(s) %s\n", done, test ? "tested good" : "extracted");
        return done > 0 ? 0 : 1;
    } catch (const NotPlain&) {
        return -1;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

}  // namespace quickextract
