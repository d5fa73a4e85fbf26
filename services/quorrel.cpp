/*
 * Reads a ZIP archive's directory itself and leaves compressing and unpacking to the zipdll
 * routines, wrapping them with its own handling of self-extractor stubs, split volumes and ZIP64
 * figures. Setting the archive name runs ReadDirectory, which finds the end record at the file's
 * tail, works out where directory and data begin, and fills m_contents; adding and extracting then
 * rely on those values. Low-level helpers fail by returning false or throwing EQuorrel, and the
 * public operations turn that into a stored message, an error code and an event. Engine callbacks
 * also run the program's event loop, so a handler can call back in while an operation runs, which
 * the busy flags catch. The current instance, the hooks and the loaded flags are statics shared by
 * all instances.
 */
#include "services/quorrel.h"

#include "services/internal/zip_format.h"

#include "platform/base/ansi.h"
#include "platform/base/messages.h"
#include "platform/shell/trash.h"
#include "platform/ui/dialog_service.h"
#include "platform/zip/zip_dll.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStorageInfo>
#include <QStringConverter>
#include <QSaveFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <optional>
#include <tuple>

#include <unistd.h>

using namespace services::zipformat;

namespace services {

namespace {

// The QPointer turns null by itself when the object it points to is destroyed, so Quorrel() then
// answers null instead of a dangling pointer.
QPointer<TQuorrel>& SharedInstance() {
    static QPointer<TQuorrel> instance;
    return instance;
}

// This hook and the three below are built on first use, so they can be installed at any point of
// the program's start. An empty hook means that the built-in behaviour applies.
DriveProbe& Probe() {
    static DriveProbe probe;
    return probe;
}

VolumeLabelReader& LabelReader() {
    static VolumeLabelReader read;
    return read;
}

VolumeLabelWriter& LabelWriter() {
    static VolumeLabelWriter write;
    return write;
}

BusyIndicator& Busy() {
    static BusyIndicator make;
    return make;
}

/// Reads the system's block-device table: a folder on a device whose disk says "removable".
DriveKind SystemDriveKind(const QString& folder) {
    // The last element of the device path is the kernel's name for it: "/dev/sdb1" gives "sdb1",
    // which is the name looked up under /sys/class/block.
    const QString device = QFileInfo(QString::fromLocal8Bit(QStorageInfo(folder).device())).fileName();
    if (device.isEmpty()) return DriveKind::Fixed;
    // The entry is a link into the device tree. It has to be resolved first, because only in the
    // real path is a partition's parent folder its disk. A device without an entry there gives an
    // empty path, which skips the loop and ends as Fixed.
    QString block = QFileInfo(QStringLiteral("/sys/class/block/") + device).canonicalFilePath();
    // Two rounds are enough: for "sdb1" the first finds no flag in the partition's own folder, and
    // the second looks in the folder of "sdb". A whole disk answers in the first round.
    for (int i = 0; i < 2 && !block.isEmpty(); ++i) {
        QFile removable(block + QStringLiteral("/removable"));
        if (removable.open(QIODevice::ReadOnly)) return removable.readAll().trimmed() == "1" ? DriveKind::Removable
                                                                                            : DriveKind::Fixed;
        block = QFileInfo(block).path();  // a partition: its disk holds the flag
    }
    return DriveKind::Fixed;
}

/// The OEM code page's characters 0x80 to 0xFF (code page 437).
constexpr char16_t kOemHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC,
    0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310,
    0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C,
    0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF,
    0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2,
    0x25A0, 0x00A0,
};

// Decodes one byte to one character. Values below 0x80 keep their code and the others index the
// table from its start: 0x81 is entry 1, which gives 0x00FC.
QString FromOem(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += QChar(b < 0x80 ? char16_t(b) : kOemHigh[b - 0x80]);
    }
    return out;
}

/// Bytes kept as stored: UTF-8 when they are valid UTF-8, else the ANSI code page.
QString FromStored(const QByteArray& bytes, bool utf8Flag) {
    // Stateless makes a sequence cut off at the end count as an error; otherwise the decoder would
    // hold it back for a next call and the text would pass as valid.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    // With the flag set the UTF-8 reading stands even if it had errors. Without it, a single error
    // sends the whole text through the ANSI table, so one name never mixes the two encodings: a
    // lone byte 0xE9 is enough to switch.
    if (utf8Flag || !utf8.hasError()) return text;
    QString out;
    out.reserve(bytes.size());
    for (const char c : bytes) out += QChar(base::AnsiToUnicode(static_cast<std::uint8_t>(c)));
    return out;
}

/// The loaded state of the two routines, shared by all instances of the program.
bool& ZipLoaded() {
    // Only a flag: the load methods set it, and AddFiles uses it to tell whether it must reset it
    // afterwards or an earlier LoadZipDll call is to stay in effect.
    static bool loaded = false;
    return loaded;
}
bool& UnzLoaded() {
    static bool loaded = false;
    return loaded;
}

}  // namespace

TQuorrel* Quorrel() { return SharedInstance().data(); }
void SetQuorrel(TQuorrel* quorrel) { SharedInstance() = quorrel; }

void SetDriveProbe(DriveProbe probe) { Probe() = std::move(probe); }
// Both hooks are replaced together, so passing an empty one brings back the system's way for that
// direction.
void SetVolumeLabels(VolumeLabelReader read, VolumeLabelWriter write) {
    LabelReader() = std::move(read);
    LabelWriter() = std::move(write);
}
void SetBusyIndicator(BusyIndicator make) { Busy() = std::move(make); }


void DeclareQuorrelMessages() {
    // The initializer of a static runs once, so the table is declared a single time however often
    // this is called. Both the constructor and MessageTextOf call it, which lets an EQuorrel be
    // built with its text before any TQuorrel exists.
    static const bool declared = [] {
        base::DeclareMessages({
            {10101, "Fatal Error in the zip engine (libzip): abort exception"},
            {10102, "Error - no zip file specified!"},
            {10103, "Requested memory not available"},
            {10105, "Copying: "},
            {10201, "Seek error reading Zip archive!"},
            {10202, "Unknown error in List() function\n"},
            {10203, "Warning - Error in zip structure!"},
            {10204, "Warning - Garbage at the end of the zipfile!"},
            {10301, "Error - no files to zip!"},
            {10302, "Unattended action not possible without a password"},
            {10303, "AddFreshen or AddUpdate not possible on a spanned archive"},
            {10501, "Fatal Error in the unzip engine (libzip): abort exception"},
            {10502, "Warning - Unattended Extract: possible not all files extracted"},
            {10601, "Zip engine (libzip) loaded"},
            {10602, "ZipDllExec function not found in ZIPDLL.DLL!"},
            {10603, "GetZipDllVersion function not found in ZIPDLL.DLL!"},
            {10604, "ZIPDLL.DLL not found!"},
            {10701, "Unzip engine (libzip) loaded!"},
            {10702, "UnzDllExec function not found in UNZDLL.DLL!"},
            {10703, "GetUnzDllVersion function not found in UNZDLL.DLL!"},
            {10704, "UNZDLL.DLL not found!"},
            {10801, "Error - The 3 property strings mentioned below must together be shorter than 250 characters!"},
            {10802, "Error - ZIPSFX.BIN not found!"},
            {10803, "Error: input file is not a zip file"},
            {11001, "Input file does not exist"},
            {11002, "Zip file could not be opened"},
            {11003, "Not a valid drive: %s"},
            {11004, "Drive %s is NOT defined"},
            {11005, "Volume label could not be set"},
            {11006, "Not enough memory to display MsgBox"},
            {11007, "User canceled operation"},
            {11008, "Seek error in input file"},
            {11009, "Creation of output file failed"},
            {11010, "Write error in output file"},
            {11011, "Error while reading the End Of Central Directory"},
            {11012, "Error while reading a local header"},
            {11013, "Error while reading a central header"},
            {11014, "A local header signature is wrong"},
            {11015, "A central header signature is wrong"},
            {11016, "Error while reading a local file name"},
            {11017, "Error while reading a central file name"},
            {11018, "Error while reading a local extra field"},
            {11019, "Error while reading a central extra field"},
            {11020, "Error while reading/writing a data descriptor area"},
            {11021, "Error while reading zipped data"},
            {11022, "Error while reading a file comment"},
            {11023, "Error while reading the archive comment"},
            {11024, "UnKnown error in function ReadSpan(), WriteSpan(), Rename() or CopyZippedFiles()\n"},
            {11025, "Unattended disk spanning not implemented"},
            {11026, "A local header not found in internal structure"},
            {11027, "Temporary file could not be created"},
            {11028, "Error while writing a local header"},
            {11029, "Error while writing a central header"},
            {11030, "Error while writing the End Of Central Directory"},
            {11031, "Error while reading a Extended Local signature"},
            {11032, "This disk has not enough free space available"},
            {11033, "Please insert last disk"},
            {11034, "Please insert disk volume %.1d of %.1d"},
            {11035, "\nin drive: %s"},
            {11036, "This archive is not a valid Zip archive"},
            {11037, "This is the first disk in a backup set,\nplease insert the last disk of this set"},
            {11038, "This is the %dth disk in a backup set,\nplease insert the last disk of this set"},
            {11039, "There is already a file %s\nDo you want to overwrite this file"},
            {11040, "ATTENTION: This is previous disk no %d!!!\nAre you sure you want to overwrite the contents"},
            {11041, "Error - Self extracting archives(.exe) can not be spanned"},
            {11042, "Error while copying a filename of a CEH structure"},
            {11043, "Seek error while skipping a EOC structure"},
            {11044, "Error while copying the zip archive comment"},
            {11045, "This is the first file in a backup set,\nplease choose the last file of this set"},
            {11046, "Please insert disk volume %.1d"},
        });
        return true;
    }();
    (void)declared;
}

}  // namespace services

