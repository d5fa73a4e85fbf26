#pragma once

#include "report/output/file_device.h"

#include <QByteArray>

#include <memory>
#include <vector>

class QFile;

/// Saves the pages of a job, with all their draw commands, into one archive file.
///
/// Layout (integers 32-bit signed, little-endian):
///
/// | offset | size  | content                                                           |
/// |--------|-------|-------------------------------------------------------------------|
/// | 0      | 4     | D, the offset at which the page data begins (D = 4 + 8 x N)       |
/// | 4      | 8 x N | per page in output order: its offset counted from D, then its     |
/// |        |       | AbsolutePageNo                                                    |
/// | D      | rest  | the pages, each a binary component stream ("TPF0") of the TppPage |
///
/// While the job runs the index is held in memory, and the page streams too, in blocks of
/// about 8 MB, up to PageDataHeldLimit bytes (128 MB unless set): a job whose pages stay
/// under it has them written once, into the archive when the job ends (past the page cache,
/// O_DIRECT, where the file system takes it, by a writer thread while the next bytes are
/// copied for it: see writeUnbuffered). Past that the blocks
/// held go to a temporary file ("arc...", made when the job starts) and are copied from
/// there into the archive at the end (in the kernel where the file system can). EndJob (also after a cancel)
/// writes D, the index and the page data in that order. Every write, to the temporary file
/// and to the archive, and the copying of the page data are checked: one that fails ends the
/// job with EPrintError (report::WriteFailureText, "There is not enough space on the disk."
/// on a full device) and leaves no archive, an older file of the name as it was; a short
/// archive is never put in place.
class TppArchiveDevice : public TppFileDevice {
    Q_OBJECT
    Q_CLASSINFO("DeviceName", "ArchiveFile")
public:
    Q_INVOKABLE explicit TppArchiveDevice(TComponent* AOwner = nullptr);
    ~TppArchiveDevice() override;

    QString DefaultExt() const override { return QStringLiteral("raf"); }
    QString FileFilter() const override { return QStringLiteral("Archive files|*.RAF|All files|*.*"); }
    QString Description() const override;

    void StartJob() override;
    void ReceivePage(TppPage& aPage) override;
    void EndJob() override;
    void CancelJob() override;

    /// Bytes of page streams held in memory before they go to the temporary file; ignored
    /// while busy.
    qint64 PageDataHeldLimit() const { return m_heldLimit; }
    void SetPageDataHeldLimit(qint64 aBytes);

private:
    /// Appends the page data to the archive and writes D at its start; EPrintError when a
    /// write or the reading back failed.
    void appendPageData();
    /// Ends the job (as the file device's CancelJob when aCancelled, else its EndJob) after
    /// the page data went into the archive; a failure there ends it as a failed job, leaving
    /// no archive.
    void endWithPageData(bool aCancelled);
    /// Writes the blocks held to the temporary file and empties them (the first keeps its
    /// room); EPrintError when a write failed.
    void spillHeld();
    /// Writes the archive whole (aHead, the index, the blocks held) from its start without
    /// the page cache (O_DIRECT, in aligned chunks; the file's last partial block and what
    /// the mode refuses through the page cache); false, nothing written or freed, when the
    /// file takes no unbuffered writes. Two aligned buffers: a thread of its own writes one
    /// while this one copies the next bytes into the other and frees each block copied
    /// whole. EPrintError (raised here, after the writer has ended) when a write fails.
    bool writeUnbuffered(const QByteArray& aHead);
    /// Copies the temporary file's bytes into the archive at its write position.
    void copySpilled();
    /// Closes the temporary file and deletes it.
    void dropPageData();
    std::unique_ptr<QFile> m_pageData;  ///< the page streams that did not stay held
    QByteArray m_index;                 ///< the index as it is written
    /// Page streams not yet in m_pageData, in order; each block but the last is full.
    std::vector<QByteArray> m_held;
    qint64 m_heldSize = 0;              ///< bytes in m_held
    qint64 m_pageDataSize = 0;          ///< bytes written to the temporary file
    qint64 m_heldLimit = qint64(128) << 20;
};
