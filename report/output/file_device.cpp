#include "report/output/file_device.h"

#include "report/model/errors.h"
#include "report/model/text_layout.h"
#include "report/output/dialog_registry.h"
#include "report/output/output_texts.h"
#include "report/output/publisher.h"
#include "report/page/page.h"
#include "report/page/resource_manager.h"

#include <QCoreApplication>

#include <algorithm>
#include <map>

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
}

void TppFileDevice::CloseStream() {
    if (!m_stream) return;
    const std::unique_ptr<QSaveFile> stream = std::move(m_stream);
    if (!stream->commit()) throw EPrintError(report::MessageText(67, {m_fileName}));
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

void TppTextFileDevice::ReceivePage(TppPage& aPage) {
    TppFileDevice::ReceivePage(aPage);
    if (!PageIsRequested() || !OutputStream()) return;
    UpdatePageStatus(&aPage);
    if (!SkipPage()) writeRecords(aPage);
}

namespace {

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
    const QString separator = m_fileType == TppFileType::ftComma ? QStringLiteral(",")
                              : m_fileType == TppFileType::ftTab ? QStringLiteral("\t")
                                                                 : QString();
    // The page's records are made in one text and go out in one write.
    QString out;
    out.reserve(qsizetype(fields.size()) * 48);
    qsizetype recordStart = 0;
    // A record that came out empty is not written, nor its line break.
    const auto endRecord = [&](bool lastOfFile) {
        if (out.size() > recordStart && !lastOfFile && m_fileType != TppFileType::ftCustom) out += QLatin1String("\r\n");
        recordStart = out.size();
    };
    // Whether the save-text hook runs is settled once a page: nothing but the hook runs
    // while the records are made, so nobody begins to listen in between.
    const bool hook = m_saveText && (!m_saveTextHeard || m_saveTextHeard());
    int band = 0;
    bool first = true;
    for (TppDrawText* text : fields) {
        const bool firstOfRecord = first || text->BandSaveNo() != band;
        if (!first && firstOfRecord) endRecord(false);
        band = text->BandSaveNo();
        first = false;
        if (!firstOfRecord) out += separator;
        // The hook sees the text first, so what it writes is quoted and padded like the rest.
        // Without a hook, or when nobody would hear it, the text is read where it is (no
        // copy a field).
        QString hooked;
        if (hook) {
            hooked = text->Text();
            m_saveText(this, text->Component(), hooked);
        }
        const QString& value = hook ? hooked : text->Text();
        if (m_fileType == TppFileType::ftFixedLength)
            out += ppPadText(value, text->SaveLength(), int(text->Alignment()));
        else if (m_fileType == TppFileType::ftComma || m_fileType == TppFileType::ftTab)
            appendQuoted(out, value);
        else
            out += value;
    }
    endRecord(aPage.LastPage());
    if (!out.isEmpty()) OutputStream()->write(out.toUtf8());
}
