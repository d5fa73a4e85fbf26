#pragma once

#include "core/view_def.h"

#include <QColor>
#include <QString>
#include <QTextEdit>

class QWidget;

namespace core {

// The stored form of a View record's note (the "Note" column): rich text (RTF) as the
// rich-text layer writes it. A note stored as plain text (older records, imports) is read
// as plain text and saved as RTF on its first save.

/// Replaces the editor's content with the stored note; the document is left unmodified.
void LoadNoteText(QTextEdit* editor, const QString& stored);
/// The editor's note in its stored form: RTF, or the empty text for an empty editor.
QString NoteTextToStore(const QTextEdit* editor);

/// The note editor of the View's note window and the tree-notes window. Pasting takes the
/// clipboard's rich text (RTF, as a word processor puts it there) with its pictures and
/// tables, read as the report's rich text reads it; HTML where the clipboard has no RTF;
/// else plain text.
class RichNoteEdit : public QTextEdit {
    Q_OBJECT
public:
    using QTextEdit::QTextEdit;

    /// The clipboard formats that carry RTF.
    static const QStringList& RtfMimeTypes();

protected:
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
};

}  // namespace core
