// Feeds arbitrary bytes to the zip component as an archive and extracts it, with and without
// the stored folders: every input must end in files or a reported message, never a crash or
// a hang, and nothing may be written outside the extraction folder. The first byte chooses
// the options; a run stops once it has written 64 MB (a small input may expand a thousand
// times, and entries may share their data).
#include "services/quorrel.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr std::int64_t kWriteLimit = 64 * 1024 * 1024;

/// Every path below root, as a set of absolute paths.
QStringList everythingBelow(const QString& root) {
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) out << it.next();
    out.sort();
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The archive lies beside the extraction folder, in a folder of its own: whatever lands
    // beside the archive or the folder escaped.
    static QTemporaryDir root;
    const QString archive = root.filePath(QStringLiteral("input.zip"));
    const QString target = root.filePath(QStringLiteral("out"));
    QDir(target).removeRecursively();
    QDir().mkpath(target);
    QFile file(archive);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
    file.write(reinterpret_cast<const char*>(data + 1), static_cast<qint64>(size - 1));
    file.close();
    const QStringList before = everythingBelow(root.path());

    ExtrOpts options;
    if (data[0] & 1) options |= ExtrOptsEnum::ExtrDirNames;
    if (data[0] & 2) options |= ExtrOptsEnum::ExtrOverWrite;
    if (data[0] & 4) options |= ExtrOptsEnum::ExtrTest;
    TQuorrel q;
    q.SetUnattended(true);
    q.SetExtrBaseDir(target);
    q.SetExtrOptions(options);
    std::int64_t written = 0;
    q.OnProgress = [&written](TQuorrel* sender, ProgrType type, const QString&, std::int64_t bytes) {
        if (type != ProgrType::ptBytesDone) return;
        written += bytes;
        if (written > kWriteLimit) sender->SetCancelRequested(true);
    };
    q.SetZipFilename(archive);
    if (data[0] & 8) q.SetPassword(QStringLiteral("secret"));
    q.ExtractFiles();

    for (const QString& path : everythingBelow(root.path())) {
        if (before.contains(path)) continue;
        if (!QFileInfo(path).absoluteFilePath().startsWith(target + u'/')) std::abort();  // escaped
        if (QFileInfo(path).isSymLink()) std::abort();                                   // a link entry
    }
    if ((options & ExtrOptsEnum::ExtrTest) && !everythingBelow(target).isEmpty()) std::abort();  // a test writes
    return 0;
}
