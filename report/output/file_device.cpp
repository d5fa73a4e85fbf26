#include "report/output/file_device.h"

#include "report/model/errors.h"
#include "report/model/text_layout.h"
#include "report/output/dialog_registry.h"
#include "report/output/output_texts.h"
#include "report/output/publisher.h"
#include "report/page/page.h"
#include "report/page/resource_manager.h"

#include "platform/base/scope_exit.h"

#include <QByteArray>
#include <QChar>
#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QStringView>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// TppFileDevice -----------------------------------------------------------------------------

TppFileDevice::TppFileDevice(TComponent* AOwner) : TppDevice(AOwner) {}

TppFileDevice::~TppFileDevice() {
    DiscardStream();
}

void TppFileDevice::SetFileName(const QString& v) {
    if (!Busy()) m_fileName = v;
}

void TppFileDevice::StartJob() {
    TppDevice::StartJob();
    report::DeclareOutputTexts();
    UpdatePageStatus(nullptr);
    m_failed = false;
    auto stream = std::make_unique<QSaveFile>(m_fileName);
    // Only a whole job replaces the file: never written in place, even in a folder where
    // no temporary file can be made beside it.
    stream->setDirectWriteFallback(false);
    if (m_fileName.isEmpty() || !stream->open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EPrintError(report::MessageText(67, {m_fileName}));
    m_stream = std::move(stream);
    m_position = 0;
    m_writeBehind = 0;
}

QString report::WriteFailureText(int aError, const QString& aName) {
    const bool noRoom = aError == ENOSPC || aError == EDQUOT || aError == EFBIG;
    return noRoom ? QStringLiteral("There is not enough space on the disk.") : report::MessageText(67, {aName});
}

int report::WriteAllAt(QFileDevice& aFile, const char* aData, qint64 aSize, qint64 aPosition) {
    const int fd = aFile.handle();
    if (fd < 0) return EBADF;
    while (aSize > 0) {
        const ssize_t n = ::pwrite(fd, aData, size_t(aSize), off_t(aPosition));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return ENOSPC;
        aData += n;
        aSize -= n;
        aPosition += n;
    }
    return 0;
}

int report::HoldReplacedFile(const QString& aName) {
    // O_PATH: no right to read the file is needed, and nothing of it is opened but its name.
    return aName.isEmpty() ? -1 : ::open(QFile::encodeName(aName).constData(), O_PATH | O_CLOEXEC);
}

void report::ReleaseReplacedFile(int aHandle) {
    if (aHandle < 0) return;
    // The last reference to a file without a name frees its blocks in the thread that drops
    // it; a thread of its own keeps that off the caller.
    try {
        std::thread([aHandle] { ::close(aHandle); }).detach();
    } catch (const std::system_error&) {
        ::close(aHandle);
    }
}

void TppFileDevice::CloseStream() {
    if (!m_stream) return;
    const std::unique_ptr<QSaveFile> stream = std::move(m_stream);
    // The file the job replaces is held across the rename, so that freeing its blocks (tens
    // of milliseconds for a large file on a disk that discards them) happens after the job
    // has ended, in a thread of its own. The rename stays the one step that puts the new
    // file in place: a crash leaves the old file or the new, whole; a crash after it frees
    // the old file's blocks as the process ends (or the file system's orphan list at the
    // next mount).
    const int replaced = report::HoldReplacedFile(stream->fileName());
    // Every write was checked as it was made; a file that cannot be put in place leaves
    // none, and the old file stays.
    const bool committed = stream->commit();
    report::ReleaseReplacedFile(replaced);
    if (!committed)
        throw EPrintError(stream->error() == QFileDevice::ResourceError ? report::WriteFailureText(ENOSPC, m_fileName)
                                                                       : report::MessageText(67, {m_fileName}));
}

void TppFileDevice::WriteOut(const char* aData, qint64 aSize) {
    if (!m_stream || aSize <= 0) return;
    if (const int error = report::WriteAllAt(*m_stream, aData, aSize, m_position))
        throw EPrintError(report::WriteFailureText(error, m_fileName));
    m_position += aSize;
    // The disk is asked to write what the job wrote while the job goes on (no waiting), so
    // that the sync that ends the job waits for the last bytes only, not the whole file.
    if (m_position - m_writeBehind >= kWriteBehindBytes) {
        ::sync_file_range(m_stream->handle(), off_t(m_writeBehind), off_t(m_position - m_writeBehind), SYNC_FILE_RANGE_WRITE);
        m_writeBehind = m_position;
    }
}

void TppFileDevice::DiscardStream() {
    if (!m_stream) return;
    m_stream->cancelWriting();
    m_stream.reset();
}

void TppFileDevice::EndJob() {
    TppDevice::EndJob();
    if (m_failed) DiscardStream();
    else CloseStream();
    m_failed = false;
}

void TppFileDevice::CancelJob() {
    TppDevice::CancelJob();
    // A cancelled job keeps the pages it wrote; one that failed leaves nothing.
    if (m_failed) DiscardStream();
    else CloseStream();
}

void TppFileDevice::UpdatePageStatus(const TppPage* aPage) {
    if (!CancelDialog()) return;
    QString text;
    if (!aPage) {
        text = ppGetMessageText(2);
    } else if (SkipPage() && !(Publisher() && Publisher()->PageCountKnown())) {
        return;
    } else {
        const TppPageSettingType setting = PageRequest()->PageSetting();
        const bool partial = setting != TppPageSettingType::psAll && setting != TppPageSettingType::psPageRange;
        if (partial || aPage->PassSetting() == TppPassSettingType::psOnePass)
            text = report::MessageText(27, {QString::number(aPage->AbsolutePageNo()), aPage->DocumentName(), m_fileName});
        else
            text = report::MessageText(28, {QString::number(aPage->AbsolutePageNo()), QString::number(aPage->AbsolutePageCount()),
                                            aPage->DocumentName(), m_fileName});
    }
    if (text == CancelDialog()->StatusText()) return;
    CancelDialog()->SetStatus(text);
    QCoreApplication::processEvents();
}

// TppTextFileDevice -------------------------------------------------------------------------

TppTextFileDevice::TppTextFileDevice(TComponent* AOwner) : TppFileDevice(AOwner) {}

void TppTextFileDevice::SetFileType(TppFileType v) {
    if (!Busy()) m_fileType = v;
}

QString TppTextFileDevice::Description() const {
    report::DeclareOutputTexts();
    return ppGetMessageText(37);
}

void TppTextFileDevice::StartJob() {
    m_used = 0;
    TppFileDevice::StartJob();
}

void TppTextFileDevice::EndJob() {
    {
        // A failed last write still ends the job, leaving no file.
        const auto failed = base::ScopeFail([this] {
            JobFailed();
            TppFileDevice::EndJob();
        });
        if (!Failed()) writePending();
    }
    TppFileDevice::EndJob();
}

void TppTextFileDevice::CancelJob() {
    {
        const auto failed = base::ScopeFail([this] {
            JobFailed();
            TppFileDevice::CancelJob();
        });
        // The pages made before the cancel are kept.
        if (!Failed()) writePending();
    }
    TppFileDevice::CancelJob();
}

void TppTextFileDevice::writePending() {
    const qsizetype used = m_used;
    m_used = 0;
    WriteOut(m_pending.constData(), used);
}

void TppTextFileDevice::ReceivePage(TppPage& aPage) {
    TppFileDevice::ReceivePage(aPage);
    if (!PageIsRequested() || !OutputStream()) return;
    UpdatePageStatus(&aPage);
    if (!PageWithheld()) writeRecords(aPage);
}

namespace {

/// The records of pages are handed to the file in writes of about this size.
constexpr qsizetype kWriteSize = 256 * 1024;

/// Whether the UTF-16 text holds any of the four characters. Runs for every field written:
/// eight characters a step where the processor has SSE2 (every x86-64 does).
bool holdsAnyOf(const char16_t* aText, qsizetype aLength, char16_t a, char16_t b, char16_t c, char16_t d) {
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi16(short(a)), vb = _mm_set1_epi16(short(b)), vc = _mm_set1_epi16(short(c)),
                  vd = _mm_set1_epi16(short(d));
    for (; i + 8 <= aLength; i += 8) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(aText + i));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(x, va), _mm_cmpeq_epi16(x, vb)),
                                         _mm_or_si128(_mm_cmpeq_epi16(x, vc), _mm_cmpeq_epi16(x, vd)));
        if (_mm_movemask_epi8(hit) != 0) return true;
    }
