#pragma once

#include "services/quorrel.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// The parts of the ZIP file format the zip component reads and writes itself. All numbers
// are little-endian.
//
// Local file header (30 bytes, then name and extra field, then the data):
// | offset | size | field                                   |
// | 0      | 4    | signature 0x04034B50                    |
// | 4      | 2    | version needed                          |
// | 6      | 2    | general-purpose flags (bit 3: a 16-byte data descriptor follows the data) |
// | 8      | 2    | compression method                      |
// | 10     | 4    | modification time and date              |
// | 14     | 4    | CRC-32                                  |
// | 18     | 4    | compressed size                         |
// | 22     | 4    | uncompressed size                       |
// | 26     | 2    | name length                             |
// | 28     | 2    | extra field length                      |
//
// Central directory header (46 bytes, then name, extra field and comment): signature
// 0x02014B50 and the 42 bytes of ZipDirEntry (quorrel.h).
//
// End of central directory record (22 bytes, then the archive comment):
// | 0  | 4 | signature 0x06054B50                        |
// | 4  | 2 | number of this disk                         |
// | 6  | 2 | disk where the central directory starts     |
// | 8  | 2 | entries on this disk                        |
// | 10 | 2 | entries in all                              |
// | 12 | 4 | size of the central directory               |
// | 16 | 4 | offset of the central directory (on its disk)|
// | 20 | 2 | comment length                              |
//
// A spanned set's first volume begins with the 4-byte signature 0x08074B50.
//
// ZIP64: when an archive needs more than the end record's fields hold (more than 65,535
// entries, a directory or an offset past 4 GiB), the full values are in a ZIP64 end record,
// found through the locator right before the end record, and the end record's fields
// hold 0xFFFF or 0xFFFFFFFF.
// ZIP64 end of central directory locator (20 bytes):
// | 0  | 4 | signature 0x07064B50                        |
// | 4  | 4 | disk of the ZIP64 end record                |
// | 8  | 8 | offset of the ZIP64 end record              |
// | 16 | 4 | number of disks                             |
// ZIP64 end of central directory record (56 bytes and more):
// | 0  | 4 | signature 0x06064B50                        |
// | 4  | 8 | size of the rest of the record              |
// | 12 | 2 | version made by      | 14 | 2 | version needed |
// | 16 | 4 | number of this disk  | 20 | 4 | disk where the central directory starts |
// | 24 | 8 | entries on this disk | 32 | 8 | entries in all |
// | 40 | 8 | size of the central directory | 48 | 8 | offset of the central directory |
// A central header whose sizes or offset hold 0xFFFFFFFF (or disk 0xFFFF) carries them in
// its extra field of tag 0x0001, 8 bytes each (the disk 4), in the order uncompressed size,
// compressed size, offset, disk, each present only where its classic field is saturated.

namespace services::zipformat {

inline constexpr std::uint32_t kLocalSig = 0x04034B50;
inline constexpr std::uint32_t kCentralSig = 0x02014B50;
inline constexpr std::uint32_t kEndSig = 0x06054B50;
inline constexpr std::uint32_t kSpanSig = 0x08074B50;
inline constexpr std::uint32_t kZip64EndSig = 0x06064B50;
inline constexpr std::uint32_t kZip64LocatorSig = 0x07064B50;
inline constexpr int kZip64LocatorSize = 20;
inline constexpr int kZip64EndSize = 56;
inline constexpr std::uint16_t kZip64ExtraTag = 0x0001;
inline constexpr int kLocalSize = 30;
inline constexpr int kCentralSize = 46;
inline constexpr int kEndSize = 22;
/// The end record may be followed by a comment of at most 65,535 bytes.
inline constexpr int kEndSearch = 65557;
/// The chunk in which archive bytes are copied (one heap buffer per copy).
inline constexpr std::int64_t kCopyChunk = 64 * 1024;

inline std::uint16_t Get16(const char* p) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8));
}
inline std::uint32_t Get32(const char* p) {
    return static_cast<std::uint32_t>(Get16(p)) | (static_cast<std::uint32_t>(Get16(p + 2)) << 16);
}
inline std::uint64_t Get64(const char* p) {
    return static_cast<std::uint64_t>(Get32(p)) | (static_cast<std::uint64_t>(Get32(p + 4)) << 32);
}
inline void Put16(char* p, std::uint32_t v) {
    p[0] = static_cast<char>(v & 0xFF);
    p[1] = static_cast<char>((v >> 8) & 0xFF);
}
inline void Put32(char* p, std::uint32_t v) {
    Put16(p, v & 0xFFFF);
    Put16(p + 2, v >> 16);
}

