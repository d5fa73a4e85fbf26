/*
 * Helpers for library records and searches: copying fields, listing text fields, checking a
 * template's name and folder, and supplying logic words and date text. They keep no state between
 * them. The template check moves the table's cursor, puts it back and shows its own error message,
 * so callers need only act on the returned letter.
 */
#include "core/library_helpers.h"

#include "core/file_helpers.h"
#include "core/settings_store.h"
#include "core/text_helpers.h"

#include "platform/base/scope_exit.h"
#include "platform/db/table.h"
#include "platform/format/date_time_format.h"
#include "platform/ui/dialog_service.h"

#include <QDateTime>

namespace core {

void CopyRecordFields(const db::Table& source, db::Table& target) {
    // Fields pair by position and stop at the shorter table: with five source and three target
    // fields, the first three are considered.
    for (int i = 0; i < source.FieldCount() && i < target.FieldCount(); ++i) {
        const db::Field* from = source.Fields(i);
        db::Field* to = target.FindField(target.Fields(i)->FieldName());
        if (!to || !to->CanModify()) continue;
        // Null is carried over as null and does not turn into an empty value.
        if (from->IsNull()) to->Clear();
        else to->Assign(*from);
    }
}

void GetTextFieldNames(const db::Table& table, QStringList& list) {
    list.clear();
    for (int i = 0; i < table.FieldCount(); ++i) {
        const db::Field* field = table.Fields(i);
        const db::FieldType type = field->DataType();
        if (type == db::FieldType::ftString || type == db::FieldType::ftMemo || type == db::FieldType::ftFmtMemo)
            list << field->FieldName();
    }
}

QChar CheckTemplateUnique(db::Table& templateLib, const QString& name, const QString& folder, bool skipCurrent) {
    const db::Bookmark position = templateLib.GetBookmark();
    // An empty table has no ID to read; the invalid value then makes skipCurrent skip nothing.
    const QVariant currentId = templateLib.Eof() && templateLib.Bof()
                                   ? QVariant()
                                   : templateLib.FieldByName(QStringLiteral("ID"))->Value();
    const QString wantedName = name.trimmed();
    const QString wantedFolder = NormalizePath(folder, QStringLiteral("U"));
    QChar answer = u'*';
    QString otherName;
    {
        // Restores the cursor only when an exception leaves the block; the normal way out restores
        // it below.
        base::ScopeFail back([&] {
            if (templateLib.BookmarkValid(position)) templateLib.GotoBookmark(position);
        });
        for (templateLib.First(); !templateLib.Eof(); templateLib.Next()) {
            if (skipCurrent && currentId.isValid() && templateLib.FieldByName(QStringLiteral("ID"))->Value() == currentId)
                continue;
            const QString rowName = templateLib.FieldByName(QStringLiteral("Name"))->AsString();
            // The first clashing row decides. An earlier row with the same folder answers P even
            // if a later one has the same name.
            if (rowName.compare(wantedName, Qt::CaseInsensitive) == 0) {
                answer = u'N';
                break;
            }
            if (NormalizePath(templateLib.FieldByName(QStringLiteral("Path"))->AsString(), QStringLiteral("U")) ==
                wantedFolder) {
                answer = u'P';
                otherName = rowName;
                break;
            }
        }
    }
    // The cursor is back on its row before a message box opens.
    if (!position.IsNull() && templateLib.BookmarkValid(position)) templateLib.GotoBookmark(position);
    if (answer == u'N') {
        ui::ShowError(QStringLiteral("There is already a template named \"%1\". Template names must be unique.")
                          .arg(wantedName.toUpper()),
                      10093);
    } else if (answer == u'P') {
        ui::ShowError(QStringLiteral("A template named \"%1\" is already in folder \"%2\". If you want to use that "
                                     "folder, remove the existing template first.")
                          .arg(otherName, folder.toLower()),
                      10094);
    }
    return answer;
}

void GetLogicTokens(QStringList& list) {
    static const char* const kDefaults[] = {"and", "or", "not", "like", "near"};
    // read before every search: kept while the settings table stands as it was
    const QString stored = ReadRegStringKept(QStringLiteral("Preferences"), QStringLiteral("QuickSearch"),
                                         QStringLiteral("SearchOption"), QStringLiteral("DefaultLogicTokens"),
                                         QStringLiteral("and;or;not;like;near"));
    QStringList words;
    SplitText(stored, QChar(u';'), words);
    // Missing words are filled in by position: a stored "und;oder" gives und, oder, not, like,
    // near. Words beyond five are kept.
    for (int i = words.size(); i < 5; ++i) words << QString::fromLatin1(kDefaults[i]);
    // Appended to what the list already holds.
    list << words;
}

QString GetMacroDateText(int type) {
    static const char* const kPatterns[] = {"ddddd", "dddddd", "mmmm", "hh:mm:ss ampm", "hh:mm:ss", "ddddd tt"};
    // Types count from 1, so type 3 takes the third pattern, "mmmm"; a type outside 1 to 6 gives
    // an empty text.
    if (type < 1 || type > 6) return {};
    return format::FormatDateTime(QString::fromLatin1(kPatterns[type - 1]), QDateTime::currentDateTime());
}

}  // namespace core