#endif
    for (; i < aLength; ++i)
        if (aText[i] == a || aText[i] == b || aText[i] == c || aText[i] == d) return true;
    return false;
}

}  // namespace

void TppTextFileDevice::appendQuoted(QString& aOut, const QString& aText) const {
    const char16_t separator = m_fileType == TppFileType::ftTab ? u'\t' : u',';
    if (!holdsAnyOf(reinterpret_cast<const char16_t*>(aText.constData()), aText.size(), separator, u'"', u'\n', u'\r')) {
        aOut += aText;
        return;
    }
    QString inner = aText;
    inner.replace(QLatin1String("\""), QLatin1String("\"\""));
    aOut += QLatin1Char('"');
    aOut += inner;
    aOut += QLatin1Char('"');
}

namespace {

/// Writes the text to aOut as bytes and answers true when every character is ASCII and, with
/// kQuoted, none is the separator, a quote or a line break: such a text is its own UTF-8 and
/// needs no quotes. Answers false (what it wrote is to be dropped) as soon as one is not.
/// Runs for every field written: eight characters a step where the processor has SSE2.
template <bool kQuoted>
bool writePlainAscii(char* aOut, const char16_t* aText, qsizetype aLength, char16_t aSeparator) {
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i high = _mm_set1_epi16(short(0xff80)), zero = _mm_setzero_si128(), sep = _mm_set1_epi16(short(aSeparator)),
                  quote = _mm_set1_epi16(short(u'"')), lf = _mm_set1_epi16(short(u'\n')), cr = _mm_set1_epi16(short(u'\r'));
    const auto step = [&](qsizetype at) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(aText + at));
        __m128i bad = _mm_xor_si128(_mm_cmpeq_epi16(_mm_and_si128(x, high), zero), _mm_set1_epi16(-1));
        if constexpr (kQuoted)
            bad = _mm_or_si128(_mm_or_si128(bad, _mm_cmpeq_epi16(x, sep)),
                               _mm_or_si128(_mm_cmpeq_epi16(x, quote), _mm_or_si128(_mm_cmpeq_epi16(x, lf), _mm_cmpeq_epi16(x, cr))));
        if (_mm_movemask_epi8(bad) != 0) return false;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(aOut + at), _mm_packus_epi16(x, x));
        return true;
    };
    if (aLength >= 8) {
        for (; i + 8 <= aLength; i += 8)
            if (!step(i)) return false;
        // The last characters as the last eight (some of them again).
        return i == aLength || step(aLength - 8);
    }
