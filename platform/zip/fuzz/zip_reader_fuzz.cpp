// Feeds arbitrary bytes to the archive reader as an archive file and reads every entry it
// takes to its end: every input must end in entries read, an entry's failure or a refusal at
// open, never a crash or a hang. Reads the entries through a buffer whose size the input's
// length chooses (entries larger and smaller than it), and stops at 64 MB read in all (a small
// input may expand a thousand times).
#include "platform/zip/zip_reader.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir folder;
    const QString archive = folder.filePath(QStringLiteral("input.zip"));
    QFile file(archive);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    file.close();
    QString why;
    const auto reader = zipdll::ZipReader::Open(QFile::encodeName(archive), why);
    if (!reader) return 0;
    std::vector<char> buffer(1024 + (size % 7) * 40000);
    std::int64_t total = 0;
    for (std::size_t i = 0; i < reader->Entries().size(); ++i) {
        QString problem;
        const auto stream = reader->OpenEntry(i, problem);
        if (!stream) continue;
        for (std::int64_t n; (n = stream->Read(buffer.data(), static_cast<std::int64_t>(buffer.size()))) > 0;)
            if ((total += n) > (std::int64_t{64} << 20)) return 0;
    }
    return 0;
}
