/*
 * Holds the definitions of a database's Views and their fields in memory, loads them from the
 * settings table and saves them back together with the matching column changes of the data table.
 * Loading checks the stored counts first, then fills one definition per View and lets hooks build
 * the components. Each definition keeps a copy of its stored rows, so that a save writes just the
 * rows changed here. Saving changes columns first, then writes the rows in one batch, then drops
 * the columns of deleted fields. The accessors share the index checks and fall back to a neutral
 * value for a View or field that is not there.
 */
#include "core/view_control.h"
#include "core/column_change_record.h"
#include "core/customising_gate.h"

#include "core/globals.h"
#include "core/log.h"
#include "core/settings_store.h"
#include "core/tab_order_list.h"
#include "core/text_helpers.h"

#include "fulltext/table/ts_table.h"
#include "fulltext/table/ts_update.h"

#include "platform/base/scope_exit.h"
#include "platform/base/text_cut.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/guards.h"
#include "platform/db/read_snapshot.h"
#include "platform/db/table.h"
#include "platform/ui/dialog_service.h"

#include <QFileInfo>
#include <QVariant>

#include <algorithm>
#include <new>

namespace core {

// Pads to two digits so the keys of the first hundred Views and fields have equal length: 3 gives
// "03" and 12 gives "12". 100 stays "100", so larger numbers still have distinct keys.
QString ViewKeyNumber(int index) { return PadLeft(QString::number(index), 2, u'0'); }
// Field 3 is stored under "Field_03". The number is the place among the fields written, so a
// field's key can change when an earlier field is deleted.
QString FieldKey(int field) { return QStringLiteral("Field_") + ViewKeyNumber(field); }

}  // namespace core

namespace {

using core::ColorCode;
using core::FieldFont;
using core::ViewRect;

const QString kViews = QStringLiteral("Views");
const QString kLayout = QStringLiteral("Layout");
const QString kFields = QStringLiteral("Fields");
/// How long a customisation waits for other programs' opens of the database to pass.
constexpr int kGateWaitMs = 5000;

/// Runs `body`, whose settings writes belong together, as one batch of the settings table:
/// all of them are kept or none. Inside a batch or transaction that runs already the writes
/// simply join it.
template <class F>
void settingsBatch(F&& body) {
    // Can be null or closed; the body then runs without a batch and each write is left to the
    // settings routines.
    db::Table* table = core::SettingsTable();
    // A database transaction takes the file in at its first write: the rows join it.
    const db::Database* database = table ? db::Database::FindDatabase(table->DatabaseName()) : nullptr;
    if (!table || !table->Active() || table->InWriteTransaction() || (database && database->InTransaction())) {
        body();
        return;
    }
    // Commit is reached only when the body returns. An exception passes it by, leaves the batch
    // uncommitted and goes on to the caller, which saveView relies on to take its column changes
    // back.
    db::Batch batch(*table);
    body();
    batch.Commit();
}

// The order top, left, height, width is the stored format. applyRectText takes the four places in
// the same order, so the two must change together or saved positions would come back with their
// sides swapped.
QString rectText(const ViewRect& r) { return core::PositionToText({r.Top, r.Left, r.Height, r.Width}); }

/// Applies a non-empty position text over `r` (EConvertError for a damaged one).
void applyRectText(const QString& text, ViewRect& r) {
    // Starts from the present values because TextToPosition leaves the record alone for an empty
    // text. The result goes back to `r` after the whole conversion, so a damaged text that throws
    // halfway leaves `r` as it was.
    core::PositionRecord p{r.Top, r.Left, r.Height, r.Width};
    core::TextToPosition(text, p);
    r = {p[0], p[1], p[2], p[3]};
}

ViewRect readRect(const QString& key1, const QString& key2, const QString& variable, const QString& defaultText) {
    ViewRect r;
    // The default is applied first, so a row that is stored but empty still leaves a usable
    // rectangle. A damaged stored text is not replaced by the default: its EConvertError passes to
    // the caller.
    applyRectText(defaultText, r);
    const QString text = core::ReadRegString(kViews, key1, key2, variable, defaultText);
    if (!text.isEmpty()) applyRectText(text, r);
    return r;
}

FieldFont readFont(const QString& key1, const QString& key2, const QString& prefix) {
    FieldFont f;
    // The variable name is the prefix joined with a fixed ending: "FieldNormal" gives
    // "FieldNormalFontName" and "Label" gives "LabelFontName". That lets four fonts live in the
    // one settings group of a field.
    f.Name = core::ReadRegString(kViews, key1, key2, prefix + QStringLiteral("FontName"), QStringLiteral("Arial"));
    f.Color = core::ReadRegInt(kViews, key1, key2, prefix + QStringLiteral("FontColor"), core::kClWindowText);
    f.Size = core::ReadRegInt(kViews, key1, key2, prefix + QStringLiteral("FontSize"), 8);
    f.Style = core::TextToFontStyle(core::ReadRegString(kViews, key1, key2, prefix + QStringLiteral("FontStyle"), {}));
    f.Charset = core::ReadRegInt(kViews, key1, key2, prefix + QStringLiteral("Charset"), 0);
    return f;
}

void addFontRows(TViewControl::ViewRows& rows, const QString& prefix, const FieldFont& f) {
    // The five endings must match those in readFont, or a saved font would be read back as its
    // default.
    rows.push_back({prefix + QStringLiteral("FontName"), f.Name});
    rows.push_back({prefix + QStringLiteral("FontColor"), QString::number(f.Color)});
    rows.push_back({prefix + QStringLiteral("FontSize"), QString::number(f.Size)});
    rows.push_back({prefix + QStringLiteral("FontStyle"), core::FontStyleToText(f.Style)});
    rows.push_back({prefix + QStringLiteral("Charset"), QString::number(f.Charset)});
}

/// The Layout rows of a View as they are written.
TViewControl::ViewRows layoutRows(const TViewDef& v) {
    // Everything is turned into text here because writeGroup compares and writes texts. The forms
    // must stay the ones the ReadReg calls of LoadViewLayout understand, and each name must match
    // the one read there.
    auto boolean = [](bool value) { return core::BoolToText(value); };
    auto integer = [](int value) { return QString::number(value); };
    return {
        {QStringLiteral("ViewName"), v.ViewName},
        {QStringLiteral("DataTableName"), v.DataTableName},
        {QStringLiteral("GlyphIndex"), integer(v.GlyphIndex)},
        {QStringLiteral("ShowViewOnStart"), boolean(v.ShowViewOnStart)},
        {QStringLiteral("ViewFormColor"), integer(v.ViewFormColor)},
        {QStringLiteral("NoteFormColor"), integer(v.NoteFormColor)},
        {QStringLiteral("ViewTitleVisible"), boolean(v.ViewTitleVisible)},
        {QStringLiteral("TitleColorFG"), integer(v.TitleColorFG)},
        {QStringLiteral("TitleColorBG"), integer(v.TitleColorBG)},
        {QStringLiteral("ViewCanDock"), boolean(v.ViewCanDock)},
        {QStringLiteral("DockViewOnShow"), boolean(v.DockViewOnShow)},
        {QStringLiteral("ViewIsDocked"), boolean(v.ViewIsDocked)},
        {QStringLiteral("ViewPosition"), rectText(v.ViewPosition)},
        {QStringLiteral("NoteDockHeight"), integer(v.NoteDockHeight)},
        {QStringLiteral("ShowNoteOnStart"), boolean(v.ShowNoteOnStart)},
        {QStringLiteral("NoteIsDocked"), boolean(v.NoteIsDocked)},
        {QStringLiteral("NotePosition"), rectText(v.NotePosition)},
        {QStringLiteral("DockNoteOnStart"), boolean(v.DockNoteOnStart)},
        {QStringLiteral("ViewIsSearchable"), boolean(v.ViewIsSearchable)},
    };
}

/// The rows of one field as they are written.
TViewControl::ViewRows fieldRows(const TViewFieldDef& f) {
    // Counterpart of readField: a new field property needs a row here and a read there under the
    // same name. The number of fields is not part of these rows; writeFieldRows stores it in the
    // Fields group.
    auto boolean = [](bool value) { return core::BoolToText(value); };
    auto integer = [](int value) { return QString::number(value); };
    TViewControl::ViewRows rows = {
        {QStringLiteral("FieldName"), f.FieldName},
        {QStringLiteral("FieldType"), QString(f.FieldType)},
        {QStringLiteral("FieldLength"), integer(f.FieldLength)},
        {QStringLiteral("FieldIsVisible"), boolean(f.FieldIsVisible)},
        {QStringLiteral("FieldPosition"), rectText(f.FieldPosition)},
        {QStringLiteral("CheckboxAlignment"), integer(f.CheckboxAlignment)},
        {QStringLiteral("NormalColor"), integer(f.NormalColor)},
        {QStringLiteral("ChangedColor"), integer(f.ChangedColor)},
        {QStringLiteral("ErrorColor"), integer(f.ErrorColor)},
        {QStringLiteral("LabelPosition"), rectText(f.LabelPosition)},
        {QStringLiteral("LabelCaption"), f.LabelCaption},
        {QStringLiteral("FieldMask"), f.FieldMask},
        {QStringLiteral("FieldMaskLiteral"), boolean(f.FieldMaskLiteral)},
        {QStringLiteral("FieldHint"), f.FieldHint},
        {QStringLiteral("FieldShowHint"), boolean(f.FieldShowHint)},
        {QStringLiteral("FieldLongDateHint"), boolean(f.FieldLongDateHint)},
        {QStringLiteral("FieldDateFormatHint"), boolean(f.FieldDateFormatHint)},
        {QStringLiteral("FieldMaskInHint"), boolean(f.FieldMaskInHint)},
        {QStringLiteral("FieldTabOrder"), integer(f.FieldTabOrder)},
        {QStringLiteral("LabelIsVisible"), boolean(f.LabelIsVisible)},
        {QStringLiteral("LabelColor"), integer(f.LabelColor)},
        {QStringLiteral("LabelRelative"), integer(f.LabelRelative)},
        {QStringLiteral("LabelAlign"), integer(f.LabelAlign)},
        {QStringLiteral("LabelUseBasic"), boolean(f.LabelUseBasic)},
    };
    // The four prefixes are those readField passes to readFont.
    addFontRows(rows, QStringLiteral("FieldNormal"), f.NormalFont);
    addFontRows(rows, QStringLiteral("FieldChanged"), f.ChangedFont);
    addFontRows(rows, QStringLiteral("FieldError"), f.ErrorFont);
    addFontRows(rows, QStringLiteral("Label"), f.LabelFont);
    return rows;
}

void setVisible(QObject* control, bool visible) {
    // Goes through the property system, so any QObject with a "visible" property will do. A null
    // control is skipped, since a field may be defined before its controls are made.
    if (control) control->setProperty("visible", visible);
}

/// Shows or hides a field's controls: the check box of a B field, else the edit and its label.
void showFieldControls(const TViewFieldDef& f, bool visible) {
    // A check box field is handled without its edit and label, which are left untouched.
    if (f.FieldType == u'B') {
        setVisible(f.CheckBoxControl, visible);
    } else {
        setVisible(f.EditControl, visible);
        setVisible(f.LabelControl, visible);
    }
}

/// Sets caption and hint of the window's dock action "A_Dock", when the window has one.
void setDockAction(QObject* window, const QString& caption, const QString& hint) {
    if (!window) return;
    // Searches by object name through all levels of the window's children. An empty hint leaves
    // the present tool tip in place, which the notes window uses.
    if (QObject* action = window->findChild<QObject*>(QStringLiteral("A_Dock"))) {
        action->setProperty("text", caption);
        if (!hint.isEmpty()) action->setProperty("toolTip", hint);
    }
}

}  // namespace