/// The end record as located in an archive or volume.
struct EndRecordFields {
    std::uint16_t diskNumber = 0;
    std::uint16_t directoryDisk = 0;
    std::uint16_t entriesHere = 0;
    std::uint16_t totalEntries = 0;
    std::uint32_t directorySize = 0;
    std::uint32_t directoryOffset = 0;
    std::uint16_t commentLength = 0;
    QByteArray comment;         ///< the comment bytes present in the file
    std::int64_t position = 0;  ///< offset of the record in its file
    bool firstVolume = false;   ///< the file begins with the spanning signature
    /// A ZIP64 end record was found: the three values below hold the directory's true
    /// figures, and the classic fields above may be saturated.
    bool zip64 = false;
    std::uint64_t totalEntries64 = 0;
    std::uint64_t directorySize64 = 0;
    std::uint64_t directoryOffset64 = 0;
    std::int64_t zip64Position = 0;  ///< offset of the ZIP64 end record in its file
};

/// Reads the ZIP64 end record that the locator before the end record at `endPosition`
/// points to, into `rec`. False (rec unchanged) when there is no locator; throws nothing.
bool ReadZip64End(QFile& file, std::int64_t endPosition, EndRecordFields& rec);

/// Applies a central header's ZIP64 extra field (tag 0x0001) to the entry's saturated
/// sizes, offset and disk. False when the extra field is too short for what it must hold.
bool ApplyZip64Extra(const QByteArray& extra, ZipDirEntry& entry);

/// The name of volume `disk` when `name` is already a numbered volume ("Pack003.zip", 0:
/// "Pack001.zip"): its last three characters before the extension are replaced.
QString ReplacedVolumeName(const QString& name, int disk);
/// The three digits of a volume (disk 0: "001").
QString VolumeDigits(int disk);
/// The number a removable disk of a set is labelled with ("PKBACK# 002": 2); none when the
/// label is not of that form or its three characters are not a number.
std::optional<int> LabelledDisk(const QString& label);

/// Reads exactly `size` bytes; false when fewer came.
bool ReadExactly(QFile& file, char* data, std::int64_t size);
/// Closes `file`, written, with the modification time `date` (when valid). The buffered bytes
/// are written and synced to the medium before the time is set: a close that still had to
/// write them would move the time on to the moment of the close. False when a write, the sync
/// or the close failed (a disk that filled up at its last bytes): the file is closed then too.
bool CloseWithDate(QFile& file, const QDateTime& date);
/// Whether a file's modification time and `date` are the same time on the medium: a FAT
/// disk keeps even seconds and some media whole seconds, so times less than two seconds
/// apart are the same.
bool SameFileTime(const QDateTime& fileTime, const QDateTime& date);

/// Copies the archive `in`, whose stored offsets are its real positions and whose end record
/// is `rec`, from byte `from` to `out`, adding `delta` to every local-header offset and to
/// the directory offset (a self-extractor's stub put before it, or taken away). False on a
/// failed read or write, or an offset that would leave the 32-bit range.
bool CopyShifted(QFile& in, const EndRecordFields& rec, std::int64_t from, QIODevice& out, std::int64_t delta);

/// The kind of drive that holds `folder` (through the probe SetDriveProbe installs).
DriveKind ProbeDrive(const QString& folder);
/// The text of message `ident` with `arg` put into its placeholder.
QString FormatMessage(int ident, const QString& arg);
/// The text of message `ident` with `args` put into its placeholders in order.
QString FormatMessageOf(int ident, const QStringList& args);
/// The label of the disk that holds `folder`, and setting it (through SetVolumeLabels).
QString ReadVolumeLabel(const QString& folder);
bool WriteVolumeLabel(const QString& folder, const QString& label);
/// Lets the program process its pending events (when it has an event loop).
void ProcessPendingEvents();

/// What the program shows while a long read or write runs (see services::SetBusyIndicator),
/// held until the result goes out of scope; empty when nothing is shown.
std::shared_ptr<void> ShowBusy();

}  // namespace services::zipformat

struct TQuorrel::EndRecord : services::zipformat::EndRecordFields {};
