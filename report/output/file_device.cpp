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

// TppFileDevice -----------------------------------------------------------------------------

TppFileDevice::TppFileDevice(TComponent* AOwner) : TppDevice(AOwner) {}

TppFileDevice::~TppFileDevice() {
    CloseStream();
}

void TppFileDevice::SetFileName(const QString& v) {
    if (!Busy()) m_fileName = v;
}

void TppFileDevice::StartJob() {
    TppDevice::StartJob();
    report::DeclareOutputTexts();
    UpdatePageStatus(nullptr);
    auto stream = std::make_unique<QFile>(m_fileName);
    if (m_fileName.isEmpty() || !stream->open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EPrintError(report::MessageText(67, {m_fileName}));
    m_stream = std::move(stream);
}

void TppFileDevice::CloseStream() {
    if (!m_stream) return;
    m_stream->close();
    m_stream.reset();
}

void TppFileDevice::EndJob() {
    TppDevice::EndJob();
    CloseStream();
}

void TppFileDevice::CancelJob() {
    TppDevice::CancelJob();
    CloseStream();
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

QString TppTextFileDevice::quoted(const QString& aText) const {
    // One pass over the text, one test a character (all four lie below 64): this runs for
    // every field written.
    const char16_t separator = m_fileType == TppFileType::ftTab ? u'\t' : u',';
    const quint64 special = (quint64(1) << separator) | (quint64(1) << u'"') | (quint64(1) << u'\n') | (quint64(1) << u'\r');
    const bool plain = std::none_of(aText.cbegin(), aText.cend(), [special](QChar c) {
        const char16_t u = c.unicode();
        return u < 64 && ((special >> u) & 1) != 0;
    });
    if (plain) return aText;
    QString inner = aText;
    inner.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

void TppTextFileDevice::writeRecords(TppPage& aPage) {
    // Every saved text, by band output and then save order; texts with the same numbers
    // keep their order on the page (none is dropped).
    std::vector<TppDrawText*> fields;
    for (int i = 0; i < aPage.GetDrawCommandCount(); ++i) {
        auto* text = qobject_cast<TppDrawText*>(aPage.GetDrawCommand(i));
        if (!text || !text->BandSave() || !text->ComponentSave()) continue;
        fields.push_back(text);
    }
    if (fields.empty()) return;
    std::stable_sort(fields.begin(), fields.end(), [](const TppDrawText* a, const TppDrawText* b) {
        return std::pair(a->BandSaveNo(), a->ComponentSaveNo()) < std::pair(b->BandSaveNo(), b->ComponentSaveNo());
    });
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
    int band = 0;
    bool first = true;
    for (TppDrawText* text : fields) {
        const bool firstOfRecord = first || text->BandSaveNo() != band;
        if (!first && firstOfRecord) endRecord(false);
        band = text->BandSaveNo();
        first = false;
        // The hook sees the text first, so what it writes is quoted and padded like the rest.
        QString value = text->Text();
        if (m_saveText) m_saveText(this, text->Component(), value);
        if (m_fileType == TppFileType::ftFixedLength)
            value = ppPadText(value, text->SaveLength(), int(text->Alignment()));
        else if (m_fileType == TppFileType::ftComma || m_fileType == TppFileType::ftTab)
            value = quoted(value);
        if (!firstOfRecord) out += separator;
        out += value;
    }
    endRecord(aPage.LastPage());
    if (!out.isEmpty()) OutputStream()->write(out.toUtf8());
}