TViewControl& ViewControl() {
    // Made at the first call and then shared by every caller, so changes made through one
    // reference are seen by all.
    static TViewControl control;
    return control;
}

void TViewControl::Clear() {
    // Pointers and references to definitions are invalid after this. The hooks and the icon data
    // are not touched, so loading can follow at once with the same setup.
    ViewDefs.clear();
    CurrentView = -1;
    CustomizingWindow = nullptr;
}

// ---- index checks ----

bool TViewControl::CheckViewIndex(int view) const {
    // A negative index means "no View" and is refused silently, while one past the end is an
    // internal error and is reported. With two Views, -1 fails quietly, 0 and 1 pass, and 2 shows
    // the message.
    if (view < 0) return false;
    if (view < int(ViewDefs.size())) return true;
    ui::Message(QStringLiteral("Internal error: View index out of range.\nPress F1 for help."), ui::MessageKind::Error,
                ui::Button::Ok, 10101);
    return false;
}

bool TViewControl::CheckFieldIndex(int view, int field) const {
    // For a View index past the end, CheckViewIndex has shown its own message already and this one
    // follows it.
    if (!CheckViewIndex(view)) {
        if (view >= 0)
            ui::Message(QStringLiteral("Internal error: Field index out of range.\nPress F1 for help."),
                        ui::MessageKind::Error, ui::Button::Ok, 10142);
        return false;
    }
    // A field index outside the View's fields fails without a message, in contrast to a View index
    // past the end.
    return field >= 0 && field < int(ViewDefs[size_t(view)].FieldDefs.size());
}

// The pointer leads into the ViewDefs vector, so it holds only until a View is added or the list
// is cleared. The same is true of fieldAt and a View's FieldDefs.
const TViewDef* TViewControl::viewAt(int view) const { return CheckViewIndex(view) ? &ViewDefs[size_t(view)] : nullptr; }
TViewDef* TViewControl::viewAt(int view) { return CheckViewIndex(view) ? &ViewDefs[size_t(view)] : nullptr; }
const TViewFieldDef* TViewControl::fieldAt(int view, int field) const {
    return CheckFieldIndex(view, field) ? &ViewDefs[size_t(view)].FieldDefs[size_t(field)] : nullptr;
}
TViewFieldDef* TViewControl::fieldAt(int view, int field) {
    return CheckFieldIndex(view, field) ? &ViewDefs[size_t(view)].FieldDefs[size_t(field)] : nullptr;
}

// ---- loading ----

bool TViewControl::LoadViewDefinitions() {
    // Emptied first so that a text from an earlier load does not remain. A false return with an
    // empty text thus means that FreeAllViews refused, not that the settings are damaged.
    m_loadProblem.clear();
    // Asked before Clear, while the definitions still exist: a refusal leaves the loaded Views as
    // they are.
    if (FreeAllViews && !FreeAllViews()) return false;
    Clear();
    // What the user can do about a damaged count: the wizard sets it from the stored Views.
    const QString repair = QStringLiteral("Check and Repair can set the number again from the Views stored: start "
                                          "Dossara with /REPAIR and choose this database.");
    // Some thousand settings reads in a row: one read transaction for all of them.
    db::ReadSnapshot snapshot;
    core::SettingsReadSession session;  // one damage message for the whole load
    if (db::Table* settings = core::SettingsTable(); settings && settings->Active()) snapshot = db::ReadSnapshot(*settings);
    // A count that fails its check value is not believed: read as its default (no Views), it
    // would open the database with every branch pointing at a View that is not there.
    if (db::Table* settings = core::SettingsTable(); settings && settings->Active() &&
        settings->Locate(QStringLiteral("Section;Key1;Key2;Variable"),
                         {kViews, QStringLiteral("Control"), QStringLiteral("Counts"), QStringLiteral("ViewCount")}) &&
        core::RegCRC32(settings->FieldByName(QStringLiteral("Value"))->AsString()) !=
            settings->FieldByName(QStringLiteral("CRC"))->AsInteger()) {
        // The definitions were cleared above, so this failure leaves no Views loaded.
        qCWarning(lcCore) << "View count fails its check value";
        m_loadProblem = QStringLiteral("The number of Views stored in the settings table does not match its check "
                                       "value: the table is damaged, so the Views of the database are not known. ") +
                        repair;
        return false;
    }
    // Without a stored row the count is 0: the checks and the load loop have nothing to do, and
    // the load succeeds with no Views.
    const int count = core::ReadRegInt(kViews, QStringLiteral("Control"), QStringLiteral("Counts"),
                                       QStringLiteral("ViewCount"), 0);
    // The count is only believed as far as Views are stored (a View stores layout or field
    // rows; each missing value then takes its default): a damaged count (a negative one,
    // or one past the stored Views, up to the largest integer) fails the load once instead
    // of making components, and messages, for Views that are not there.
    if (count < 0) {
        qCWarning(lcCore) << "View count" << count << "is negative";
        m_loadProblem = QStringLiteral("The number of Views stored in the settings table is %1, which cannot be. ")
                            .arg(count) + repair;
        return false;
    }
    for (int i = 0; i < count; ++i) {
        // The first number with neither group ends the check, so `i` is also the number of Views
        // found. With a count of 3 and Views 00 and 01 stored, it fails at i = 2 and reports 3
        // against 2.
        const QString k = core::ViewKeyNumber(i);
        if (core::ReadRegGroup(kViews, k, kLayout).isEmpty() && core::ReadRegGroup(kViews, k, kFields).isEmpty()) {
            qCWarning(lcCore) << "View count" << count << "but no View" << i << "stored";
            Clear();
            m_loadProblem = QStringLiteral("The number of Views stored in the settings table is %1, but only %2 "
                                           "Views are stored. ")
                                .arg(count)
                                .arg(i) +
                            repair;
            return false;
        }
    }
    // Each View's field count likewise: believed only as far as fields are stored, so that
    // a damaged count (up to the largest integer) is refused instead of looped over.
    for (int i = 0; i < count; ++i) {
        const QString k = core::ViewKeyNumber(i);
        const int fields = core::ReadRegInt(kViews, k, kFields, QStringLiteral("Count"), 0);
        // Counts the groups from Field_00 up and stops at the first gap or at the stored count. A
        // count of 5 with three groups gives 3 and fails; a count of 2 with three groups stops at
        // 2 and passes. A negative count does not enter the loop and is caught by the test after
        // it.
        int stored = 0;
        while (stored < fields && !core::ReadRegGroup(kViews, k, core::FieldKey(stored)).isEmpty()) ++stored;
        if (fields < 0 || stored < fields) {
            qCWarning(lcCore) << "View" << i << "field count" << fields << "but" << stored << "fields stored";
            Clear();
            // The View is given as i + 1 because the message counts from one, while the keys count
            // from zero.
            m_loadProblem = QStringLiteral("The number of fields of View %1 stored in the settings table is %2, but "
                                           "%3 fields are stored. Check and Repair can set the number again from the "
                                           "fields stored: start Dossara with /REPAIR and choose this database.")
                                .arg(i + 1)
                                .arg(fields)
                                .arg(stored);
            return false;
        }
    }
    // A separate pass, begun after every count has been checked, so no component is made for a
    // load that is then refused.
    for (int i = 0; i < count; ++i) {
        const int view = AddViewDef();
        if (view < 0) continue;
        // Must come before the hook: it receives just the index and has to find the layout and the
        // fields filled in. Components are optional; without the hook just the definitions are
        // loaded.
        LoadViewLayout(view);
        if (CreateViewComponents) CreateViewComponents(view);
    }
    return true;
}