#endif
    for (; i < aLength; ++i) {
        const char16_t c = aText[i];
        if (c >= 0x80) return false;
        if constexpr (kQuoted)
            if (c == aSeparator || c == u'"' || c == u'\n' || c == u'\r') return false;
        aOut[i] = char(c);
    }
    return true;
}

}  // namespace

void TppTextFileDevice::grow(qsizetype aBytes) {
    m_pending.resize(std::max(m_pending.size() * 2, m_used + aBytes + 4096));
}

bool TppTextFileDevice::appendField(const QString& aText) {
    const bool quoted = m_fileType == TppFileType::ftComma || m_fileType == TppFileType::ftTab;
    const char16_t separator = m_fileType == TppFileType::ftTab ? u'\t' : u',';
    const auto* text = reinterpret_cast<const char16_t*>(aText.constData());
    const qsizetype length = aText.size();
    char* out = room(length);
    if (quoted ? writePlainAscii<true>(out, text, length, separator) : writePlainAscii<false>(out, text, length, separator)) {
        m_used += length;
        return true;
    }
    // ASCII to be quoted: written in quotes, its quotes doubled, as appendQuoted does.
    if (quoted && std::all_of(text, text + length, [](char16_t c) { return c < 0x80; })) {
        char* to = room(2 * length + 2);
        qsizetype n = 0;
        to[n++] = '"';
        for (qsizetype i = 0; i < length; ++i) {
            if (text[i] == u'"') to[n++] = '"';
            to[n++] = char(text[i]);
        }
        to[n++] = '"';
        m_used += n;
        return true;
    }
    // Beyond ASCII: as the whole record would be written.
    QString value;
    if (quoted) appendQuoted(value, aText);
    const QString& written = quoted ? value : aText;
    // Half a surrogate pair at the edge may be completed by the text beside it.
    if (!written.isEmpty() && (written.front().isLowSurrogate() || written.back().isHighSurrogate())) return false;
    const QByteArray bytes = written.toUtf8();
    memcpy(room(bytes.size()), bytes.constData(), size_t(bytes.size()));
    m_used += bytes.size();
    return true;
}

QString TppTextFileDevice::fieldText(TppDrawText* aText, bool aHook) {
    QString value = aText->Text();
    if (aHook) m_saveText(this, aText->Component(), value);
    return m_fileType == TppFileType::ftFixedLength ? ppPadText(value, aText->SaveLength(), int(aText->Alignment())) : value;
}