namespace services::zipformat {

DriveKind ProbeDrive(const QString& folder) { return Probe() ? Probe()(folder) : SystemDriveKind(folder); }

// An invalid storage gives an empty label, which LabelledDisk treats as a disk without a set
// number.
QString ReadVolumeLabel(const QString& folder) {
    if (LabelReader()) return LabelReader()(folder);
    const QStorageInfo storage(folder);
    return storage.isValid() ? storage.name() : QString();
}

// Without a hook the label is set by the external program fatlabel. A program that cannot be
// started, needs more than 30 seconds, crashes or ends with a code other than 0 counts as failure.
// The arguments go as a list, so a label with a space, such as "PKBACK# 002", needs no quoting.
bool WriteVolumeLabel(const QString& folder, const QString& label) {
    if (LabelWriter()) return LabelWriter()(folder, label);
    const QStorageInfo storage(folder);
    if (!storage.isValid() || storage.device().isEmpty()) return false;
    QProcess fatlabel;
    fatlabel.start(QStringLiteral("fatlabel"), {QString::fromLocal8Bit(storage.device()), label});
    return fatlabel.waitForFinished(30000) && fatlabel.exitStatus() == QProcess::NormalExit && fatlabel.exitCode() == 0;
}

// The result may be null. Callers just hold it in a local variable, so the end of that variable's
// scope is what ends the indication.
std::shared_ptr<void> ShowBusy() { return Busy() ? Busy()() : nullptr; }

void ProcessPendingEvents() {
    // Often enough for progress to show and a cancel to be seen (every 20 ms), not once per
    // file: a thousand small files would otherwise spend more time polling than zipping.
    static QElapsedTimer since;
    if (!QCoreApplication::instance()) return;
    // The timer is shared by all callers in the program. On the very first call it is not yet
    // valid, so that call goes straight through.
    if (since.isValid() && since.elapsed() < 20) return;
    // Restarted before the events run: a handler that comes back here within 20 ms returns at once
    // instead of nesting another round of events.
    since.start();
    QCoreApplication::processEvents();
}

// Adding 1001 gives four digits whose last three are the volume number with leading zeros: disk 11
// becomes 1012 and then "012". Disks 0 to 998 give the distinct values "001" to "999".
QString VolumeDigits(int disk) { return QString::number(disk + 1001).right(3); }

// Exactly the three characters after the eight-character prefix are read, and whatever follows
// them is ignored. A label that ends right after the prefix leaves nothing to convert and gives
// none.
std::optional<int> LabelledDisk(const QString& label) {
    if (!label.startsWith(QLatin1String("PKBACK# "))) return std::nullopt;
    bool numbered = false;
    const int disk = label.mid(8, 3).toInt(&numbered);
    return numbered ? std::optional<int>(disk) : std::nullopt;
}

QString ReplacedVolumeName(const QString& name, int disk) {
    const QFileInfo info(name);
    const QString suffix = info.suffix();
    // The suffix length and its dot are cut by position, which keeps the folder part of the name.
    // For "Pack003.zip" and disk 1 that is 11 - 3 - 1 = 7 characters, "Pack003"; the next step
    // drops "003", adds "002", and the result is "Pack002.zip".
    QString stem = suffix.isEmpty() ? name : name.left(name.size() - suffix.size() - 1);
    // A stem shorter than three characters is replaced as a whole; the lower bound keeps the
    // length from going negative, which left() would take as the entire string.
    stem = stem.left(std::max<qsizetype>(0, stem.size() - 3)) + VolumeDigits(disk);
    return suffix.isEmpty() ? stem : stem + u'.' + suffix;
}

// Works in three steps that follow the file's layout: the entries as they are, then each central
// header with its offset changed, then the end record. The entries need no change because the
// format keeps offsets only in the directory and the end record. A false return can leave `out`
// partly written, so callers must discard it, as AddFiles and convertToSFX do.
bool CopyShifted(QFile& in, const EndRecordFields& rec, std::int64_t from, QIODevice& out, std::int64_t delta) {
    std::vector<char> buffer(static_cast<std::size_t>(kCopyChunk));
    // Copies from wherever `in` stands and leaves it right behind the copied bytes. The directory
    // loop below depends on that, since it never seeks.
    auto copy = [&](std::int64_t count) {
        while (count > 0) {
            const std::int64_t want = std::min<std::int64_t>(count, kCopyChunk);
            if (!ReadExactly(in, buffer.data(), want) || out.write(buffer.data(), want) != want) return false;
            count -= want;
            ProcessPendingEvents();
        }
        return true;
    };
    if (rec.zip64) return false;  // its offsets live in records this copy does not move
    const std::int64_t directoryOffset = rec.directoryOffset;
    // The first test keeps the byte count from being negative. After the copy `in` stands at the
    // first central header.
    if (from > directoryOffset || !in.seek(from) || !copy(directoryOffset - from)) return false;
    for (int i = 0; i < rec.totalEntries; ++i) {
        char h[kCentralSize];
        if (!ReadExactly(in, h, kCentralSize) || Get32(h) != kCentralSig) return false;
        // Added in signed 64 bits so that both ends of the range can be tested. With a delta of
        // -5000 an entry at 5000 moves to 0, while one at 4000 would get -1000 and ends the copy.
        const std::int64_t offset = static_cast<std::int64_t>(Get32(h + 42)) + delta;
        if (offset < 0 || offset > 0xFFFFFFFFLL) return false;
        Put32(h + 42, static_cast<std::uint32_t>(offset));
        // The three lengths are those of name, extra field and comment. These bytes follow the
        // fixed 46 and are copied unchanged, which also brings `in` to the next header.
        if (out.write(h, kCentralSize) != kCentralSize || !copy(Get16(h + 28) + Get16(h + 30) + Get16(h + 32)))
            return false;
    }
    char end[kEndSize];
    // The end record is found by its own position and not by reading on, so bytes between the
    // directory and the record do not reach the output.
    if (!in.seek(rec.position) || !ReadExactly(in, end, kEndSize)) return false;
    // Only the offset changes: the headers kept their lengths, so the stored directory size still
    // holds. A directory at 1000 behind a stub of 40,256 bytes is now at 41,256.
    Put32(end + 16, static_cast<std::uint32_t>(directoryOffset + delta));
    return out.write(end, kEndSize) == kEndSize && out.write(rec.comment) == rec.comment.size();
}

// Looks at the 20 bytes directly before the end record and follows the locator found there. `rec`
// is written only after both signatures matched, so a false return leaves the classic values in
// use.
bool ReadZip64End(QFile& file, std::int64_t endPosition, EndRecordFields& rec) {
    if (endPosition < kZip64LocatorSize) return false;
    char locator[kZip64LocatorSize];
    if (!file.seek(endPosition - kZip64LocatorSize) || !ReadExactly(file, locator, kZip64LocatorSize)
        || Get32(locator) != kZip64LocatorSig)
        return false;
    // This offset is taken as a position counted from the start of the file. If other bytes were
    // put in front without adjusting it, it points elsewhere and the signature test below is what
    // turns it down.
    const std::uint64_t at = Get64(locator + 8);
    char end[kZip64EndSize];
    if (at > static_cast<std::uint64_t>(endPosition - kZip64LocatorSize - kZip64EndSize)
        || !file.seek(static_cast<std::int64_t>(at)) || !ReadExactly(file, end, kZip64EndSize)
        || Get32(end) != kZip64EndSig)
        return false;
    // The classic fields are left as they were read. Code that needs entry count, directory size
    // or offset has to look at this flag first and choose the 64-bit set, as readDirectory does.
    rec.zip64 = true;
    rec.totalEntries64 = Get64(end + 32);
    rec.directorySize64 = Get64(end + 40);
    rec.directoryOffset64 = Get64(end + 48);
    rec.zip64Position = static_cast<std::int64_t>(at);
    return true;
}

bool ApplyZip64Extra(const QByteArray& extra, ZipDirEntry& e) {
    const char* p = extra.constData();
    qsizetype at = 0;
    // The extra field is a row of blocks, each with a 2-byte tag, a 2-byte size and its data. One
    // to three bytes left at the end are too few for a block head and are ignored.
    while (at + 4 <= extra.size()) {
        const std::uint16_t tag = Get16(p + at);
        const std::uint16_t size = Get16(p + at + 2);
        const qsizetype data = at + 4;
        // A block that claims more bytes than are left would make the reads below run past the
        // buffer. The caller reports false as a damaged extra field.
        if (data + size > extra.size()) return false;
        if (tag == kZip64ExtraTag) {
            qsizetype q = data;
            const qsizetype end = data + size;
            // Takes the next 8 bytes of the block and moves on, or reports that the block is too
            // short. Since each value read shifts the next, the tests below must stay in the order
            // of the format: with only compressed size and offset saturated, the size comes from
            // bytes 0 to 7 and the offset from bytes 8 to 15.
            auto take64 = [&](std::uint64_t& field) {
                if (q + 8 > end) return false;
                field = Get64(p + q);
                q += 8;
                return true;
            };
            if (e.UncomprSize == 0xFFFFFFFFu && !take64(e.UncomprSize)) return false;
            if (e.ComprSize == 0xFFFFFFFFu && !take64(e.ComprSize)) return false;
            if (e.RelOffLocal == 0xFFFFFFFFu && !take64(e.RelOffLocal)) return false;
            if (e.DiskStart == 0xFFFF) {
                if (q + 4 > end) return false;
                // The block holds the disk in 32 bits but the entry has room for 16, so a larger
                // number is capped at 0xFFFF instead of wrapping round to a small, plausible disk.
                e.DiskStart = static_cast<std::uint16_t>(std::min<std::uint32_t>(Get32(p + q), 0xFFFF));
            }
            return true;
        }
        at = data + size;
    }
    // No ZIP64 field: saturated values would be wrong, so say so.
    return e.UncomprSize != 0xFFFFFFFFu && e.ComprSize != 0xFFFFFFFFu && e.RelOffLocal != 0xFFFFFFFFu;
}

bool CloseWithDate(QFile& file, const QDateTime& date) {
    // The outcome is kept in a flag instead of returning early, so the file still gets its date
    // and is closed after a failed write.
    bool written = file.flush() && file.error() == QFileDevice::NoError;
    // The flush only hands the bytes to the system; fsync is what waits for the medium. It is
    // skipped when the flush already failed.
    if (written && ::fsync(file.handle()) != 0) written = false;
    if (date.isValid()) file.setFileTime(date, QFileDevice::FileModificationTime);
    file.close();
    return written && file.error() == QFileDevice::NoError;
}

// The difference is taken in milliseconds without its sign: 1999 apart is the same time, 2000 is
// not. An invalid time on either side never matches.
bool SameFileTime(const QDateTime& fileTime, const QDateTime& date) {
    return fileTime.isValid() && date.isValid() && std::abs(fileTime.msecsTo(date)) < 2000;
}

// One read may deliver less than asked for, so it repeats until the count is complete; end of file
// and a read error both end it. A size of 0 succeeds without reading, which entries with no extra
// field or comment rely on. After false the buffer may be partly filled.
bool ReadExactly(QFile& file, char* data, std::int64_t size) {
    std::int64_t done = 0;
    while (done < size) {
        const qint64 n = file.read(data + done, size - done);
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

}  // namespace services::zipformat

namespace {

// Declares the table before the lookup, so the order in which objects are created does not matter.
// A number without a text gives a visible sentence that names it rather than an empty message box.
QString MessageTextOf(int ident) {
    services::DeclareQuorrelMessages();
    const QString text = base::MessageText(ident);
    if (!text.isEmpty()) return text;
    return QStringLiteral("ZipMsgXX.res is probably not bound to executable\nMissing String ID is: %1").arg(ident);
}

QString FormatTextOf(int ident, const QString& arg) {
    QString text = MessageTextOf(ident);
    // "%.1d" is a plain number here.
    text.replace(QStringLiteral("%.1d"), QStringLiteral("%d"));
    return base::FormatText(text, {arg});
}

}  // namespace

QString services::zipformat::FormatMessage(int ident, const QString& arg) { return FormatTextOf(ident, arg); }

// Takes one argument for each placeholder: message 11034 with "2" and "5" reads "Please insert
// disk volume 2 of 5".
QString services::zipformat::FormatMessageOf(int ident, const QStringList& args) {
    QString text = MessageTextOf(ident);
    text.replace(QStringLiteral("%.1d"), QStringLiteral("%d"));
    return base::FormatText(text, args);
}

// The message number also becomes the exception's code, which ReadDirectory compares to recognise
// certain disks of a set. `display` decides whether reportException may open a message box; the
// two forms with a value set it to true.
EQuorrel::EQuorrel(int ident, bool display) : base::Exception(MessageTextOf(ident), 0, ident), m_display(display) {}
EQuorrel::EQuorrel(int ident, int value)
    : base::Exception(FormatTextOf(ident, QString::number(value)), 0, ident), m_display(true) {}
EQuorrel::EQuorrel(int ident, const QString& text)
    : base::Exception(FormatTextOf(ident, text), 0, ident), m_display(true) {}

TQuorrel::TQuorrel(QObject* owner) : QObject(owner) { services::DeclareQuorrelMessages(); }

TQuorrel::~TQuorrel() = default;

// Reads the directory even if the name is unchanged, so setting the same name again is a refresh.
// OnDirUpdate is called before this returns.
void TQuorrel::SetZipFilename(const QString& v) {
    m_zipFilename = v;
    ReadDirectory();
}

void TQuorrel::SetDLLDirectory(const QString& v) {
    m_dllDirectory = v;
    // Both kinds of separator are removed because "/ZipSFX.bin" is appended later. The length test
    // leaves a lone "/" as the root folder.
    while (m_dllDirectory.size() > 1 && (m_dllDirectory.endsWith(u'/') || m_dllDirectory.endsWith(u'\\')))
        m_dllDirectory.chop(1);
}

using namespace services;

// ---------------------------------------------------------------------------------------
// Messages and events

void TQuorrel::fireMessage(int errCode, const QString& text) {
    if (OnMessage) OnMessage(this, errCode, text);
}

void TQuorrel::fireProgress(ProgrType type, const QString& name, std::int64_t size) {
    if (OnProgress) OnProgress(this, type, name, size);
}

void TQuorrel::showMessage(int ident, const QString& appended) {
    const QString text = MessageTextOf(ident) + appended;
    // Text and code are stored before the box opens and the event fires, so a handler can already
    // read them. Unattended mode suppresses only the box; the event still comes, with error code 0
    // even for an error.
    m_lastMessage = text;
    m_errorCode = ident;
    if (!m_unattended) ui::Message(text, ui::MessageKind::Information, ui::Button::Ok);
    fireMessage(0, text);
}

void TQuorrel::reportException(const EQuorrel& e) {
    m_lastMessage = e.Message();
    m_errorCode = e.Code();
    if (e.Display() && !m_unattended) ui::Message(e.Message(), ui::MessageKind::Information, ui::Button::Ok);
    fireMessage(0, e.Message());
}

// Turns a callback of the zip or unzip routine into the component's events and answers -1 once a
// cancel was requested, otherwise 0.
int TQuorrel::dllCallback(const zipdll::Callback& c) {
    switch (c.action) {
    case zipdll::CbFileStart:
        // Names arrive with "/" and are reported with a backslash, the same form FileName has in
        // m_contents, so a handler can compare the two.
        fireProgress(ProgrType::ptFileStart, QString(c.text).replace(u'/', u'\\'), c.size);
        break;
    case zipdll::CbBytesDone:
        fireProgress(ProgrType::ptBytesDone, {}, c.size);
        break;
    case zipdll::CbBatchEnd:
        fireProgress(ProgrType::ptBatchEnd, {}, 0);
        break;
    case zipdll::CbMessage: {
        QString text = c.text;
        while (!text.isEmpty() && text.back().isSpace()) text.chop(1);
        m_lastMessage = text;
        if (c.errorCode != 0) {
            // m_errorCode gets the low byte and m_fullErrorCode the whole value: 0x0203 is kept as
            // 3 and as 0x0203. Messages without an error leave both untouched, so the last error
            // survives the informational texts that follow it.
            m_errorCode = c.errorCode & 0xFF;
            m_fullErrorCode = c.errorCode;
        }
        fireMessage(c.errorCode, text);
        break;
    }
    case zipdll::CbFileCount:
        fireProgress(ProgrType::ptFileCount, {}, c.size);
        break;
    case zipdll::CbByteCount:
        m_totalBytes = c.size;
        fireProgress(ProgrType::ptByteCount, {}, c.size);
        break;
    default:
        break;
    }
    // Read after the event handler ran, so a cancel set there counts at once. One that comes from
    // the events processed on the next line is answered at the next callback.
    const bool cancel = m_cancelRequested;
    ProcessPendingEvents();
    return cancel ? -1 : 0;
}

// ---------------------------------------------------------------------------------------
// The routines

void TQuorrel::LoadZipDll() {
    // Returning early here means the trace message appears only when the state really changes, not
    // once for each add.
    if (ZipLoaded()) return;
    ZipLoaded() = true;
    if (m_trace) showMessage(10601);
}

void TQuorrel::LoadUnzDll() {
    if (UnzLoaded()) return;
    UnzLoaded() = true;
    if (m_trace) showMessage(10701);
}

void TQuorrel::UnloadZipDll() { ZipLoaded() = false; }
void TQuorrel::UnloadUnzDll() { UnzLoaded() = false; }
int TQuorrel::ZipDllVersion() { return zipdll::GetZipDllVersion(); }
int TQuorrel::UnzDllVersion() { return zipdll::GetUnzDllVersion(); }

QString TQuorrel::tempFolder() const {
    if (!m_tempDir.isEmpty()) return m_tempDir;
    return QDir::tempPath();
}

// Runs in stages: checks, choice of the file the engine writes, the engine call, and the finishing
// step in afterWrite. The engine writes to m_zipFilename directly, to a temporary whole archive
// when volumes are wanted, or to a temporary copy without the stub. The outcome is m_successCount,
// which starts at 0 so that each early return reports nothing added.
void TQuorrel::AddFiles() {
    m_successCount = 0;
    if (m_fSpecArgs.isEmpty()) {
        showMessage(10301);
        return;
    }
    if (m_zipFilename.isEmpty()) {
        showMessage(10102);
        return;
    }
    if (m_unattended && (m_addOptions & AddOptsEnum::AddEncrypt) && m_password.isEmpty()) {
        showMessage(10302);
        return;
    }
    const bool spanned = m_addOptions & (AddOptsEnum::AddDiskSpan | AddOptsEnum::AddDiskSpanErase);
    // Owns the temporary folder until the method returns, on whatever way, and then deletes it
    // with its contents. It must outlive the engine call, since the volumes are cut from the
    // archive inside it.
    std::unique_ptr<QTemporaryDir> spanFolder;
    QString archive = m_zipFilename;
    if (spanned) {
        // Both options compare the sources with entries already in the archive. A split add starts
        // from a new archive in an empty folder, so there would be nothing to compare with.
        if (m_addOptions & (AddOptsEnum::AddFreshen | AddOptsEnum::AddUpdate)) {
            showMessage(10303);
            return;
        }
        if (QFileInfo(m_zipFilename).suffix().toUpper() == QStringLiteral("EXE")) {
            showMessage(11041);
            return;
        }
        // The whole archive is written first into a folder made for this add alone (made
        // exclusively, readable only by us), then cut into volumes.
        if (!m_tempDir.isEmpty() && !m_tempDir.endsWith(u'/')) m_tempDir += u'/';
        // The six X are replaced by random characters, which gives each add a folder of its own
        // even when several run in the same temporary folder.
        spanFolder = std::make_unique<QTemporaryDir>(QDir(tempFolder()).filePath(QStringLiteral("zipXXXXXX")));
        if (!spanFolder->isValid()) {
            showMessage(11027);
            return;
        }
        archive = spanFolder->filePath(QStringLiteral("zip.zip"));
        if (m_verbose) fireMessage(0, QStringLiteral("Temporary zipfile: ") + archive);
    }
    // The engine's callbacks process events, so a click can lead back here in the middle of an
    // add. That second call ends without a message.
    if (m_addBusy) return;
    m_addBusy = true;
    m_cancelRequested = false;

    // A new archive named .exe first gets a stub with an empty archive behind it. The directory is
    // read again afterwards because the prefix computed below comes from its values.
    if (QFileInfo(m_zipFilename).suffix().toUpper() == QStringLiteral("EXE") && m_dataStart == 0
        && !QFileInfo::exists(m_zipFilename) && convertToSFX(true) == 0)
        ReadDirectory();

    // An archive with bytes before its first entry (a self-extractor's program): libzip
    // writes archives from their first entry, so the add works on a copy without those bytes,
    // and they are put back (written beside the archive, renamed over it) before any source
    // is moved.
    std::unique_ptr<QTemporaryDir> prefixFolder;
    std::int64_t prefix = 0;
    // The prefix is the number of bytes before the first entry. Without entries m_dataStart holds
    // the archive's size, so the directory's start is used: a 40,000-byte stub, its 256-byte
    // header and an empty 22-byte archive make 40,278 bytes, with the directory at 40,256. The
    // offsets must be real positions for the copy below, hence the test for a structure error.
    if (!spanned && QFileInfo(m_zipFilename).isFile() && !m_structureError && m_lastDisk == 0)
        prefix = m_contents.empty() ? m_directoryStart : m_dataStart;
    if (prefix > 0) {
        prefixFolder = std::make_unique<QTemporaryDir>(QDir(tempFolder()).filePath(QStringLiteral("zipXXXXXX")));
        QFile in(m_zipFilename);
        QFile bare(prefixFolder->filePath(QStringLiteral("zip.zip")));
        EndRecord rec;
        if (!prefixFolder->isValid() || !bare.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            showMessage(11027);
        } else if (!in.open(QIODevice::ReadOnly) || !locateEndRecord(in, false, rec)
                   || !CopyShifted(in, rec, prefix, bare, -prefix)) {
            showMessage(10101);
        } else {
            archive = bare.fileName();
        }
        // Both failures above leave `archive` unchanged and have already shown their message.
        // Going on would let the engine work on the file with the stub still in front.
        if (archive == m_zipFilename) {
            m_fSpecArgs.clear();
            m_addBusy = false;
            return;
        }
    }

    // Remembers whether the routine was already loaded, so that a load made by the caller survives
    // this add.
    const bool loadedHere = !ZipLoaded();
    LoadZipDll();
    try {
        zipdll::AddRequest r;
        r.archive = archive;
        r.specs = m_fSpecArgs;
        r.password = m_password;
        r.level = m_addCompLevel;
        r.dirNames = m_addOptions & AddOptsEnum::AddDirNames;
        r.recurse = m_addOptions & AddOptsEnum::AddRecurseDirs;
        r.move = m_addOptions & AddOptsEnum::AddMove;
        r.update = m_addOptions & AddOptsEnum::AddUpdate;
        // Update takes precedence when both options are set, so the engine gets at most one of the
        // two.
        r.freshen = (m_addOptions & AddOptsEnum::AddFreshen) && !r.update;
        r.zipTime = m_addOptions & AddOptsEnum::AddZipTime;
        r.forceDos = m_addOptions & AddOptsEnum::AddForceDOS;
        r.hidden = m_addOptions & AddOptsEnum::AddHiddenFiles;
        r.encrypt = m_addOptions & AddOptsEnum::AddEncrypt;
        r.separateDirs = m_addOptions & AddOptsEnum::AddSeparateDirs;
        r.verbose = m_verbose || m_trace;
        bool split = false;
        if (spanned) {
            // The volumes are written once the whole archive is; the sources go only after.
            r.afterWrite = [&] {
                // Called from inside the engine call. The result is also kept in `split`, because
                // the engine's count covers the whole archive and says nothing about the volumes.
                split = SplitToVolumes(archive, m_zipFilename) == 0;
                return split;
            };
        }
        bool restored = false;
        if (prefix > 0) {
            // Builds the new file from the old one's first `prefix` bytes and the finished archive
            // moved up by the same amount. QSaveFile writes under another name until commit, so
            // the original can still be read here. The chain stops at the first failure, and
            // without the commit the original stays as it was.
            r.afterWrite = [&] {
                QSaveFile whole(m_zipFilename);
                QFile original(m_zipFilename);
                QFile bare(archive);
                EndRecord rec;
                restored = whole.open(QIODevice::WriteOnly) && original.open(QIODevice::ReadOnly)
                           && whole.write(original.read(prefix)) == prefix && bare.open(QIODevice::ReadOnly)
                           && locateEndRecord(bare, false, rec) && CopyShifted(bare, rec, 0, whole, prefix)
                           && whole.commit();
                return restored;
            };
        }
        m_successCount = zipdll::ZipDllExec(r, [this](const zipdll::Callback& c) { return dllCallback(c); });
        if (spanned && !split) m_successCount = 0;
        // Entries were added to the copy, but they count for nothing if the copy did not get back
        // into the archive. `restored` is also false when the engine never reached the step.
        if (prefix > 0 && m_successCount > 0 && !restored) {
            m_successCount = 0;
            showMessage(11010);
        }
    } catch (const std::bad_alloc&) {
        showMessage(10103);
    } catch (const std::exception&) {
        showMessage(10101);
    }
    // Placed after the handlers so that it also runs when the engine threw. The file list serves
    // one add and has to be set again for the next.
    m_fSpecArgs.clear();
    if (loadedHere) UnloadZipDll();
    m_cancelRequested = false;
    m_addBusy = false;
    if (m_successCount > 0) ReadDirectory();
}

void TQuorrel::ExtractFiles() {
    m_successCount = 0;
    if (m_zipFilename.isEmpty() || !QFileInfo::exists(m_zipFilename)) {
        showMessage(10102);
        return;
    }
    if (m_extractBusy) return;
    if (m_unattended && (m_addOptions & AddOptsEnum::AddEncrypt) && m_password.isEmpty()) {
        // A password is needed to get past encrypted entries without asking; this one opens
        // nothing, so such entries are skipped and reported.
        QString placeholder;
        // Steps by 7 through the codes 33 to 122, so the 79 characters are printable and none
        // occurs twice: it begins with "!", "(" and "/".
        for (int i = 0; i < 79; ++i) placeholder += QChar(u'!' + (i * 7) % 90);
        m_password = placeholder;
        showMessage(10502);
    }
    m_extractBusy = true;
    m_cancelRequested = false;
    const bool loadedHere = !UnzLoaded();
    LoadUnzDll();

    QString archive = m_zipFilename;
    QString joined;
    bool go = true;
    // Volumes have to be joined into one file before the engine can read them. `joined` goes in as
    // the temporary folder and is used afterwards as the path of the joined archive. A failed join
    // skips the extraction but still reaches the clean-up at the end.
    if (m_lastDisk > 0 || m_earlierDiskOfSet) {
        if (!m_tempDir.isEmpty() && !m_tempDir.endsWith(u'/')) m_tempDir += u'/';
        joined = tempFolder();
        go = JoinVolumes(m_zipFilename, joined) == 0;
        archive = joined;
    }
    if (go && joined.isEmpty()) {
        // Two entries that share stored bytes make an archive write far more than it holds.
        std::vector<const ZipDirEntry*> byOffset;
        byOffset.reserve(m_contents.size());
        for (const ZipDirEntry& e : m_contents) byOffset.push_back(&e);
        // Sorting by disk and offset makes it enough to compare neighbours: if an entry reaches
        // into a later one, it also reaches into the one right behind it. Pointers are sorted so
        // that m_contents keeps the archive's order.
        std::sort(byOffset.begin(), byOffset.end(), [](const ZipDirEntry* a, const ZipDirEntry* b) {
            return std::tie(a->DiskStart, a->RelOffLocal) < std::tie(b->DiskStart, b->RelOffLocal);
        });
        for (std::size_t i = 1; i < byOffset.size() && go; ++i) {
            const ZipDirEntry& a = *byOffset[i - 1];
            const ZipDirEntry& b = *byOffset[i];
            if (a.DiskStart != b.DiskStart) continue;
            // The space an entry takes is at least its 30-byte header, its name and its data. With
            // an entry at 0, a 5-byte name and 100 bytes of data, the next may start at 135 or
            // later. The local extra field is not counted, as its length is not in the central
            // directory.
            if (b.RelOffLocal < a.RelOffLocal + kLocalSize + a.FileNameLen + a.ComprSize) {
                showMessage(10203, QStringLiteral("\n%1 and %2 share stored data; nothing was extracted.")
                                       .arg(a.FileName, b.FileName));
                go = false;
            }
        }
    }
    if (go) {
        try {
            zipdll::ExtractRequest r;
            // Decides about an entry whose unpacked size is out of proportion. A general
            // permission wins, unattended mode refuses because nobody can be asked, and otherwise
            // the user is asked with No as the default button.
            r.allowExpansion = [this](const QString& name, std::int64_t size, std::int64_t compressed) {
                if (m_allowLargeExpansion) return true;
                if (m_unattended) return false;
                return ui::Message(zipdll::ExpansionText(name, size, compressed)
                                       + QStringLiteral("\n\nExtract it anyway?"),
                                   ui::MessageKind::Warning, ui::Button::Yes | ui::Button::No, 0, ui::Button::No)
                       == ui::Button::Yes;
            };
            r.archive = archive;
            r.specs = m_fSpecArgs;
            r.folder = m_extrBaseDir;
            r.password = m_password;
            r.test = m_extrOptions & ExtrOptsEnum::ExtrTest;
            r.dirNames = m_extrOptions & ExtrOptsEnum::ExtrDirNames;
            r.overwrite = m_extrOptions & ExtrOptsEnum::ExtrOverWrite;
            r.update = m_extrOptions & ExtrOptsEnum::ExtrUpdate;
            r.freshen = (m_extrOptions & ExtrOptsEnum::ExtrFreshen) && !r.update;
            r.verbose = m_verbose || m_trace;
            m_successCount = zipdll::UnzDllExec(r, [this](const zipdll::Callback& c) { return dllCallback(c); });
        } catch (const std::bad_alloc&) {
            showMessage(10103);
        } catch (const std::exception&) {
            showMessage(10501);
        }
        // The joined archive is only a working copy. Its removal stands behind the handlers so
        // that it also happens after an exception.
        if (!joined.isEmpty()) QFile::remove(joined);
    }
    m_fSpecArgs.clear();
    if (loadedHere) UnloadUnzDll();
    m_cancelRequested = false;
    m_extractBusy = false;
}

// Answers 0 when the file is gone, -1 when there was none and -2 when it could not be removed.
// exists() follows links, so a link whose target is gone needs the second test. A file that cannot
// go to the trash is not deleted instead.
int TQuorrel::EraseFile(const QString& fileName, DeleteOpts how) {
    if (!QFileInfo::exists(fileName) && !QFileInfo(fileName).isSymLink()) return -1;
    if (how == DeleteOpts::htdAllowUndo) return shell::MoveToUserTrash(fileName) == shell::TrashOutcome::Moved ? 0 : -2;
    return QFile::remove(fileName) ? 0 : -2;
}

// ---------------------------------------------------------------------------------------
// The directory

bool TQuorrel::locateEndRecord(QFile& file, bool fatal, EndRecord& rec) {
    // Besides `rec` this changes the archive comment, the end record's position, the archive size
    // and the spanned flag, also when another method only wants to inspect a file. With `fatal` a
    // failure is thrown as an EQuorrel that tells the kind of disk or file; without it the answer
    // is false.
    m_archiveComment.clear();
    m_endRecordPosition = 0;
    rec = EndRecord{};
    try {
        const std::int64_t length = file.size();
        char head[8] = {};
        // The span signature counts only when a local header follows it directly, so eight bytes
        // are needed. It alone marks a first volume, since such a file normally has no end record
        // of its own.
        if (file.seek(0) && file.read(head, 8) == 8 && Get32(head) == kSpanSig && Get32(head + 4) == kLocalSig) {
            rec.firstVolume = true;
            m_isSpanned = true;
        }
        auto take = [&](const char* p, std::int64_t position) {
            rec.diskNumber = Get16(p + 4);
            rec.directoryDisk = Get16(p + 6);
            rec.entriesHere = Get16(p + 8);
            rec.totalEntries = Get16(p + 10);
            rec.directorySize = Get32(p + 12);
            rec.directoryOffset = Get32(p + 16);
            rec.commentLength = Get16(p + 20);
            rec.position = position;
            m_endRecordPosition = position;
        };
        // The usual archive has no comment, so its record is the last 22 bytes and one short read
        // settles it.
        if (length >= kEndSize) {
            char tail[kEndSize];
            if (!file.seek(length - kEndSize)) throw EQuorrel(11008, true);
            if (!ReadExactly(file, tail, kEndSize)) throw EQuorrel(11011, true);
            if (Get32(tail) == kEndSig) {
                take(tail, length - kEndSize);
                m_archiveSize = length;
                ReadZip64End(file, rec.position, rec);
                return true;
            }
            // A comment can push the record back by up to 65,535 bytes, so 65,557 bytes from the
            // end cover each possible place; a shorter file is read as a whole.
            const std::int64_t span = std::min<std::int64_t>(length, kEndSearch);
            QByteArray block(span, '\0');
            if (!file.seek(length - span)) throw EQuorrel(11008, true);
            if (!ReadExactly(file, block.data(), span)) throw EQuorrel(11011, true);
            // Searches backwards so that the record nearest the end wins. It begins one byte
            // before the place already tested: in a 1000-byte file that was 978, so this starts at
            // 977.
            for (std::int64_t i = span - kEndSize - 1; i >= 0; --i) {
                const char* p = block.constData() + i;
                if (p[0] != 'P' || p[1] != 'K' || p[2] != 5 || p[3] != 6) continue;
                take(p, length - span + i);
                const std::int64_t commentStart = i + kEndSize;
                // The stored comment length may reach past the end of the file. The end is cut to
                // what was read, so rec.comment can be shorter than rec.commentLength.
                const std::int64_t commentEnd = std::min<std::int64_t>(commentStart + rec.commentLength, span);
                rec.comment = block.mid(commentStart, commentEnd - commentStart);
                // The archive's size ends with its comment, so bytes behind that are left out of
                // the position arithmetic elsewhere.
                m_archiveSize = length - span + commentEnd;
                const std::int64_t after = span - commentEnd;
                if (after > 0) {
                    // Zeros that fill the file up to a multiple of 512 are padding and give no
                    // warning: 24 zeros behind a 1000-byte archive make 1024. Other trailing bytes
                    // are reported, but the record is used all the same.
                    const bool zeroPadding = length % 512 == 0 && after < 512
                                             && std::all_of(block.constBegin() + commentEnd, block.constEnd(),
                                                            [](char c) { return c == 0; });
                    if (!zeroPadding) showMessage(10204);
                }
                if (!rec.comment.isEmpty()) m_archiveComment = QString::fromLocal8Bit(rec.comment);
                ReadZip64End(file, rec.position, rec);
                return true;
            }
        }
        if (!fatal) return false;
        // A disk of a set written onto removable disks says by its label which one it is.
        const int labelDisk = LabelledDisk(ReadVolumeLabel(QFileInfo(file.fileName()).absolutePath())).value_or(0);
        // A label number of 0 means there is none. Without the span signature a labelled disk is a
        // later one of the set, and an unlabelled file is no archive. With the signature the label
        // tells a first disk from a first volume file. ReadDirectory relies on the first-disk and
        // labelled-disk codes to let an extract ask for the last disk.
        if (!rec.firstVolume && labelDisk > 0) throw EQuorrel(11038, labelDisk);
        if (!rec.firstVolume) throw EQuorrel(11036, true);
        if (labelDisk == 1) throw EQuorrel(11037, true);
        throw EQuorrel(11045, true);
    } catch (const EQuorrel&) {
        if (fatal) throw;
        return false;
    }
}

QString TQuorrel::convertName(const QByteArray& bytes, const ZipDirEntry& e) const {
    const bool oem = m_codePage == CodePageOpts::cpOEM
                     || (m_codePage == CodePageOpts::cpAuto
                         && (e.HostVersionNo == 0 || e.HostVersionNo == 6
                             || (e.HostVersionNo == 11 && e.MadeByVersion == 50)));
    const bool utf8 = e.Flag & 0x800;
    // An entry marked as UTF-8 is never read as OEM, not even when cpOEM was chosen. In automatic
    // mode the choice depends on the system and version that made the entry, so these fields must
    // be filled before this is called.
    if (oem && !utf8) return FromOem(bytes);
    return FromStored(bytes, utf8);
}

void TQuorrel::ReadDirectory() {
    // All values taken from the previous archive are reset first, so a file that does not exist or
    // cannot be read does not show the old contents. After a damaged header the entries read
    // before it stay listed.
    m_contents.clear();
    m_directoryStart = 0;
    m_dataStart = 0;
    m_archiveComment.clear();
    m_isSpanned = false;
    m_structureError = false;
    m_lastDisk = 0;
    m_earlierDiskOfSet = false;
    if (m_zipFilename.isEmpty() || !QFileInfo(m_zipFilename).isFile()) {
        if (OnDirUpdate) OnDirUpdate(this);
        return;
    }
    {
        // The inner block ends the busy indication before OnDirUpdate is called, so the handler
        // does not run under it.
        const auto busy = ShowBusy();
        try {
            readDirectory();
        } catch (const EQuorrel& e) {
            // A disk of a set labelled as not its last: an extract asks for the last one.
            m_earlierDiskOfSet = e.Code() == 11037 || e.Code() == 11038;
            reportException(e);
        } catch (const std::bad_alloc&) {
            showMessage(10103);
        } catch (const std::exception&) {
            showMessage(10202);
        }
    }
    if (OnDirUpdate) OnDirUpdate(this);
}

// Works backwards from the end record. The directory's start is computed from sizes and only
// compared with the stored offset, so an archive that had bytes put in front of it can still be
// listed. Failures are thrown for ReadDirectory to report.
void TQuorrel::readDirectory() {
    QFile file(m_zipFilename);
    if (!file.open(QIODevice::ReadOnly)) throw EQuorrel(11001, true);
    EndRecord rec;
    locateEndRecord(file, true, rec);
    m_lastDisk = rec.diskNumber;
    if (m_lastDisk > 0) m_isSpanned = true;
    // Number of the volume that `file` has open; it advances with each change of volume.
    int disk = rec.diskNumber;
    const std::uint64_t totalEntries = rec.zip64 ? rec.totalEntries64 : rec.totalEntries;
    const std::uint64_t directoryOffset = rec.zip64 ? rec.directoryOffset64 : rec.directoryOffset;
    if (rec.zip64 && rec.diskNumber == 0) {
        // The directory ends where the ZIP64 end record begins.
        m_directoryStart = rec.zip64Position - static_cast<std::int64_t>(std::min<std::uint64_t>(
                                                   rec.directorySize64, static_cast<std::uint64_t>(rec.zip64Position)));
    } else if (rec.directoryDisk == rec.diskNumber) {
        // Counts back from the archive's end: 1000 bytes with a directory of 120 and no comment
        // give 1000 - 120 - 22 = 858.
        m_directoryStart = m_archiveSize - static_cast<std::int64_t>(rec.directorySize) - kEndSize - rec.commentLength;
    } else {
        // The directory begins on an earlier volume, where there is no end record to count back
        // from, so the stored offset is used as it is.
        disk = rec.directoryDisk;
        file.close();
        file.setFileName(ReplacedVolumeName(m_zipFilename, disk));
        if (!file.open(QIODevice::ReadOnly)) throw EQuorrel(11001, true);
        m_archiveSize = file.size();
        m_directoryStart = static_cast<std::int64_t>(directoryOffset);
    }
    // Starting value for the minimum taken in the loop: real offsets lie below the archive's size.
    // A file of 22 bytes is an empty archive and has nothing in front, hence 0.
    m_dataStart = m_archiveSize == kEndSize ? 0 : m_archiveSize;
    // A 5000-byte program put before an archive without adjusting it stores 858 where 5858 is
    // found. This is only a warning and reading goes on from the computed place, but the flag
    // keeps AddFiles from treating the front bytes as a stub it can shift.
    if (static_cast<std::int64_t>(directoryOffset) != m_directoryStart) {
        m_structureError = true;
        showMessage(10203);
    }
    if (m_directoryStart < 0 || !file.seek(m_directoryStart)) throw EQuorrel(10201, true);
    // Each central header takes at least 46 bytes: a count the file cannot hold is damage,
    // never a reason to reserve memory or loop for it.
    if (totalEntries > static_cast<std::uint64_t>(file.size() / kCentralSize) * std::max(1, m_lastDisk + 1))
        throw EQuorrel(11013, true);
    // The count comes from the file, so it reserves room for at most 4096 entries at once; a
    // longer list grows as headers are really read.
    m_contents.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(totalEntries, 4096)));
    for (std::uint64_t i = 0; i < totalEntries; ++i) {
        char h[kCentralSize];
        qint64 got = file.read(h, kCentralSize);
        // Changes the volume only when the current one ended exactly between two entries. A header
        // that breaks off midway gives a smaller, nonzero count and is reported as damaged below.
        while (got == 0 && disk < m_lastDisk) {
            // The directory goes on on the next volume.
            ++disk;
            file.close();
            file.setFileName(ReplacedVolumeName(m_zipFilename, disk));
            if (!file.open(QIODevice::ReadOnly)) throw EQuorrel(11001, true);
            got = file.read(h, kCentralSize);
        }
        if (got != kCentralSize) throw EQuorrel(11013, true);
        if (Get32(h) != kCentralSig) throw EQuorrel(11015, true);
        ZipDirEntry e;
        e.MadeByVersion = static_cast<std::uint8_t>(h[4]);
        e.HostVersionNo = static_cast<std::uint8_t>(h[5]);
        e.NeedVersion = Get16(h + 6);
        e.Flag = Get16(h + 8);
        e.ComprMethod = Get16(h + 10);
        e.ModifTime = Get16(h + 12);
        e.ModifDate = Get16(h + 14);
        e.CRC32 = Get32(h + 16);
        e.ComprSize = Get32(h + 20);
        e.UncomprSize = Get32(h + 24);
        e.FileNameLen = Get16(h + 28);
        e.ExtraFieldLen = Get16(h + 30);
        e.FileComLen = Get16(h + 32);
        e.DiskStart = Get16(h + 34);
        e.IntFileAtt = Get16(h + 36);
        e.ExtFileAtt = Get32(h + 38);
        e.RelOffLocal = Get32(h + 42);
        // Name, extra field and comment follow the header in this order and are read without
        // seeking, so none of the three reads can be left out or moved.
        QByteArray name(e.FileNameLen, '\0');
        if (!ReadExactly(file, name.data(), e.FileNameLen)) throw EQuorrel(11017, true);
        e.FileName = convertName(name, e).replace(u'/', u'\\');
        QByteArray extra(e.ExtraFieldLen, '\0');
        if (!ReadExactly(file, extra.data(), e.ExtraFieldLen)) throw EQuorrel(11019, true);
        // Must come before the offset is used below, because a saturated field is no position.
        if (!ApplyZip64Extra(extra, e)) throw EQuorrel(11019, true);
        QByteArray comment(e.FileComLen, '\0');
        if (!ReadExactly(file, comment.data(), e.FileComLen)) throw EQuorrel(11022, true);
        e.FileComment = convertName(comment, e);
        // What remains at the end is the lowest header offset, that is the number of bytes before
        // the first entry, which AddFiles takes as the stub's length.
        if (static_cast<std::uint64_t>(e.RelOffLocal) < static_cast<std::uint64_t>(m_dataStart))
            m_dataStart = e.RelOffLocal;
        m_contents.push_back(std::move(e));
    }
}

