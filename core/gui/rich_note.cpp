/*
 * Moves notes between the stored text and a QTextEdit, and lets the note editor paste RTF. Loading
 * tells RTF from plain text by the content itself, while saving writes RTF, so a plain note
 * changes form when it is stored again. A paste goes through a temporary document: the RTF is read
 * into it, its pictures are made known to the editor's document, and then its content is inserted
 * at the cursor.
 */
#include "core/gui/rich_note.h"

#include "platform/richtext/picture.h"
#include "platform/richtext/rtf_reader.h"
#include "platform/richtext/rtf_writer.h"

#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QUrl>

#include <memory>

#include <utility>
#include <vector>

namespace core {

// Any stored text that does not look like RTF, the empty text included, is shown as it stands.
void LoadNoteText(QTextEdit* editor, const QString& stored) {
    const QByteArray bytes = stored.toUtf8();
    if (richtext::LooksLikeRtf(bytes)) {
        QTextDocument* doc = editor->document();
        richtext::ReadRtf(bytes, *doc);
    } else {
        editor->setPlainText(stored);
    }
    // Filling the editor can mark the document as changed, so the flag is cleared last; otherwise
    // a note that was merely opened would look edited.
    editor->document()->setModified(false);
}

// An empty editor gives an empty text rather than an RTF frame without content, so a test for an
// empty note still works on the stored value.
QString NoteTextToStore(const QTextEdit* editor) {
    if (editor->document()->isEmpty()) return {};
    return QString::fromLatin1(richtext::WriteRtf(*editor->document()));
}

const QStringList& RichNoteEdit::RtfMimeTypes() {
    static const QStringList types{QStringLiteral("text/rtf"), QStringLiteral("application/rtf")};
    return types;
}

namespace {

// Takes the first type present, so text/rtf wins over application/rtf. A null source and one
// without RTF both give an empty array, which the callers read as "no RTF".
QByteArray rtfOf(const QMimeData* source) {
    if (!source) return {};
    for (const QString& type : RichNoteEdit::RtfMimeTypes())
        if (source->hasFormat(type)) return source->data(type);
    return {};
}

/// Gives the pictures of `pasted` image resources of `target`, named as the target's own, so
/// that a fragment of `pasted` shows them there.
void movePictures(QTextDocument& pasted, QTextDocument& target) {
    // The pictures are collected before any is changed, because setting a format while walking the
    // blocks could alter the fragments under the iterator.
    std::vector<std::pair<QTextFragment, QTextImageFormat>> pictures;
    for (QTextBlock b = pasted.begin(); b.isValid(); b = b.next())
        for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                pictures.emplace_back(it.fragment(), it.fragment().charFormat().toImageFormat());
    for (auto& [fragment, format] : pictures) {
        QTextImageFormat shown = format;
        const QByteArray data = format.property(richtext::kPictureDataProperty).toByteArray();
        const int kind = format.intProperty(richtext::kPictureKindProperty);
        // A picture that carries its source data is registered anew in the target and takes the
        // name given there. One without data keeps its name, and its image resource is copied
        // under it.
        if (!data.isEmpty() && kind > 0) {
            shown.setName(richtext::AddPicture(target, richtext::PictureKind(kind), data,
                                               QSizeF(format.width(), format.height()),
                                               format.property(richtext::kPictureSourceSizeProperty).toSize(),
                                               format.intProperty(richtext::kPictureMapModeProperty))
                              .name());
        } else {
            const QVariant image = pasted.resource(QTextDocument::ImageResource, QUrl(format.name()));
            if (image.isValid()) target.addResource(QTextDocument::ImageResource, QUrl(format.name()), image);
        }
        // The new format is set in the pasted document, so the fragment taken from it later
        // already has the right names.
        QTextCursor c(&pasted);
        c.setPosition(fragment.position());
        c.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
        c.setCharFormat(shown);
    }
}

}  // namespace

bool RichNoteEdit::canInsertFromMimeData(const QMimeData* source) const {
    return !rtfOf(source).isEmpty() || QTextEdit::canInsertFromMimeData(source);
}

// A read-only editor and a source without RTF are left to QTextEdit, which deals with HTML and
// plain text.
void RichNoteEdit::insertFromMimeData(const QMimeData* source) {
    const QByteArray rtf = rtfOf(source);
    if (isReadOnly() || rtf.isEmpty()) {
        QTextEdit::insertFromMimeData(source);
        return;
    }
    std::unique_ptr<QTextDocument> pasted = richtext::DocumentFromRtf(rtf);
    movePictures(*pasted, *document());
    if (pasted->isEmpty()) return;
    // Made after movePictures, since the fragment copies the formats as they are at this moment.
    // It replaces the current selection.
    textCursor().insertFragment(QTextDocumentFragment(pasted.get()));
    ensureCursorVisible();
}

}  // namespace core