QByteArray TppTextFileDevice::pageAsOneText(const std::vector<TppDrawText*>& aFields, const std::vector<QString>& aValues,
                                            bool aLastPage) const {
    const QString separator = m_fileType == TppFileType::ftComma ? QStringLiteral(",")
                              : m_fileType == TppFileType::ftTab ? QStringLiteral("\t")
                                                                 : QString();
    QString out;
    qsizetype recordStart = 0;
    const auto endRecord = [&](bool lastOfFile) {
        if (out.size() > recordStart && !lastOfFile && m_fileType != TppFileType::ftCustom) out += QLatin1String("\r\n");
        recordStart = out.size();
    };
    int band = 0;
    for (size_t i = 0; i < aFields.size(); ++i) {
        const bool firstOfRecord = i == 0 || aFields[i]->BandSaveNo() != band;
        if (i > 0 && firstOfRecord) endRecord(false);
        band = aFields[i]->BandSaveNo();
        if (!firstOfRecord) out += separator;
        if (m_fileType == TppFileType::ftComma || m_fileType == TppFileType::ftTab)
            appendQuoted(out, aValues[i]);
        else
            out += aValues[i];
    }
    endRecord(aLastPage);
    return out.toUtf8();
}

void TppTextFileDevice::writeRecords(TppPage& aPage) {
    // Every saved text, by band output and then save order; texts with the same numbers
    // keep their order on the page (none is dropped).
    std::vector<TppDrawText*> fields;
    for (int i = 0; i < aPage.GetDrawCommandCount(); ++i) {
        TppDrawCommand* command = aPage.GetDrawCommand(i);
        // Most of a page's commands are plain texts: their class is compared before the
        // cast walks the class chain.
        auto* text = command && command->metaObject() == &TppDrawText::staticMetaObject ? static_cast<TppDrawText*>(command)
                                                                                       : qobject_cast<TppDrawText*>(command);
        if (!text || !text->BandSave() || !text->ComponentSave()) continue;
        fields.push_back(text);
    }
    if (fields.empty()) return;
    const auto bySaveNumbers = [](const TppDrawText* a, const TppDrawText* b) {
        return std::pair(a->BandSaveNo(), a->ComponentSaveNo()) < std::pair(b->BandSaveNo(), b->ComponentSaveNo());
    };
    // A band's texts are usually made in save order already.
    if (!std::is_sorted(fields.begin(), fields.end(), bySaveNumbers)) std::stable_sort(fields.begin(), fields.end(), bySaveNumbers);
    // Whether the save-text hook runs is settled once a page: nothing but the hook runs
    // while the records are made, so nobody begins to listen in between. The hook sees
    // each text once, first, so what it writes is quoted and padded like the rest.
    const bool hook = m_saveText && (!m_saveTextHeard || m_saveTextHeard());
    std::vector<QString> values;
    if (hook || m_fileType == TppFileType::ftFixedLength) {
        values.reserve(fields.size());
        for (TppDrawText* text : fields) values.push_back(fieldText(text, hook));
    }
    // The page's records are encoded as UTF-8 field by field into the bytes that go to the
    // file, without the page made as one text first. Without a hook or padding each text is
    // read where it is (no copy a field).
    const qsizetype pageStart = m_used;
    const char separator = m_fileType == TppFileType::ftComma ? ',' : m_fileType == TppFileType::ftTab ? '\t' : '\0';
    qsizetype recordStart = pageStart;
    // A record that came out empty is not written, nor its line break.
    const auto endRecord = [&](bool lastOfFile) {
        if (m_used > recordStart && !lastOfFile && m_fileType != TppFileType::ftCustom) {
            char* out = room(2);
            out[0] = '\r';
            out[1] = '\n';
            m_used += 2;
        }
        recordStart = m_used;
    };
    int band = 0;
    bool whole = true;
    for (size_t i = 0; i < fields.size() && whole; ++i) {
        const bool firstOfRecord = i == 0 || fields[i]->BandSaveNo() != band;
        if (i > 0 && firstOfRecord) endRecord(false);
        band = fields[i]->BandSaveNo();
        if (!firstOfRecord && separator) {
            *room(1) = separator;
            ++m_used;
        }
        whole = appendField(values.empty() ? fields[i]->Text() : values[i]);
    }
    if (whole) {
        endRecord(aPage.LastPage());
    } else {
        // Half a surrogate pair at a text's edge: the page encoded as one text, as the
        // text beside it may complete the pair.
        if (values.empty())
            for (TppDrawText* text : fields) values.push_back(text->Text());
        const QByteArray page = pageAsOneText(fields, values, aPage.LastPage());
        m_used = pageStart;
        memcpy(room(page.size()), page.constData(), size_t(page.size()));
        m_used += page.size();
    }
    if (m_used >= kWriteSize) writePending();
}