// ---------------------------------------------------------------------------------------
// Self-extracting programs

int TQuorrel::ConvertToSFX() { return convertToSFX(false); }

// Writes three parts in a row: the stub program, a 256-byte header with the settings, and the
// archive with its offsets moved. With `creating` the archive part is an empty one and
// m_zipFilename itself is the target. Answers 0 or a negative code; a refusal by the checks is -9.
int TQuorrel::convertToSFX(bool creating) {
    if (!creating && !QFileInfo::exists(m_zipFilename)) {
        showMessage(10102);
        return -9;
    }
    const QByteArray caption = m_sfxCaption.toUtf8();
    const QByteArray defaultDir = m_sfxDefaultDir.toUtf8();
    const QByteArray commandLine = m_sfxCommandLine.toUtf8();
    // Counts UTF-8 bytes and not characters, because these are what the header stores. Seven of
    // its 256 bytes are taken, so 249 bytes of text just fit.
    const qsizetype textLength = caption.size() + defaultDir.size() + commandLine.size();
    if (textLength >= 250) {
        showMessage(10801, QStringLiteral("\r\nSFXCaption + SFXDefaultDir + SFXCommandLine = %1").arg(textLength));
        return -9;
    }
    // A stub path that still leads to a file is kept. Otherwise the current folder, the program's
    // folder and the DLL folder are tried in this order, and the first hit is remembered for later
    // calls.
    if (!QFileInfo(m_sfxPath).isFile()) {
        QStringList candidates{QStringLiteral("ZipSFX.bin")};
        if (QCoreApplication::instance())
            candidates << QCoreApplication::applicationDirPath() + QStringLiteral("/ZipSFX.bin");
        if (!m_dllDirectory.isEmpty()) candidates << m_dllDirectory + QStringLiteral("/ZipSFX.bin");
        m_sfxPath.clear();
        for (const QString& c : candidates)
            if (QFileInfo(c).isFile()) {
                m_sfxPath = c;
                break;
            }
        if (m_sfxPath.isEmpty()) {
            showMessage(10802);
            return -9;
        }
    }
    const auto busy = ShowBusy();
    QString target = m_zipFilename;
    if (!creating) {
        const QFileInfo info(m_zipFilename);
        if (info.suffix().toUpper() != QStringLiteral("ZIP")) {
            showMessage(10803);
            return -9;
        }
        // Only the suffix is cut and the dot stays: "Pack.zip" becomes "Pack." and then
        // "Pack.exe".
        target = m_zipFilename.left(m_zipFilename.size() - info.suffix().size()) + QStringLiteral("exe");
    }
    if (QFileInfo::exists(target)) EraseFile(target, m_howToDelete);

    int result = 0;
    std::int64_t stubLength = -1, archiveLength = -1, targetLength = -1;
    {
        QFile out(target);
        // NewOnly makes this fail if the target is still there, so an unsuccessful erase just
        // above leads to -1 and not to an overwritten file.
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            result = -1;
        } else {
            std::vector<char> buffer(static_cast<std::size_t>(kCopyChunk));
            // Copies `count` bytes (or to the end with -1); false on a failed read or write.
            auto copy = [&](QFile& in, std::int64_t count) {
                std::int64_t left = count;
                while (count < 0 || left > 0) {
                    const std::int64_t want = count < 0 ? kCopyChunk : std::min<std::int64_t>(left, kCopyChunk);
                    const qint64 n = in.read(buffer.data(), want);
                    if (n < 0) return false;
                    // Reaching the end is a success when the whole file was wanted and a failure
                    // when a fixed count is still incomplete.
                    if (n == 0) return count < 0;
                    if (out.write(buffer.data(), n) != n) return false;
                    left -= n;
                    ProcessPendingEvents();
                    if (n < want && count < 0) return true;
                }
                return true;
            };
            QFile stub(m_sfxPath);
            if (!stub.open(QIODevice::ReadOnly)) {
                result = -3;
            } else if (!copy(stub, -1)) {
                result = -2;
            } else {
                stubLength = stub.size();
                // Layout: three letters, a byte of flags, the byte lengths of the three texts,
                // then the texts one after another from byte 7. The rest stays zero. The
                // replacement is as long as what it replaces, so the size remains 256.
                QByteArray header(256, '\0');
                header[0] = 'M';
                header[1] = 'P';
                header[2] = 'U';
                int flags = 0;
                if (m_sfxOptions & SFXOptsEnum::SFXAskCmdLine) flags |= 1;
                if (m_sfxOptions & SFXOptsEnum::SFXAskFiles) flags |= 2;
                if (m_sfxOptions & SFXOptsEnum::SFXHideOverWriteBox) flags |= 4;
                if (m_sfxOverWriteMode == OvrOpts::OvrAlways) flags |= 8;
                if (m_sfxOverWriteMode == OvrOpts::OvrNever) flags |= 16;
                // This bit works the other way round from the options above: it is set when the
                // size check is not wanted. Asking for the command line and never overwriting,
                // with the size check on, gives 1 + 16 = 17.
                if (!(m_sfxOptions & SFXOptsEnum::SFXCheckSize)) flags |= 32;
                if (m_sfxOptions & SFXOptsEnum::SFXAutoRun) flags |= 64;
                header[3] = static_cast<char>(flags);
                header[4] = static_cast<char>(caption.size());
                header[5] = static_cast<char>(defaultDir.size());
                header[6] = static_cast<char>(commandLine.size());
                header.replace(7, textLength, caption + defaultDir + commandLine);
                if (out.write(header) != 256) result = -2;
                // The distance by which the archive part moves. AddFiles later finds the same
                // number again as the prefix.
                const std::uint32_t shift = static_cast<std::uint32_t>(stubLength + 256);
                if (result == 0 && creating) {
                    // An end record with all counts and sizes zero is a complete empty archive.
                    // Its directory offset is set to its own place in the file, so reading it back
                    // raises no structure warning.
                    char end[kEndSize] = {};
                    Put32(end, kEndSig);
                    Put32(end + 16, shift);
                    if (out.write(end, kEndSize) != kEndSize) result = -2;
                    archiveLength = kEndSize;
                } else if (result == 0) {
                    try {
                        QFile in(m_zipFilename);
                        if (!in.open(QIODevice::ReadOnly)) throw EQuorrel(11001, true);
                        EndRecord rec;
                        locateEndRecord(in, true, rec);
                        // m_archiveSize was set by the call just above and belongs to `in`, so
                        // this must not move before it.
                        const std::int64_t directoryStart = m_archiveSize - static_cast<std::int64_t>(rec.directorySize)
                                                            - kEndSize - rec.commentLength;
                        const bool structureError = static_cast<std::int64_t>(rec.directoryOffset) != directoryStart;
                        in.seek(0);
                        // Offsets that do not match the real positions cannot be shifted by
                        // CopyShifted, so such an archive is copied byte for byte, trailing bytes
                        // included. The expected length therefore is the whole file here and only
                        // the archive's own size in the other branch.
                        if (structureError) {
                            if (!copy(in, -1)) result = -2;
                            archiveLength = in.size();
                        } else {
                            if (!CopyShifted(in, rec, 0, out, shift)) result = -2;
                            archiveLength = m_archiveSize;
                        }
                    } catch (const EQuorrel& e) {
                        reportException(e);
                        result = -3;
                    } catch (const std::exception&) {
                        // memory or a file error while copying: the caller is told by the result
                        result = -3;
                    }
                }
            }
            // Writes the buffered bytes out before the size is taken, as the check below depends
            // on it.
            out.flush();
            targetLength = out.size();
        }
    }
    // Compares the sum of the parts with the file: 40,000 for the stub, 256 for the header and
    // 1000 for the archive must give 41,256. A length still at -1 was never determined and fails
    // as well.
    if (result == 0 && (stubLength < 0 || archiveLength < 0 || targetLength < 0
                        || stubLength + archiveLength + 256 != targetLength))
        result = -9;
    if (result != 0) {
        QFile::remove(target);
        return result;
    }
    // The source archive is erased only now that the new file passed the length check. Setting the
    // name then reads the directory of the new file, so m_contents has the moved offsets.
    if (!creating) {
        EraseFile(m_zipFilename, m_howToDelete);
        SetZipFilename(target);
    }
    return 0;
}

void TQuorrel::RemoveAbandonedWrite(const QString& archive) { zipdll::RemoveAbandonedWrite(archive); }