int TViewControl::AddViewDef() {
    try {
        // Adding can move the whole vector, so a pointer from viewAt must be fetched again
        // afterwards. If memory runs out the list is unchanged and the caller gets -1, which
        // LoadViewDefinitions skips.
        ViewDefs.emplace_back();
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return int(ViewDefs.size()) - 1;
}

void TViewControl::LoadViewLayout(int view) {
    TViewDef* v = viewAt(view);
    if (!v) return;
    const QString k = core::ViewKeyNumber(view);
    // The three helpers fix the View and the Layout group, so each read below names just its
    // variable and the default for a missing row.
    auto str = [&](const char* name, const QString& def) {
        return core::ReadRegString(kViews, k, kLayout, QString::fromLatin1(name), def);
    };
    auto boolean = [&](const char* name, bool def) {
        return core::ReadRegBool(kViews, k, kLayout, QString::fromLatin1(name), def);
    };
    auto integer = [&](const char* name, int def) {
        return core::ReadRegInt(kViews, k, kLayout, QString::fromLatin1(name), def);
    };
    v->ViewName = str("ViewName", {});
    v->DataTableName = str("DataTableName", {});
    v->ViewPosition = readRect(k, kLayout, QStringLiteral("ViewPosition"), QStringLiteral("0,0,300,500"));
    v->GlyphIndex = integer("GlyphIndex", 0);
    v->ShowViewOnStart = boolean("ShowViewOnStart", true);
    v->ViewFormColor = integer("ViewFormColor", core::kClBtnFace);
    v->TitleColorFG = integer("TitleColorFG", core::kClYellow);
    v->TitleColorBG = integer("TitleColorBG", core::kClBtnFace);
    v->ViewCanDock = boolean("ViewCanDock", false);
    v->DockViewOnShow = boolean("DockViewOnShow", true);
    v->ViewTitleVisible = boolean("ViewTitleVisible", true);
    v->ViewIsSearchable = boolean("ViewIsSearchable", true);
    v->ShowNoteOnStart = boolean("ShowNoteOnStart", false);
    v->DockNoteOnStart = boolean("DockNoteOnStart", false);
    v->NotePosition = readRect(k, kLayout, QStringLiteral("NotePosition"), QStringLiteral("0,0,100,100"));
    v->NoteDockHeight = integer("NoteDockHeight", core::kDefaultNoteDockHeight);
    v->NoteFormColor = integer("NoteFormColor", core::kClBtnFace);
    // Keeps the rows as stored, without the defaults filled in above. A variable with no row is
    // therefore missing here, and the next save writes it. This has to stand before LoadFieldDefs,
    // which carries the Layout entry over.
    v->StoredRows.insert(kLayout, core::ReadRegGroupValues(kViews, k, kLayout));
    LoadFieldDefs(view);
}

void TViewControl::LoadFieldDefs(int view) {
    TViewDef* v = viewAt(view);
    if (!v) return;
    // Makes the method repeatable: reading again replaces the fields instead of adding to them.
    v->FieldDefs.clear();
    const QString k = core::ViewKeyNumber(view);
    // Relies on the count having been checked; LoadViewDefinitions refuses a count beyond the
    // stored fields before it gets here.
    const int count = core::ReadRegInt(kViews, k, kFields, QStringLiteral("Count"), 0);
    // What is stored, as the saves compare with it: the field groups read again.
    const QHash<QString, QString> layout = v->StoredRows.value(kLayout);
    // Clearing everything also removes the entries of fields that are no longer stored.
    v->StoredRows.clear();
    v->StoredRows.insert(kLayout, layout);
    v->StoredRows.insert(kFields, core::ReadRegGroupValues(kViews, k, kFields));
    // Counts the fields really added. It would fall behind `i` if one could not be added, so the
    // default tab order keeps no gap.
    int read = 0;
    for (int i = 0; i < count; ++i) {
        const int field = AddFieldDef(view);
        if (field < 0) continue;
        // Taken after AddFieldDef, since adding a field can move the earlier ones in memory.
        TViewFieldDef& f = ViewDefs[size_t(view)].FieldDefs[size_t(field)];
        readField(k, core::FieldKey(i), f, read);
        f.OldDateWarned = true;
        // Tells the next save which group the field came from. While the field keeps its number
        // just changed rows are written; with another number all of them are.
        f.StoredKey = core::FieldKey(i);
        ViewDefs[size_t(view)].StoredRows.insert(f.StoredKey, core::ReadRegGroupValues(kViews, k, f.StoredKey));
        ++read;
    }
}

// The order of the reads matters in places: the field type decides the literal flag and the normal
// colour, and the field position serves as the fallback for the label position.
void TViewControl::readField(const QString& k, const QString& key, TViewFieldDef& f, int fieldsRead) {
    auto str = [&](const char* name, const QString& def) {
        return core::ReadRegString(kViews, k, key, QString::fromLatin1(name), def);
    };
    auto boolean = [&](const char* name, bool def) {
        return core::ReadRegBool(kViews, k, key, QString::fromLatin1(name), def);
    };
    auto integer = [&](const char* name, int def) {
        return core::ReadRegInt(kViews, k, key, QString::fromLatin1(name), def);
    };
    f.FieldName = str("FieldName", {});
    // A missing row gives "A". A row that is stored but empty gives a blank, so the type is one
    // character in either case.
    f.FieldType = core::FirstChar(str("FieldType", QStringLiteral("A")));
    f.FieldLength = short(integer("FieldLength", 20));
    f.FieldIsVisible = boolean("FieldIsVisible", true);
    f.FieldPosition = readRect(k, key, QStringLiteral("FieldPosition"), QStringLiteral("10,10,24,100"));
    f.FieldMask = str("FieldMask", {});
    // Floating point and number fields get false whatever is stored.
    f.FieldMaskLiteral = (f.FieldType == u'F' || f.FieldType == u'N') ? false : boolean("FieldMaskLiteral", false);
    f.FieldMaskInHint = boolean("FieldMaskInHint", false);
    f.FieldHint = str("FieldHint", {});
    f.FieldShowHint = boolean("FieldShowHint", false);
    f.FieldLongDateHint = boolean("FieldLongDateHint", false);
    f.FieldDateFormatHint = boolean("FieldDateFormatHint", false);
    // A check box defaults to the button face colour, the default colour of the View's form, while
    // the other types default to the window colour.
    f.NormalColor = integer("NormalColor", f.FieldType == u'B' ? core::kClBtnFace : core::kClWindow);
    f.ChangedColor = integer("ChangedColor", core::kClYellow);
    f.ErrorColor = integer("ErrorColor", core::kClRed);
    f.NormalFont = readFont(k, key, QStringLiteral("FieldNormal"));
    f.ChangedFont = readFont(k, key, QStringLiteral("FieldChanged"));
    f.ErrorFont = readFont(k, key, QStringLiteral("FieldError"));
    f.CheckboxAlignment = short(integer("CheckboxAlignment", 0));
    // A field without a stored place goes in reading order: the third field read gets 2.
    f.FieldTabOrder = integer("FieldTabOrder", fieldsRead);
    f.LabelIsVisible = boolean("LabelIsVisible", true);
    f.LabelFont = readFont(k, key, QStringLiteral("Label"));
    // Without a stored caption the label shows the group key, such as "Field_03".
    f.LabelCaption = str("LabelCaption", key);
    f.LabelColor = integer("LabelColor", core::kClBtnFace);
    f.LabelRelative = short(integer("LabelRelative", 0));
    f.LabelAlign = short(integer("LabelAlign", 0));
    f.LabelUseBasic = boolean("LabelUseBasic", true);
    // The label first takes the field's rectangle, and a stored text then replaces it. An empty
    // default is used so that a missing row can be told from a stored position.
    f.LabelPosition = f.FieldPosition;
    const QString label = str("LabelPosition", {});
    if (!label.isEmpty()) applyRectText(label, f.LabelPosition);
}

int TViewControl::AddFieldDef(int view) {
    // A View that is not there and a lack of memory both give -1, so callers need one test. On
    // success earlier references to fields of this View may be invalid.
    TViewDef* v = viewAt(view);
    if (!v) return -1;
    try {
        v->FieldDefs.emplace_back();
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return int(v->FieldDefs.size()) - 1;
}

int TViewControl::AddNewField(int view) {
    const int field = AddFieldDef(view);
    if (field < 0) return -1;
    // The flag and visibility are set before the hook, which receives just the two indexes and may
    // look them up. IsNew makes the next save ask for a new column instead of comparing original
    // values, so RememberOriginalField is not needed for this field.
    TViewFieldDef& f = ViewDefs[size_t(view)].FieldDefs[size_t(field)];
    f.FieldIsVisible = true;
    f.IsNew = true;
    if (CreateFieldControls) CreateFieldControls(view, field);
    return field;
}

// ---- saving ----

TViewControl::ColumnOutcome TViewControl::SaveViewDefinition(int view, bool coverIndex) {
    // The questions come first because saveView itself deletes marked fields without asking.
    DeleteMarkedFieldSettings(view);
    return saveView(view, true, coverIndex);
}

// Saves the field rows as well as the layout, and drops the outcome: a caller that needs to know
// about refused columns uses SaveViewDefinition.
void TViewControl::SaveViewLayout(int view) { saveView(view, true); }

// The same save without the Layout group. Marked fields are not confirmed here either.
void TViewControl::SaveFieldDefs(int view) { saveView(view, false); }

// Columns and rows live in different tables, so the order of the steps keeps them in agreement.
// New and changed columns come before the rows that name them, and dropped columns come after the
// rows have let go of them. A refused column is reported in the outcome; a failure to write the
// rows leaves as an exception after the column changes have been undone.
TViewControl::ColumnOutcome TViewControl::saveView(int view, bool layout, bool coverIndex) {
    ColumnOutcome outcome;
    const TViewDef* v = viewAt(view);
    if (!v) return outcome;
    // While the View is being customised its definition holds the pending design, which
    // reaches the settings and the table only when the customisation is saved (the
    // customize mode clears CustomizingWindow first). So a layout save on a resize of the
    // floating window during customize mode writes nothing.
    if (CustomizingWindow && CustomizingWindow == v->ViewWindow) return outcome;
    // Neither rows nor columns change in a database opened read-only.
    if (Globals().DatabaseReadOnly) return outcome;
    // The hooks receive indexes and change these same objects, and the code below reads the
    // results through this reference. The fields must keep their places meanwhile, because
    // `before`, `write` and `columnMade` are matched to them by index.
    std::vector<TViewFieldDef>& fields = ViewDefs[size_t(view)].FieldDefs;
    // Without the restructure hook the save works on the settings alone: no column is changed,
    // recorded or dropped.
    const bool restructure = bool(ApplyFieldRestructure);

    // 0. The record of the column changes, on the disk before the first of them: a program
    //    killed from here until the columns and the settings agree again leaves it for the
    //    next open, which finishes the change (core/column_change_record.h).
    //    The customising gate, held from here until the columns and the settings agree,
    //    keeps other programs' opens from reading the one half without the other.
    std::unique_ptr<core::CustomisingGate> gate;
    std::unique_ptr<core::ColumnChangeRecord> record;
    if (restructure && v->DataTable) {
        std::vector<core::ColumnChange> changes;
        for (const TViewFieldDef& f : fields) {
            if (f.IsNew) {
                // A change holds the old name, type and length followed by the new ones. A new
                // column leaves the old half empty. A field added and deleted before any save has
                // no column, so nothing is recorded for it.
                if (!f.MarkedForDelete) changes.push_back({{}, {}, 0, f.FieldName, f.FieldType, f.FieldLength});
            } else if (f.MarkedForDelete) {
                // The table still knows a renamed column by its old name, so that is the one to
                // record. The empty second half marks a column that goes away.
                changes.push_back({f.IsChanged ? f.OriginalName : f.FieldName, f.FieldType, f.FieldLength, {}, {}, 0});
            } else if (f.IsChanged && (f.FieldName != f.OriginalName || f.FieldType != f.OriginalType ||
                                       f.FieldLength != f.OriginalLength)) {
                // Both halves are filled. Lengthening a String field Name from 20 to 30 gives
                // Name, S, 20 and then Name, S, 30. A field flagged as changed whose values are
                // back at the originals does not get here.
                changes.push_back({f.OriginalName, f.OriginalType, f.OriginalLength, f.FieldName, f.FieldType,
                                   f.FieldLength});
            }
        }
        // A save without column changes takes no gate and writes no record, so it does not wait
        // for other programs.
        if (!changes.empty()) {
            // The gate is taken before the record is begun. It is also declared first, and since
            // locals are destroyed in reverse order, it is held until the record pointer is gone.
            gate = core::CustomisingGate::TakeForCustomising(v->DataTable->Folder(), kGateWaitMs);
            record = core::ColumnChangeRecord::Begin(v->DataTable->Folder(),
                                                     QFileInfo(v->DataTable->FilePath()).fileName(), changes);
        }
    }

    // 1. The new and changed columns. `before` keeps each field as it was, to take back
    //    what was made when the rows cannot follow.
    const std::vector<TViewFieldDef> before = fields;
    // `write` says whether a field's rows are to be stored, `columnMade` whether there is a column
    // change to take back. They differ for an unchanged field, which has rows but no column
    // change.
    std::vector<char> write(fields.size(), 0);
    std::vector<char> columnMade(fields.size(), 0);
    for (size_t i = 0; i < fields.size(); ++i) {
        TViewFieldDef& f = fields[i];
        if (restructure) {
            // The hook is called for every field, marked ones included. A marked field gets no
            // rows in this pass; its column is left to step 3.
            write[i] = ApplyFieldRestructure(view, int(i)) && !f.MarkedForDelete;
            const TViewFieldDef& b = before[i];
            // From here the flags are read from the copy, since those in `f` may have been reset
            // by the hook.
            if (b.IsNew) {
                // For a new field the hook's answer counts as the column being made. If it was
                // refused, the field gets no rows either, so no row names a column that does not
                // exist.
                columnMade[i] = write[i];
                if (!write[i] && !b.MarkedForDelete) outcome.Failed = true;
            } else if (b.IsChanged) {
                // For an existing field the result is read from the field itself after the call.
                // With a length changed from 20 to 30, a field that still says 30 counts as made,
                // and one set back to 20 as not made.
                columnMade[i] = f.FieldName != b.OriginalName || f.FieldType != b.OriginalType ||
                                f.FieldLength != b.OriginalLength;
                // What the user asked for, taken from the copy. It separates a refused change from
                // a field that was flagged but ended with its original values, which is no
                // failure.
                const bool wanted = b.FieldName != b.OriginalName || b.FieldType != b.OriginalType ||
                                    b.FieldLength != b.OriginalLength;
                if (wanted && !columnMade[i] && !b.MarkedForDelete) outcome.Failed = true;
            }
            if (columnMade[i]) outcome.Changed = true;
        } else {
            // With no columns involved the flags have served their purpose. A marked field just
            // loses its rows, and clearing the mark finishes its deletion here.
            f.IsNew = false;
            f.IsChanged = false;
            write[i] = !f.MarkedForDelete;
            f.MarkedForDelete = false;
        }
    }

    // 2. Every row in one batch of the settings table; a failure keeps none of them and
    //    takes the column changes back.
    {
        // Runs when an exception leaves this block. Declared ahead of the batch, so the batch is
        // given up before the columns go back. The marks are cleared too, as the fields and their
        // rows then both remain.
        base::ScopeFail undo([&] {
            for (size_t i = 0; i < fields.size(); ++i) {
                fields[i].MarkedForDelete = false;
                // Just the fields whose column was really changed are undone; the hook gets the
                // state before the save and the present one.
                if (columnMade[i] && UndoFieldRestructure) UndoFieldRestructure(view, before[i], fields[i]);
            }
        });
        // Collects what the batch writes. It goes into StoredRows after the batch has ended,
        // because an earlier update would make the next save skip rows that a failed batch had not
        // kept.
        SavedRows saved;
        settingsBatch([&] {
            if (layout) writeGroup(view, kLayout, layoutRows(ViewDefs[size_t(view)]), false, saved);
            writeFieldRows(view, write, saved);
        });
        keepStored(view, saved);
    }

    // 3. The columns of deleted fields, now that no row names them. A column that stays
    //    keeps its field: the rows are written again with it.
    if (!restructure) return outcome;
    bool kept = false;
    for (size_t i = 0; i < fields.size(); ++i) {
        TViewFieldDef& f = fields[i];
        if (!f.MarkedForDelete) continue;
        f.MarkedForDelete = false;
        // Without the hook the field counts as dropped. If the hook refuses, the data is still in
        // the table, so the field must get its rows back.
        if (DropFieldColumn && !DropFieldColumn(view, int(i))) {
            write[i] = 1;
            kept = true;
        } else {
            outcome.Changed = true;
        }
    }
    if (kept) {
        // Numbers the fields anew. With the middle one of three marked, the first pass stored the
        // third as Field_01; now the kept field takes Field_01 again and the third gets Field_02.
        // This needs the keepStored call above: the comparison for Field_01 must be made against
        // the rows of the third field, which are what is stored there at this moment.
        SavedRows saved;
        settingsBatch([&] { writeFieldRows(view, write, saved); });
        keepStored(view, saved);
    }
    if (kept) outcome.Failed = true;
    // With coverIndex the unfinished record passes to the caller, who has to finish it once its
    // own work is done. Otherwise it ends here, where columns and rows agree. An exception in an
    // earlier step leaves the method without reaching Done.
    if (record && coverIndex)
        outcome.IndexRecord = std::move(record);
    else if (record)
        record->Done();
    return outcome;
}

// Writes one settings group, by default just the rows that differ from what was last read or
// written. With `all` set it writes every row, needed when the stored group belonged to another
// field. The caller must have checked the View index, and has to pass `saved` to keepStored
// afterwards.
void TViewControl::writeGroup(int view, const QString& key2, const ViewRows& rows, bool all, SavedRows& saved) {
    const QString k = core::ViewKeyNumber(view);
    const QHash<QString, QString> stored = ViewDefs[size_t(view)].StoredRows.value(key2);
    for (const auto& [variable, value] : rows) {
        // The value as the row keeps it (cut to the field's size).
        const QString text = base::CutToLength(value, core::kSettingsValueSize);
        if (!all) {
            // A variable missing from the stored rows counts as changed, so values that came from
            // defaults are written at the first save.
            const auto it = stored.constFind(variable);
            if (it != stored.cend() && *it == text) continue;  // not changed here: another program's value stands
        }
        core::WriteRegString(kViews, k, key2, variable, value);
        // Remembers the cut text, since that is what a later read would return.
        saved.Rows.push_back({key2, variable, text});
    }
}

// Stores the chosen fields under consecutive numbers. With `write` as 1, 0, 1 the first field goes
// to Field_00, the third to Field_01, Count becomes 2, and leftover groups from Field_02 on are
// deleted. LoadViewDefinitions needs this unbroken numbering, as it stops counting at the first
// gap.
void TViewControl::writeFieldRows(int view, const std::vector<char>& write, SavedRows& saved) {
    const QString k = core::ViewKeyNumber(view);
    const std::vector<TViewFieldDef>& fields = ViewDefs[size_t(view)].FieldDefs;
    // Read before the new count is written below; afterwards the old number of groups would be
    // lost and the cleanup could miss some.
    const int storedCount = core::ReadRegInt(kViews, k, kFields, QStringLiteral("Count"), 0);
    int written = 0;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (!write[i]) continue;
        // Built from the number written so far, not from `i`, which closes the gaps of skipped
        // fields.
        const QString key = core::FieldKey(written);
        // A field stored under another key (the fields before it renumbered) writes every row.
        writeGroup(view, key, fieldRows(fields[i]), fields[i].StoredKey != key, saved);
        // Remembered apart from the field, as StoredKey may change only once the batch has
        // succeeded.
        saved.FieldKeys.push_back({i, key});
        ++written;
    }
    writeGroup(view, kFields, {{QStringLiteral("Count"), QString::number(written)}}, false, saved);
    // The rows of fields that are gone: the numbers past the last field written, as far as
    // they are stored (a damaged count may be far beyond them).
    for (int i = written; i < int(fields.size()) || i < storedCount; ++i) {
        // Within the number of fields in memory each leftover group is deleted without a look.
        // Past it the first group that is not stored ends the loop, so a huge old count costs one
        // read instead of a long run.
        if (i >= int(fields.size()) && core::ReadRegGroup(kViews, k, core::FieldKey(i)).isEmpty()) break;
        core::DeleteRegGroup(kViews, k, core::FieldKey(i));
        saved.Dropped << core::FieldKey(i);
    }
}

// Brings the memory of stored rows up to date after a successful write. Deleted groups have
// numbers past the last field written, so they cannot overlap with the rows added here.
void TViewControl::keepStored(int view, const SavedRows& saved) {
    TViewDef& v = ViewDefs[size_t(view)];
    for (const QString& key : saved.Dropped) v.StoredRows.remove(key);
    for (const auto& [key2, variable, text] : saved.Rows) v.StoredRows[key2].insert(variable, text);
    // Fields that were not written keep their old key. The index is checked against the present
    // list before use.
    for (const auto& [field, key] : saved.FieldKeys)
        if (field < v.FieldDefs.size()) v.FieldDefs[field].StoredKey = key;
}

void TViewControl::SaveLayoutValue(int view, const QString& variable, const QString& value) {
    // Guards the calls below, which index ViewDefs without a check.
    if (!viewAt(view) || Globals().DatabaseReadOnly) return;
    SavedRows saved;
    // Stores this one value without touching the definition in memory, which is the caller's to
    // set. CustomizingWindow is not looked at: a single named value goes out, not the pending
    // design. Nothing is written when the value equals the stored one.
    writeGroup(view, kLayout, {{variable, value}}, false, saved);
    keepStored(view, saved);
}

void TViewControl::DeleteMarkedFieldSettings(int view) {
    if (!viewAt(view)) return;
    // Only the user's decision is taken here: the field rows are rewritten by SaveFieldDefs
    // once each field's column change has run, so a failed change keeps its field's rows.
    for (int i = 0; i < int(ViewDefs[size_t(view)].FieldDefs.size()); ++i) {
        TViewFieldDef& f = ViewDefs[size_t(view)].FieldDefs[size_t(i)];
        if (f.MarkedForDelete) {
            const QString text = QStringLiteral("The field \"") + f.LabelCaption +
                                 QStringLiteral("\" is about to be deleted. All data in the field will be lost "
                                                "permanently.\n\nAre you sure you want to delete this field?");
            // Anything but Yes, such as closing the box, takes the mark away and the field stays.
            // Each marked field is asked about separately, so some can be kept and others deleted.
            if (ui::Message(text, ui::MessageKind::Confirmation, ui::Button::Yes | ui::Button::No, 10103) !=
                ui::Button::Yes)
                f.MarkedForDelete = false;
        }
    }
}

void TViewControl::RememberOriginalField(int view, int field) {
    TViewFieldDef* f = fieldAt(view, field);
    // The first call wins. If a length goes from 20 to 30 and then to 40, the original stays 20,
    // which is what the column still has. It must therefore be called before the first edit.
    if (!f || f->IsChanged) return;
    f->IsChanged = true;
    f->OriginalName = f->FieldName;
    f->OriginalType = f->FieldType;
    f->OriginalLength = f->FieldLength;
}

QString TViewControl::FieldTypeText(QChar letter) {
    switch (letter.unicode()) {
    case u'B': return QStringLiteral("True/False");
    case u'D': return QStringLiteral("Date");
    case u'F': return QStringLiteral("Floating Point");
    case u'N': return QStringLiteral("Number");
    case u'S': return QStringLiteral("String");
    // Any other letter, the load default "A" among them, has no text.
    default: return {};
    }
}

int TViewControl::GetIconImageIndex(int iconID) const {
    // An icon number outside the map falls back to the first entry of the image list rather than
    // to "no image".
    if (iconID < 0 || iconID >= int(IconMap.size())) return 0;
    return IconMap[size_t(iconID)];
}

// ---- View accessors ----

void TViewControl::SetCurrentViewIndex(int view) {
    // A bad index keeps the present View. Passing -1 does not deselect; Clear is what resets it.
    if (viewAt(view)) CurrentView = view;
}
// Like the other getters below, it goes through viewAt: a negative index gives the fallback
// quietly, one past the end gives it after an error message.
bool TViewControl::IsViewWindowOpen(int view) const {
    const TViewDef* v = viewAt(view);
    return v && v->ViewWindow;
}
bool TViewControl::IsNoteWindowOpen(int view) const {
    const TViewDef* v = viewAt(view);
    return v && v->NoteWindow;
}
QObject* TViewControl::GetViewWindow(int view) const {
    const TViewDef* v = viewAt(view);
    return v ? v->ViewWindow.data() : nullptr;
}
QObject* TViewControl::GetNoteWindow(int view) const {
    const TViewDef* v = viewAt(view);
    return v ? v->NoteWindow.data() : nullptr;
}
bool TViewControl::IsNoteFloating(int view) const {
    const TViewDef* v = viewAt(view);
    // Without a notes window the answer is false even if the notes are not docked.
    return v && v->NoteWindow && !v->NoteIsDocked;
}
TtsTable* TViewControl::GetViewTable(int view) const {
    const TViewDef* v = viewAt(view);
    return v ? v->DataTable.data() : nullptr;
}
bool TViewControl::IsViewTableOpen(int view) const {
    const TViewDef* v = viewAt(view);
    // Needs both a table object and an open one. GetViewTable may return a table that is closed,
    // so this is the test to make before reading from it.
    return v && v->DataTable && v->DataTable->Active();
}
bool TViewControl::IsViewDictTableOpen(int view) const {
    const TViewDef* v = viewAt(view);
    return v && v->DictTable && v->DictTable->Active();
}
QString TViewControl::GetViewTableName(int view) const {
    const TViewDef* v = viewAt(view);
    return v ? v->DataTableName : QString();
}
db::Table* TViewControl::GetViewDictTable(int view) const {
    const TViewDef* v = viewAt(view);
    return v ? v->DictTable.data() : nullptr;
}
bool TViewControl::GetRecordModified(int view) const {
    const TViewDef* v = viewAt(view);
    return v && v->RecordModified;
}
void TViewControl::SetRecordModified(int view, bool value) {
    if (TViewDef* v = viewAt(view)) v->RecordModified = value;
}
bool TViewControl::GetNoteModified(int view) const {
    const TViewDef* v = viewAt(view);
    return v && v->NoteModified;
}
void TViewControl::SetNoteModified(int view, bool value) {
    if (TViewDef* v = viewAt(view)) v->NoteModified = value;
}
QString TViewControl::GetViewName(int view) const {
    const TViewDef* v = viewAt(view);
    // The placeholder is a visible text, so a caller that must tell a missing View from one of
    // that name has to check the index itself.
    return v ? v->ViewName : QStringLiteral("<Unknown>");
}
void TViewControl::SetViewName(int view, const QString& value) {
    if (TViewDef* v = viewAt(view)) v->ViewName = value;
}
int TViewControl::GetViewGlyphIndex(int view) const {
    const TViewDef* v = viewAt(view);
    // -1 separates a missing View from glyph 0.
    return v ? v->GlyphIndex : -1;
}
void TViewControl::SetViewGlyphIndex(int view, int value) {
    if (TViewDef* v = viewAt(view)) v->GlyphIndex = value;
}
int TViewControl::GetViewCurrentNodeID(int view) const {
    const TViewDef* v = viewAt(view);
    return v ? v->CurrentNodeID : -1;
}
void TViewControl::SetViewCurrentNodeID(int view, int value) {
    if (view == -1) return;
    if (TViewDef* v = viewAt(view)) v->CurrentNodeID = value;
}
QImage TViewControl::GetViewLargeIcon(int view) const {
    const TViewDef* v = viewAt(view);
    if (!v || !ViewImagesLarge) return {};
    // Two lookups: the glyph number goes through IconMap to a place in the image list. Glyph 7
    // with a map of five entries becomes 0 and shows the first image. The second check is needed
    // because the map and the list may differ in length, and an empty list gives a null image.
    const int i = GetIconImageIndex(v->GlyphIndex);
    return i >= 0 && i < int(ViewImagesLarge->size()) ? (*ViewImagesLarge)[size_t(i)] : QImage();
}
QImage TViewControl::GetViewSmallIcon(int view) const {
    const TViewDef* v = viewAt(view);
    if (!v || !ViewImagesSmall) return {};
    // Uses the same map as the large icons, so one glyph number must lead to matching places in
    // both lists.
    const int i = GetIconImageIndex(v->GlyphIndex);
    return i >= 0 && i < int(ViewImagesSmall->size()) ? (*ViewImagesSmall)[size_t(i)] : QImage();
}
bool TViewControl::GetViewIsSearchable(int view) const {
    const TViewDef* v = viewAt(view);
    return v && v->ViewIsSearchable;
}
bool TViewControl::SetViewIsSearchable(int view, bool value) {
    TViewDef* v = viewAt(view);
    // The result says whether the View exists, not whether the value changed.
    if (!v) return false;
    v->ViewIsSearchable = value;
    return true;
}
ColorCode TViewControl::GetViewFormColor(int view) const {
    const TViewDef* v = viewAt(view);
    return v ? v->ViewFormColor : core::kClBtnFace;
}
void TViewControl::SetViewFormColor(int view, ColorCode value) {
    if (TViewDef* v = viewAt(view)) v->ViewFormColor = value;
}
bool TViewControl::GetViewIsDocked(int view) const {
    const TViewDef* v = viewAt(view);
    return v && v->ViewIsDocked;
}
void TViewControl::SetViewIsDocked(int view, bool value) {
    TViewDef* v = viewAt(view);
    if (!v) return;
    v->ViewIsDocked = value;
    // The action names what a click would do next, so a docked View offers "Undock". If the window
    // does not exist yet just the flag is set, and the caption has to be set again once it is
    // made.
    if (value)
        setDockAction(v->ViewWindow, QStringLiteral("Undoc&k View"), QStringLiteral("Undock from the main window"));
    else
        setDockAction(v->ViewWindow, QStringLiteral("Doc&k View"), QStringLiteral("Dock to the main window"));
}
bool TViewControl::GetNoteIsDocked(int view) const {
    const TViewDef* v = viewAt(view);
    return v && v->NoteIsDocked;
}
void TViewControl::SetNoteIsDocked(int view, bool value) {
    TViewDef* v = viewAt(view);
    if (!v) return;
    v->NoteIsDocked = value;
    // The empty hint keeps the notes action's tool tip unchanged.
    setDockAction(v->NoteWindow, value ? QStringLiteral("Undoc&k notes") : QStringLiteral("Doc&k notes"), {});
}
bool TViewControl::GetShowViewOnStart(int view) const {
    const TViewDef* v = viewAt(view);
    return v && v->ShowViewOnStart;
}
bool TViewControl::SetShowViewOnStart(int view, bool value) {
    TViewDef* v = viewAt(view);
    if (!v) return false;
    v->ShowViewOnStart = value;
    return true;
}
bool TViewControl::GetShowNoteOnStart(int view) const {
    const TViewDef* v = viewAt(view);
    return v && v->ShowNoteOnStart;
}
bool TViewControl::SetShowNoteOnStart(int view, bool value) {
    TViewDef* v = viewAt(view);
    if (!v) return false;
    v->ShowNoteOnStart = value;
    return true;
}
ViewRect TViewControl::GetViewPosition(int view) const {
    const TViewDef* v = viewAt(view);
    // Top, left, height and width for a View that is not there. A View that exists but has no
    // stored position got 0,0,300,500 while loading.
    return v ? v->ViewPosition : ViewRect{10, 10, 200, 200};
}
void TViewControl::SetViewPosition(int view, const ViewRect& value) {
    if (TViewDef* v = viewAt(view)) v->ViewPosition = value;
}
ViewRect TViewControl::GetNotePosition(int view) const {
    const TViewDef* v = viewAt(view);
    return v ? v->NotePosition : ViewRect{10, 10, 200, 200};
}
void TViewControl::SetNotePosition(int view, const ViewRect& value) {
    if (TViewDef* v = viewAt(view)) v->NotePosition = value;
}
bool TViewControl::GetDockViewOnShow(int view) const {
    const TViewDef* v = viewAt(view);
    return v && v->DockViewOnShow;
}
void TViewControl::SetDockViewOnShow(int view, bool value) {
    if (TViewDef* v = viewAt(view)) v->DockViewOnShow = value;
}
bool TViewControl::GetDockNoteOnStart(int view) const {
    const TViewDef* v = viewAt(view);
    return v && v->DockNoteOnStart;
}
void TViewControl::SetDockNoteOnStart(int view, bool value) {
    if (TViewDef* v = viewAt(view)) v->DockNoteOnStart = value;
}
ColorCode TViewControl::GetNoteFormColor(int view) const {
    const TViewDef* v = viewAt(view);
    return v ? v->NoteFormColor : core::kClWindow;
}
void TViewControl::SetNoteFormColor(int view, ColorCode value) {
    if (TViewDef* v = viewAt(view)) v->NoteFormColor = value;
}
ColorCode TViewControl::GetTitleColorFG(int view) const {
    const TViewDef* v = viewAt(view);
    return v ? v->TitleColorFG : core::kClYellow;
}
void TViewControl::SetTitleColorFG(int view, ColorCode value) {
    if (TViewDef* v = viewAt(view)) v->TitleColorFG = value;
}
ColorCode TViewControl::GetTitleColorBG(int view) const {
    const TViewDef* v = viewAt(view);
    return v ? v->TitleColorBG : core::kClBtnFace;
}
void TViewControl::SetTitleColorBG(int view, ColorCode value) {
    if (TViewDef* v = viewAt(view)) v->TitleColorBG = value;
}
bool TViewControl::GetViewTitleVisible(int view) const {
    const TViewDef* v = viewAt(view);
    return v && v->ViewTitleVisible;
}
bool TViewControl::SetViewTitleVisible(int view, bool value) {
    TViewDef* v = viewAt(view);
    if (!v) return false;
    v->ViewTitleVisible = value;
    return true;
}
int TViewControl::GetNoteDockHeight(int view) const {
    const TViewDef* v = viewAt(view);
    return v ? v->NoteDockHeight : core::kDefaultNoteDockHeight;
}
void TViewControl::SetNoteDockHeight(int view, int value) {
    if (TViewDef* v = viewAt(view)) v->NoteDockHeight = value;
}

// ---- field accessors ----

int TViewControl::GetViewFieldCount(int view) const {
    const TViewDef* v = viewAt(view);
    // -1 for a missing View, 0 for one without fields; a loop from zero up to this count does
    // nothing in both cases.
    return v ? int(v->FieldDefs.size()) : -1;
}
QObject* TViewControl::GetFieldEditControl(int view, int field) const {
    const TViewFieldDef* f = fieldAt(view, field);
    return f ? f->EditControl.data() : nullptr;
}
QString TViewControl::GetFieldName(int view, int field) const {
    const TViewFieldDef* f = fieldAt(view, field);
    return f ? f->FieldName : QStringLiteral("<Unknown>");
}
void TViewControl::SetFieldName(int view, int field, const QString& value) {
    // Changes the definition alone. For a field that has a column, RememberOriginalField must have
    // run before, or saveView would not see the rename. The type and length setters depend on it
    // in the same way.
    if (TViewFieldDef* f = fieldAt(view, field)) f->FieldName = value;
}
QString TViewControl::GetFieldLabelCaption(int view, int field) const {
    const TViewFieldDef* f = fieldAt(view, field);
    return f ? f->LabelCaption : QStringLiteral("<Unknown>");
}
void TViewControl::SetFieldLabelCaption(int view, int field, const QString& value) {
    if (TViewFieldDef* f = fieldAt(view, field)) f->LabelCaption = value;
}
QChar TViewControl::GetFieldType(int view, int field) const {
    const TViewFieldDef* f = fieldAt(view, field);
    return f ? f->FieldType : QChar(u'S');
}
void TViewControl::SetFieldType(int view, int field, QChar value) {
    if (TViewFieldDef* f = fieldAt(view, field)) f->FieldType = value;
}
short TViewControl::GetFieldLength(int view, int field) const {
    const TViewFieldDef* f = fieldAt(view, field);
    return f ? f->FieldLength : short(0);
}
void TViewControl::SetFieldLength(int view, int field, short value) {
    // Takes part in the column comparison of the next save, so a new length means a column change
    // and not just another settings row.
    if (TViewFieldDef* f = fieldAt(view, field)) f->FieldLength = value;
}
QString TViewControl::GetFieldMask(int view, int field) const {
    const TViewFieldDef* f = fieldAt(view, field);
    return f ? f->FieldMask : QString();
}
void TViewControl::SetFieldMask(int view, int field, const QString& value) {
    if (TViewFieldDef* f = fieldAt(view, field)) f->FieldMask = value;
}
bool TViewControl::FieldHasMask(int view, int field) const {
    const TViewFieldDef* f = fieldAt(view, field);
    // A mask made of blanks alone counts as none.
    return f && !f->FieldMask.trimmed().isEmpty();
}
ViewRect TViewControl::GetFieldPosition(int view, int field) const {
    const TViewFieldDef* f = fieldAt(view, field);
    return f ? f->FieldPosition : ViewRect{10, 10, 22, 100};
}
void TViewControl::SetFieldPosition(int view, int field, const ViewRect& value) {
    // The label does not follow: its position is independent once loaded and has its own setter.
    if (TViewFieldDef* f = fieldAt(view, field)) f->FieldPosition = value;
}
void TViewControl::SetLabelPosition(int view, int field, const ViewRect& value) {
    if (TViewFieldDef* f = fieldAt(view, field)) f->LabelPosition = value;
}
ColorCode TViewControl::GetFieldColor(int view, int field, QChar state) const {
    const TViewFieldDef* f = fieldAt(view, field);
    if (!f) return core::kClWindow;
    // "C" picks the changed colour and "E" the error colour; any other state reads as normal.
    if (state == u'C') return f->ChangedColor;
    if (state == u'E') return f->ErrorColor;
    return f->NormalColor;
}
void TViewControl::SetFieldColor(int view, int field, QChar state, ColorCode value) {
    TViewFieldDef* f = fieldAt(view, field);
    if (!f) return;
    // Stricter than the getter: the normal colour is set for "N" alone, and an unknown state
    // changes nothing.
    if (state == u'C') f->ChangedColor = value;
    else if (state == u'E') f->ErrorColor = value;
    else if (state == u'N') f->NormalColor = value;
}
core::FieldFont TViewControl::GetFieldFont(int view, int field, QChar state) const {
    const TViewFieldDef* f = fieldAt(view, field);
    if (!f) return {};
    // The states follow the same rule as the colours. A missing field gives a default-made font.
    if (state == u'C') return f->ChangedFont;
    if (state == u'E') return f->ErrorFont;
    return f->NormalFont;
}
void TViewControl::SetFieldFont(int view, int field, QChar state, const core::FieldFont& font) {
    TViewFieldDef* f = fieldAt(view, field);
    if (!f) return;
    // As with the colours, a state other than C, E or N leaves all three fonts unchanged.
    if (state == u'C') f->ChangedFont = font;
    else if (state == u'E') f->ErrorFont = font;
    else if (state == u'N') f->NormalFont = font;
}
ColorCode TViewControl::GetLabelColor(int view, int field) const {
    const TViewFieldDef* f = fieldAt(view, field);
    return f ? f->LabelColor : core::kClWindow;
}
void TViewControl::SetLabelColor(int view, int field, ColorCode value) {
    if (TViewFieldDef* f = fieldAt(view, field)) f->LabelColor = value;
}
core::FieldFont TViewControl::GetLabelFont(int view, int field) const {
    const TViewFieldDef* f = fieldAt(view, field);
    return f ? f->LabelFont : core::FieldFont{};
}
void TViewControl::SetLabelFont(int view, int field, const core::FieldFont& font) {
    if (TViewFieldDef* f = fieldAt(view, field)) f->LabelFont = font;
}
bool TViewControl::GetFieldIsVisible(int view, int field) const {
    const TViewFieldDef* f = fieldAt(view, field);
    return f ? f->FieldIsVisible : true;
}
void TViewControl::SetFieldIsVisible(int view, int field, bool value) {
    TViewFieldDef* f = fieldAt(view, field);
    if (!f) return;
    // Set first and then shown, so the definition and the controls on the form change together.
    // Controls not made yet are skipped.
    f->FieldIsVisible = value;
    showFieldControls(*f, value);
}
bool TViewControl::GetLabelIsVisible(int view, int field) const {
    const TViewFieldDef* f = fieldAt(view, field);
    return f ? f->LabelIsVisible : true;
}
void TViewControl::SetLabelIsVisible(int view, int field, bool value) {
    // Changes the definition alone; the label on the form is not touched here.
    if (TViewFieldDef* f = fieldAt(view, field)) f->LabelIsVisible = value;
}
short TViewControl::GetCheckboxAlignment(int view, int field) const {
    const TViewFieldDef* f = fieldAt(view, field);
    return f ? f->CheckboxAlignment : short(0);
}
void TViewControl::SetCheckboxAlignment(int view, int field, short value) {
    if (TViewFieldDef* f = fieldAt(view, field)) f->CheckboxAlignment = value;
}
short TViewControl::GetLabelRelative(int view, int field) const {
    const TViewFieldDef* f = fieldAt(view, field);
    return f ? f->LabelRelative : short(0);
}
void TViewControl::SetLabelRelative(int view, int field, short value) {
    if (TViewFieldDef* f = fieldAt(view, field)) f->LabelRelative = value;
}
short TViewControl::GetLabelAlign(int view, int field) const {
    const TViewFieldDef* f = fieldAt(view, field);
    return f ? f->LabelAlign : short(0);
}
void TViewControl::SetLabelAlign(int view, int field, short value) {
    if (TViewFieldDef* f = fieldAt(view, field)) f->LabelAlign = value;
}
bool TViewControl::GetLabelUseBasic(int view, int field) const {
    const TViewFieldDef* f = fieldAt(view, field);
    return f ? f->LabelUseBasic : true;
}
void TViewControl::SetLabelUseBasic(int view, int field, bool value) {
    if (TViewFieldDef* f = fieldAt(view, field)) f->LabelUseBasic = value;
}
bool TViewControl::GetFieldMarkedForDelete(int view, int field) const {
    const TViewFieldDef* f = fieldAt(view, field);
    return f && f->MarkedForDelete;
}
void TViewControl::SetFieldMarkedForDelete(int view, int field, bool value) {
    TViewFieldDef* f = fieldAt(view, field);
    if (!f) return;
    // Marking hides the field's controls but deletes nothing yet. Rows and column go at the next
    // save, and until then taking the mark away brings the controls back.
    f->MarkedForDelete = value;
    showFieldControls(*f, !value);
}
void TViewControl::SetFieldTabOrder(int view, int field, int value) {
    // Values are not checked for duplicates, and the other fields are not renumbered.
    if (TViewFieldDef* f = fieldAt(view, field)) f->FieldTabOrder = value;
}
bool TViewControl::GetFieldMaskLiteral(int view, int field) const {
    const TViewFieldDef* f = fieldAt(view, field);
    // A missing field gives true here, unlike most yes/no getters of this group.
    return f ? f->FieldMaskLiteral : true;
}
void TViewControl::SetFieldMaskLiteral(int view, int field, bool value) {
    if (TViewFieldDef* f = fieldAt(view, field)) f->FieldMaskLiteral = value;
}
bool TViewControl::GetFieldMaskInHint(int view, int field) const {
    const TViewFieldDef* f = fieldAt(view, field);
    return f ? f->FieldMaskInHint : true;
}
void TViewControl::SetFieldMaskInHint(int view, int field, bool value) {
    if (TViewFieldDef* f = fieldAt(view, field)) f->FieldMaskInHint = value;
}
bool TViewControl::GetFieldShowHint(int view, int field) const {
    const TViewFieldDef* f = fieldAt(view, field);
    return f && f->FieldShowHint;
}
void TViewControl::SetFieldShowHint(int view, int field, bool value) {
    if (TViewFieldDef* f = fieldAt(view, field)) f->FieldShowHint = value;
}
QString TViewControl::GetFieldHint(int view, int field) const {
    const TViewFieldDef* f = fieldAt(view, field);
    return f ? f->FieldHint : QStringLiteral("<Unknown>");
}
void TViewControl::SetFieldHint(int view, int field, const QString& value) {
    if (TViewFieldDef* f = fieldAt(view, field)) f->FieldHint = value;
}
bool TViewControl::GetOldDateWarned(int view, int field) const {
    const TViewFieldDef* f = fieldAt(view, field);
    return f && f->OldDateWarned;
}
void TViewControl::SetOldDateWarned(int view, int field, bool value) {
    if (TViewFieldDef* f = fieldAt(view, field)) f->OldDateWarned = value;
}
bool TViewControl::GetFieldLongDateHint(int view, int field) const {
    const TViewFieldDef* f = fieldAt(view, field);
    return f && f->FieldLongDateHint;
}
void TViewControl::SetFieldLongDateHint(int view, int field, bool value) {
    if (TViewFieldDef* f = fieldAt(view, field)) f->FieldLongDateHint = value;
}
bool TViewControl::GetFieldDateFormatHint(int view, int field) const {
    const TViewFieldDef* f = fieldAt(view, field);
    return f && f->FieldDateFormatHint;
}
void TViewControl::SetFieldDateFormatHint(int view, int field, bool value) {
    if (TViewFieldDef* f = fieldAt(view, field)) f->FieldDateFormatHint = value;
}

// ---- list fillers ----

void TViewControl::FillViewListView(std::vector<ListItem>& list) const {
    list.clear();
    // The last member of an item is the View's index, so a choice can be traced back to its
    // definition even if the display is sorted. The image comes from the same map as the icons.
    for (int i = 0; i < int(ViewDefs.size()); ++i)
        list.push_back({ViewDefs[size_t(i)].ViewName, GetIconImageIndex(ViewDefs[size_t(i)].GlyphIndex), i});
}

void TViewControl::FillFieldListView(int view, std::vector<ListItem>& list) const {
    // Emptied before the check, so a bad View index leaves an empty list and not the entries of
    // another View.
    list.clear();
    const TViewDef* v = viewAt(view);
    if (!v) return;
    for (int i = 0; i < int(v->FieldDefs.size()); ++i) list.push_back({v->FieldDefs[size_t(i)].LabelCaption, -1, i});
}

void TViewControl::FillHiddenFieldListView(int view, std::vector<ListItem>& list) const {
    list.clear();
    const TViewDef* v = viewAt(view);
    if (!v) return;
    for (int i = 0; i < int(v->FieldDefs.size()); ++i) {
        const TViewFieldDef& f = v->FieldDefs[size_t(i)];
        // Fields marked for deletion are hidden too, but they are left out because they are about
        // to go. The index stays the place in the View: with fields 1 and 2 hidden, the two items
        // carry 1 and 2, not 0 and 1.
        if (!f.FieldIsVisible && !f.MarkedForDelete) list.push_back({f.LabelCaption, -1, i});
    }
}

void TViewControl::FillTabOrderListView(int view, std::vector<ListItem>& list) const {
    list.clear();
    const TViewDef* v = viewAt(view);
    if (!v) return;
    // Built anew for each call from the present definitions, so tab orders just changed are taken
    // in.
    const TTabOrderList order(*v);
    // The order yields field indexes, which are used both to fetch the caption and as the item's
    // index. Items thus stand in tab order but still point to the right field.
    for (int i : order.Fields()) list.push_back({v->FieldDefs[size_t(i)].LabelCaption, -1, i});
}
