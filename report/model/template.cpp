/*
 * Loads and saves a component as a template, a streamed object in binary or text form, held in a
 * file, a database field or a byte array. The load entry points clear the error flags, copy the
 * settings with PreserveSettings and pass the bytes to loadStream, which finds the stream's start,
 * turns text into binary, reads the object, puts the settings back and reports the end. Saving
 * runs the other way: SaveToBytes makes the bytes, handlers may change them, and they go to the
 * file or the record between BeforeSave and AfterSave. RelativeTemplate reads into a fresh object
 * first and moves its contents into the owner only when the whole read has succeeded. The prompts
 * for errors and record names are process-wide and replaceable.
 */
#include "report/model/template.h"

#include "report/model/band.h"
#include "report/model/communicator.h"
#include "report/model/component.h"
#include "report/model/custom_report.h"
#include "report/model/group.h"
#include "report/model/errors.h"
#include "report/model/module.h"
#include "report/model/text_layout.h"

#include "report/page/report_texts.h"
#include "report/page/resource_manager.h"

#include "platform/base/scope_exit.h"
#include "platform/stream/class_registry.h"
#include "platform/stream/object_stream.h"
#include "platform/stream/property_table.h"
#include "platform/stream/stream_error.h"
#include "platform/stream/text_form.h"
#include "platform/stream/value_writer.h"
#include "platform/ui/dialog_service.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

namespace report {

namespace {

// The initializer of the function-local static runs once, so the texts are registered at the first
// error question and later calls cost nothing. LoadErrorQuestion calls this before it looks up
// text 50.
void declareTemplateTexts() {
    static const bool declared = [] {
        DeclareTexts({
            {50, "Ignore the error and continue?"},
            {418, "Error Reading Template"},
        });
        return true;
    }();
    Q_UNUSED(declared);
}

// An answer other than Ignore or All, such as closing the box, counts as Cancel, so the load is
// not carried on by accident.
TemplateErrorAnswer askThroughDialogService(const QString& aText) {
    ui::MessageRequest request;
    request.text = aText;
    request.caption = ppGetMessageText(418);
    request.kind = ui::MessageKind::Error;
    request.buttons = ui::Button::Ignore | ui::Button::Cancel | ui::Button::All;
    request.defaultButton = ui::Button::Ignore;
    switch (ui::Dialogs().Message(request)) {
    case ui::Button::Ignore: return TemplateErrorAnswer::Ignore;
    case ui::Button::All: return TemplateErrorAnswer::IgnoreAll;
    default: return TemplateErrorAnswer::Cancel;
    }
}

// An empty prompt means that LoadErrorQuestion asks through the dialog service. The object is made
// at first use, so it can be reached whatever the order of static initialization.
TemplateErrorPrompt& installedPrompt() {
    static TemplateErrorPrompt prompt;
    return prompt;
}

// There is no fallback here: while it is empty, askForRow answers false, as if the user had
// cancelled.
TemplateNamePrompt& installedNamePrompt() {
    static TemplateNamePrompt prompt;
    return prompt;
}

// Set only while askForRow runs its prompt, null otherwise. It lets the prompt find the template
// through TemplateAskingForName, since the prompt's arguments carry only the mode, pipeline, field
// and name.
TppTemplate*& askingTemplate() {
    static TppTemplate* asking = nullptr;
    return asking;
}

/// A filter kept as "description|pattern|..." pairs (patterns separated by ";") in the file
/// dialog's form: "description (patterns)" joined by ";;".
QString dialogFilter(const QString& aFilter) {
    // A filter without "|" is passed on as it stands. Otherwise "Reports|*.a;*.b|All|*.*" becomes
    // "Reports (*.a *.b);;All (*.*)". A description that already holds "(" is kept unchanged, so
    // its patterns are not shown twice, and a last part without a partner is dropped.
    if (!aFilter.contains(QLatin1Char('|'))) return aFilter;
    const QStringList parts = aFilter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString patterns = parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts).join(QLatin1Char(' '));
        const QString& description = parts.at(i);
        filters << (description.contains(QLatin1Char('(')) ? description : description + QStringLiteral(" (") + patterns + u')');
    }
    return filters.join(QStringLiteral(";;"));
}

}  // namespace

// Returns the prompt that was installed, so a caller can put it back afterwards; an empty one
// takes the prompt away.
TemplateNamePrompt SetTemplateNamePrompt(TemplateNamePrompt aPrompt) {
    TemplateNamePrompt old = std::move(installedNamePrompt());
    installedNamePrompt() = std::move(aPrompt);
    return old;
}

TppTemplate* TemplateAskingForName() { return askingTemplate(); }

TemplateErrorAnswer AskTemplateErrorInMessageBox(const QString& aText) { return askThroughDialogService(aText); }

TemplateErrorPrompt SetTemplateErrorPrompt(TemplateErrorPrompt aPrompt) {
    TemplateErrorPrompt old = std::move(installedPrompt());
    installedPrompt() = std::move(aPrompt);
    return old;
}

}  // namespace report

// ---- database settings ----

void TppTemplateDBSettings::SetDataPipeline(TppDataPipeline* aValue) {
    // The handler hears of the new pipeline before it is stored, so m_dataPipeline still holds the
    // old one during the call. SetName works the other way round: it stores first and then
    // notifies.
    if (OnDataPipelineChange) OnDataPipelineChange(aValue);
    m_dataPipeline = aValue;
}

void TppTemplateDBSettings::SetName(const QString& aValue) {
    m_name = aValue;
    if (OnNameChanged) OnNameChanged();
}

void TppTemplateDBSettings::Assign(TPersistent* Source) {
    auto* s = qobject_cast<TppTemplateDBSettings*>(Source);
    if (!s) {
        TPersistent::Assign(Source);
        return;
    }
    // Going through the setters makes OnDataPipelineChange and OnNameChanged fire for an
    // assignment too, even when the values are equal.
    SetDataPipeline(s->DataPipeline());
    SetName(s->Name());
    SetNameField(s->NameField());
    SetTemplateField(s->TemplateField());
}

const stream::PropertyList& TppTemplateDBSettings::StreamProperties() const {
    using T = TppTemplateDBSettings;
    static const auto table = stream::PropertyTable<T>()
        .Reference("DataPipeline", &T::DataPipeline, [](T& t, TppDataPipeline* p) { t.SetDataPipeline(p); })
        .String("Name", &T::Name, [](T& t, const QString& v) { t.SetName(v); })
        .String("NameField", &T::NameField, &T::SetNameField)
        .String("TemplateField", &T::TemplateField, &T::SetTemplateField);
    return table;
}

// ---- custom template ----

TppCustomTemplate::TppCustomTemplate(TComponent* aOwner)
    : m_owner(aOwner), m_databaseSettings(std::make_unique<TppTemplateDBSettings>()) {
    // Both callbacks capture this; the settings object belongs to the template, so it does not
    // outlive what they point to. A change of the record name and a change of the file name
    // (SetFileName) thus both end in NameChanged.
    m_databaseSettings->OnNameChanged = [this] { NameChanged(); };
    m_databaseSettings->OnDataPipelineChange = [this](TppDataPipeline* p) { DataPipelineChanged(p); };
}

void TppCustomTemplate::SetDatabaseSettings(TppTemplateDBSettings* aValue) {
    // The values are copied and the passed object stays the caller's. Null and the template's own
    // settings object are ignored.
    if (aValue && aValue != m_databaseSettings.get()) m_databaseSettings->Assign(aValue);
}

void TppCustomTemplate::SetFileName(const QString& aValue) {
    m_fileName = aValue;
    NameChanged();
}

// The description is whichever name SaveTo makes current: the file name for stFile, else the
// record name. SetDescription writes to the same one, so SaveTo has to be set before it.
QString TppCustomTemplate::GetDescription() const {
    return m_saveTo == TppSaveToType::stFile ? m_fileName : m_databaseSettings->Name();
}

void TppCustomTemplate::SetDescription(const QString& aValue) {
    if (m_saveTo == TppSaveToType::stFile) SetFileName(aValue);
    else m_databaseSettings->SetName(aValue);
}

bool TppCustomTemplate::IsDatabaseSettingsValid() const {
    return m_databaseSettings->DataPipeline() && !m_databaseSettings->TemplateField().isEmpty() &&
           !m_databaseSettings->NameField().isEmpty();
}

void TppCustomTemplate::Assign(TPersistent* Source) {
    auto* s = qobject_cast<TppCustomTemplate*>(Source);
    if (!s) {
        TPersistent::Assign(Source);
        return;
    }
    // The two names go through their setters, so NameChanged runs for each of them; the plain
    // values are copied directly.
    SetDatabaseSettings(s->DatabaseSettings());
    SetFileName(s->FileName());
    m_offset = s->m_offset;
    m_saveTo = s->m_saveTo;
    m_format = s->m_format;
}

const stream::PropertyList& TppCustomTemplate::StreamProperties() const {
    using T = TppCustomTemplate;
    static const auto table = stream::PropertyTable<T>()
        .Object("DatabaseSettings", [](const T& t) -> const TppTemplateDBSettings& { return *t.DatabaseSettings(); })
        .String("FileName", &T::FileName, [](T& t, const QString& v) { t.SetFileName(v); })
        .Enum("Format", &T::Format, &T::SetFormat, EnumTypeOf(TppFormatType{}).values, TppFormatType::ftBinary)
        .Integer("Offset", &T::Offset, &T::SetOffset, 0)
        .Enum("SaveTo", &T::SaveTo, &T::SetSaveTo, EnumTypeOf(TppSaveToType{}).values, TppSaveToType::stFile);
    return table;
}

// ---- template ----

TppTemplate::TppTemplate(TComponent* aOwner) : TppCustomTemplate(aOwner) { report::DeclareFoundationTexts(); }

TppTemplate::~TppTemplate() = default;

// The object whose children resolve names while reading: the one set explicitly, else the parent
// of the template's owner. It may be null, and the callers check for that.
QObject* TppTemplate::Root() const {
    if (m_root) return m_root;
    return Owner() ? Owner()->parent() : nullptr;
}

// A missing file is not read-only, so a template can be saved under a new name.
bool TppTemplate::IsReadOnly() const {
    if (FileName().isEmpty()) return false;
    const QFileInfo info(FileName());
    return info.exists() && !info.isWritable();
}

// Incomplete settings answer false, but a template field that is neither BLOB nor memo throws, so
// callers have to expect both. The base check comes first because it guarantees the pipeline used
// on the next line.
bool TppTemplate::IsDatabaseSettingsValid() const {
    if (!TppCustomTemplate::IsDatabaseSettingsValid()) return false;
    const TppDataType type = DatabaseSettings()->DataPipeline()->GetFieldDataType(DatabaseSettings()->TemplateField());
    if (type != TppDataType::dtBLOB && type != TppDataType::dtMemo) throw ETemplateSaveError(ppGetMessageText(53));
    return true;
}

// When a handler is set, the handlers alone decide and the pipeline is not searched. With both
// set, both are called and the explorer's answer is the one returned.
bool TppTemplate::LocateRecord() {
    if (Events.OnLocateRecord || ExplorerEvents.OnLocateRecord) {
        bool found = false;
        if (Events.OnLocateRecord) found = Events.OnLocateRecord(this, DatabaseSettings()->Name());
        if (ExplorerEvents.OnLocateRecord) found = ExplorerEvents.OnLocateRecord(this, DatabaseSettings()->Name());
        return found;
    }
    TppDataPipeline* p = DatabaseSettings()->DataPipeline();
    if (!p) return false;
    return p->Locate(DatabaseSettings()->NameField(), DatabaseSettings()->Name(), 1);
}

void TppTemplate::DoLoadStream(QByteArray& aStream) {
    if (Events.OnLoadStream) Events.OnLoadStream(this, aStream);
}

void TppTemplate::DoSaveStream(QByteArray& aStream) {
    if (Events.OnSaveStream) Events.OnSaveStream(this, aStream);
    if (ExplorerEvents.OnSaveStream) ExplorerEvents.OnSaveStream(this, aStream);
}

void TppTemplate::fireLoadEnd() {
    if (Events.OnLoadEnd) Events.OnLoadEnd(Owner());
    if (ExplorerEvents.OnLoadEnd) ExplorerEvents.OnLoadEnd(Owner());
}

// Copies the settings into a plain TppCustomTemplate without an owner, for RestoreSettings to put
// back. A false answer makes the load functions return without reading, and without firing the
// load end.
bool TppTemplate::PreserveSettings() {
    m_preserved = std::make_unique<TppCustomTemplate>(nullptr);
    m_preserved->Assign(this);
    return true;
}

void TppTemplate::RestoreSettings(bool aSuccess) {
    Q_UNUSED(aSuccess);
    if (!m_preserved) return;
    // The settings as they were, with the form and offset the load found.
    const TppFormatType format = Format();
    const int offset = Offset();
    Assign(m_preserved.get());
    SetFormat(format);
    SetOffset(offset);
    m_preserved.reset();
}

void TppTemplate::ReaderSetName(stream::Component& aComponent, QString& aName) {
    Q_UNUSED(aComponent);
    m_readerName = aName;
}

bool TppTemplate::ReaderError(const stream::StreamError& aError) { return LoadErrorQuestion(aError.Message()); }

// True tells the reader to carry on after the error. "Ignore all" is remembered in m_ignoreAll and
// silences the questions for the rest of this load; the load entry points clear it. Cancel also
// sets m_loadCancelled, which tells a load the user stopped from one that failed by itself.
bool TppTemplate::LoadErrorQuestion(const QString& aText) {
    if (m_ignoreAll) return true;
    report::declareTemplateTexts();
    const QString text = aText + QStringLiteral("\r\n") + ppGetMessageText(50);
    const report::TemplateErrorPrompt& prompt = report::installedPrompt();
    const report::TemplateErrorAnswer answer = prompt ? prompt(text) : report::askThroughDialogService(text);
    switch (answer) {
    case report::TemplateErrorAnswer::IgnoreAll:
        m_ignoreAll = true;
        return true;
    case report::TemplateErrorAnswer::Ignore:
        return true;
    case report::TemplateErrorAnswer::Cancel:
        m_loadCancelled = true;
        break;
    }
    return false;
}

void TppTemplate::setReaderHooks(stream::ReadOptions& aOptions) {
    // The hooks capture this, so the options must not be used after the template is gone.
    // ReadStream keeps them in a local variable for that reason.
    aOptions.onError = [this](const stream::StreamError& e) { return ReaderError(e); };
    aOptions.onSetName = [this](stream::Component& c, QString& name) { ReaderSetName(c, name); };
    aOptions.onComponentRead = [this](stream::Component& c) { ReadComponent(c); };
    QPointer<QObject> root = Root();
    // The root's components by name, made at the first reference the stream does not
    // resolve itself (the root does not change while a stream is read).
    auto byName = std::make_shared<QHash<QString, stream::Component*>>();
    // The flag made is kept apart from the map so that a root without components is not walked
    // again for each reference. Names are compared in lower case, and the QPointer makes the
    // look-up answer null if the root has been destroyed.
    aOptions.findComponent = [root, byName, made = false](const QString& name) mutable -> stream::Component* {
        if (!root) return nullptr;
        if (!made) {
            made = true;
            for (QObject* c : root->children())
                if (auto* component = dynamic_cast<stream::Component*>(c))
                    if (const QString key = c->objectName().toLower(); !byName->contains(key))
                        byName->insert(key, component);  // the first of a name wins
        }
        report::CountNameComparisons(1);
        return byName->value(name.toLower(), nullptr);
    };
}

void TppTemplate::ReadStream(const QByteArray& aBinary) {
    stream::ReadOptions options;
    setReaderHooks(options);
    std::unique_ptr<stream::Component> read = stream::ReadComponent(stream::ReadObjectBinary(aBinary), options);
    // Without a root, or when the object read is not a QObject, the unique_ptr still owns it and
    // destroys it on return.
    if (auto* object = dynamic_cast<QObject*>(read.get()); object && Root()) {
        object->setParent(Root());
        read.release();  // owned by the root from now on
    }
}

// Tries three places in turn: the offset passed in, the very start, and the offset stated by the
// first four bytes, read as a little-endian number. With bytes 10 00 00 00 in front, the stated
// offset is 16 and is taken only if "object" or "TPF0" stands at byte 16. aOffset is updated to
// the place found. Empty input or input without a signature throws EInvalidTemplateError.
TppFormatType TppTemplate::FindStreamStart(const QByteArray& aBytes, int& aOffset) {
    auto signatureAt = [&aBytes](qint64 at) {
        // The bounds check lets any offset be tried, even a stated one far past the end.
        // fromRawData avoids copying the rest of the template just to look at its first bytes.
        if (at < 0 || at >= aBytes.size()) return false;
        const QByteArray rest = QByteArray::fromRawData(aBytes.constData() + at, aBytes.size() - at);
        return rest.startsWith("object") || rest.startsWith("TPF0");
    };
    if (!signatureAt(aOffset)) {
        if (signatureAt(0)) {
            aOffset = 0;
        } else {
            // A number at the start may say where the stream begins; it is only believed when
            // a signature stands there.
            qint64 stated = -1;
            if (aBytes.size() >= 4) stated = qFromLittleEndian<qint32>(aBytes.constData());
            if (stated > 0 && signatureAt(stated)) aOffset = int(stated);
            else throw EInvalidTemplateError(ppGetMessageText(49));
        }
    }
    const QByteArray rest = aBytes.mid(aOffset);
    if (rest.startsWith("object")) return TppFormatType::ftASCII;
    return TppFormatType::ftBinary;
}

// Looks only at the first 2000 bytes. In a line like "Version = '3.0'" the value starts 11
// characters after the V: seven for the word and four for the space, equals sign, space and quote.
// No "Version" gives 0, which UpgradeTextStream treats as an old template.
int TppTemplate::TextStreamVersion(const QByteArray& aText) {
    const QString head = QString::fromUtf8(aText.left(2000));
    const int at = int(head.indexOf(QLatin1String("Version")));
    if (at < 0) return 0;
    return ppVersionToInt(head.mid(at + 11, 30));
}

QByteArray TppTemplate::UpgradeTextStream(const QByteArray& aText) {
    if (TextStreamVersion(aText) >= 3000) return aText;
    // Lines may end in LF or CRLF: a trailing CR is cut so the conversion sees bare lines, and the
    // text is joined again with CRLF throughout. A text of version 3000 or later was returned
    // above untouched.
    QStringList lines = QString::fromUtf8(aText).split(QStringLiteral("\n"));
    for (QString& line : lines)
        if (line.endsWith(u'\r')) line.chop(1);
    ppConvertOldTemplateText(lines);
    return lines.join(QStringLiteral("\r\n")).toUtf8();
}

// Expects PreserveSettings to have run. The settings are restored and then the load end fires,
// once each, whether the read succeeds or throws; handlers of the load end therefore see the
// restored settings.
void TppTemplate::loadStream(QByteArray aBytes) {
    bool success = false;
    try {
        // The handler gets the raw bytes before the signature is looked for, so it may replace or
        // unpack them.
        DoLoadStream(aBytes);
        int offset = Offset() < 0 ? 0 : Offset();
        const TppFormatType format = FindStreamStart(aBytes, offset);
        SetOffset(offset);
        SetFormat(format);
        // The bytes before the stream are cut off first, so PrepareStream and the conversions see
        // data that begins with the signature.
        if (offset > 0) aBytes.remove(0, offset);
        PrepareStream(aBytes);
        if (format == TppFormatType::ftASCII) {
            // The conversion of old templates works on text lines, so it has to come before the
            // text becomes binary. ReadStream then gets binary in either case.
            ConvertTextStream(aBytes);
            aBytes = stream::ObjectTextToBinary(aBytes);
        }
        ReadStream(aBytes);
        success = true;
    } catch (const std::exception&) {
        // the settings come back as they were, the load ends, and the caller hears why
        RestoreSettings(false);
        fireLoadEnd();
        throw;
    }
    RestoreSettings(success);
    fireLoadEnd();
}

// The flags belong to a single load: an "Ignore all" given for an earlier template must not
// silence the errors of this one.
void TppTemplate::LoadFromBytes(const QByteArray& aBytes) {
    m_ignoreAll = false;
    m_loadCancelled = false;
    if (!PreserveSettings()) return;
    loadStream(aBytes);
}

void TppTemplate::Load() {
    if (SaveTo() == TppSaveToType::stDatabase) LoadFromDatabase();
    else LoadFromFile();
}

void TppTemplate::LoadFromFile() {
    m_ignoreAll = false;
    m_loadCancelled = false;
    QFile file(FileName());
    // These checks come before PreserveSettings, so when they throw the settings have not been
    // touched and no load end is fired.
    if (FileName().isEmpty() || !file.exists())
        throw ETemplateLoadError(ppGetMessageText(46) + u' ' + FileName());
    if (!file.open(QIODevice::ReadOnly))
        throw ETemplateLoadError(report::MessageText(67, {FileName()}) + u' ' + file.errorString());
    if (file.size() > report::kMaxTemplateBytes)
        throw ETemplateLoadError(QStringLiteral("%1 is too large to be a template (%2 bytes).").arg(FileName()).arg(file.size()));
    if (!PreserveSettings()) return;
    QByteArray bytes;
    {
        // The guard covers only the reading of the bytes. loadStream does the same clean-up
        // itself, so a guard still alive there would fire the load end twice.
        base::ScopeFail failed([this] {
            RestoreSettings(false);
            fireLoadEnd();
        });
        bytes = file.readAll();
    }
    loadStream(std::move(bytes));
}

void TppTemplate::LoadFromDatabase() {
    m_ignoreAll = false;
    m_loadCancelled = false;
    TppDataPipeline* p = DatabaseSettings()->DataPipeline();
    // Opened before the checks, since they ask the pipeline for the field's type and then for the
    // record. A null pipeline passes this line but fails IsDatabaseSettingsValid, so p is not null
    // further down.
    if (p && !p->GetActive()) p->Open();
    if (!IsDatabaseSettingsValid() || !LocateRecord())
        throw ETemplateLoadError(ppGetMessageText(45) + u' ' + DatabaseSettings()->Name());
    if (!PreserveSettings()) return;
    QByteArray bytes;
    try {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        p->GetFieldAsStream(DatabaseSettings()->TemplateField(), buffer);
    } catch (const std::exception&) {
        RestoreSettings(false);
        fireLoadEnd();
        // Whatever the pipeline threw, the caller gets an ETemplateLoadError with text 47.
        // loadStream stays outside this try, so its own errors keep their type and the clean-up is
        // not done twice.
        throw ETemplateLoadError(ppGetMessageText(47));
    }
    loadStream(std::move(bytes));
}

QByteArray TppTemplate::SaveToBytes() {
    auto* owner = dynamic_cast<stream::Component*>(Owner());
    if (!owner) throw ETemplateSaveError(QStringLiteral("Nothing to save: the template has no component."));
    QByteArray bytes = stream::WriteComponent(*owner);
    if (Format() == TppFormatType::ftASCII) bytes = stream::ObjectBinaryToText(bytes);
    // The padding goes on after the text conversion, which needs a plain stream. With Offset 16
    // the stream begins at byte 16 behind zeros; zeros state no offset to FindStreamStart, so a
    // load needs the same Offset set.
    if (Offset() > 0) bytes.prepend(QByteArray(Offset(), '\0'));
    return bytes;
}

void TppTemplate::Save() {
    if (SaveTo() == TppSaveToType::stDatabase) SaveToDatabase();
    else SaveToFile();
}

void TppTemplate::SaveToFile() {
    // A false answer ends the save quietly, without AfterSave. Once BeforeSave has agreed,
    // AfterSave is told the outcome on both paths, and a failure is thrown on to the caller after
    // it.
    if (!BeforeSave()) return;
    bool success = false;
    try {
        if (Events.OnSaveStart) Events.OnSaveStart(Owner());
        QByteArray bytes = SaveToBytes();
        DoSaveStream(bytes);
        if (IsReadOnly()) throw ETemplateSaveError(ppGetMessageText(51));
        // Written beside the old file and renamed over it, so a failed save keeps the old one.
        QSaveFile file(FileName());
        // A short write counts as a failure like a failed open or commit. Without a successful
        // commit, QSaveFile discards its temporary file and the old template remains.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            throw ETemplateSaveError(report::MessageText(67, {FileName()}) + u' ' + file.errorString());
        success = true;
    } catch (const std::exception&) {
        AfterSave(false);
        throw;
    }
    AfterSave(success);
}

void TppTemplate::SaveToDatabase() {
    // Incomplete settings make the save return without an error, while a field of the wrong type
    // throws from the check itself, before BeforeSave is called.
    if (!IsDatabaseSettingsValid()) return;
    if (!BeforeSave()) return;
    bool success = false;
    try {
        if (Events.OnSaveStart) Events.OnSaveStart(Owner());
        // The bytes are made before the record is put into edit or insert, so a component that
        // cannot be written leaves the pipeline alone.
        QByteArray bytes = SaveToBytes();
        TppDataPipeline* p = DatabaseSettings()->DataPipeline();
        if (!p->GetActive()) p->Open();
        if (LocateRecord()) {
            p->Edit();
        } else {
            p->Insert();
            // A new record needs the name in its name field, or LocateRecord could not find it at
            // the next load. An existing record already matched by that name.
            p->SetFieldValue(DatabaseSettings()->NameField(), DatabaseSettings()->Name());
        }
        DoSaveStream(bytes);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        p->SetFieldFromStream(DatabaseSettings()->TemplateField(), buffer);
        p->Post();
        success = true;
    } catch (const std::exception&) {
        AfterSave(false);
        throw;
    }
    AfterSave(success);
}

void TppTemplate::New() {
    if (Events.OnNew) Events.OnNew(this);
    if (ExplorerEvents.OnNew) ExplorerEvents.OnNew(this);
}

namespace {

// Asks for a record name, with mode 0 for opening and 1 for saving. False means no prompt or no
// choice, and the name then stays as it was.
bool askForRow(TppTemplate& t, int aMode) {
    const report::TemplateNamePrompt& prompt = report::installedNamePrompt();
    if (!prompt) return false;
    TppTemplateDBSettings* s = t.DatabaseSettings();
    TppTemplate* const outer = report::askingTemplate();
    report::askingTemplate() = &t;
    // The previous template is put back even when the prompt throws, and a prompt that opens
    // another template's dialog gets its own template back afterwards.
    const base::ScopeExit restore([outer] { report::askingTemplate() = outer; });
    const std::optional<QString> name = prompt(aMode, s->DataPipeline(), s->NameField(), s->Name());
    if (!name) return false;
    s->SetName(*name);
    return true;
}

}  // namespace

bool TppTemplate::ShowOpenDialog() {
    return SaveTo() == TppSaveToType::stFile ? ShowOpenFileDialog() : askForRow(*this, 0);
}

bool TppTemplate::ShowSaveDialog() {
    return SaveTo() == TppSaveToType::stFile ? ShowSaveFileDialog() : askForRow(*this, 1);
}

bool TppTemplate::ShowOpenFileDialog() {
    ui::FileRequest request;
    request.fileName = FileName();
    request.filter = report::dialogFilter(FileFilter());
    request.defaultSuffix = FileExtension();
    const std::optional<QString> chosen = ui::ChooseFileToOpen(request);
    // A typed name of a file that does not exist counts as a cancel, and FileName stays unchanged.
    if (!chosen || !QFileInfo::exists(*chosen)) return false;
    SetFileName(*chosen);
    return true;
}

bool TppTemplate::ShowSaveFileDialog() {
    const QString before = FileName();
    for (;;) {
        ui::FileRequest request;
        request.fileName = FileName();
        request.filter = report::dialogFilter(FileFilter());
        request.defaultSuffix = FileExtension();
        const std::optional<QString> chosen = ui::ChooseFileToSave(request);
        if (!chosen) {
            // Earlier rounds may have stored a read-only file's name, so a cancel goes back to the
            // name from before the first round.
            SetFileName(before);
            return false;
        }
        SetFileName(*chosen);
        if (!IsReadOnly()) return true;
        ui::Message(ppGetMessageText(51), ui::MessageKind::Warning, ui::Button::Ok);
    }
}

void TppTemplate::AssignKeepingLocation(TppTemplate* aSource) {
    if (!aSource) return;
    // Assign overwrites both names, so they are saved here and set again at the end. The pipeline,
    // fields, format, offset, SaveTo and event handlers are taken from the source.
    const QString name = DatabaseSettings()->Name();
    const QString fileName = FileName();
    Assign(aSource);
    Events = aSource->Events;
    ExplorerEvents = aSource->ExplorerEvents;
    DatabaseSettings()->SetName(name);
    SetFileName(fileName);
}

// ---- templates of relatives ----

namespace report {

RelativeTemplate::RelativeTemplate(TppRelative* aOwner) : TppTemplate(aOwner) {}

TppRelative* RelativeTemplate::OwnerRelative() const { return qobject_cast<TppRelative*>(Owner()); }

// loadStream calls this only for the text form, before the text is turned into binary.
void RelativeTemplate::ConvertTextStream(QByteArray& aText) { aText = UpgradeTextStream(aText); }

// Gives an object being read a new default name when a component of the root outside the owner's
// tree already has its name, ignoring case. If the root holds "Label1" elsewhere, a "label1" from
// the stream is renamed; if that "Label1" is in the owner's tree, the name is kept. The loaded top
// object is left out.
void RelativeTemplate::ReaderSetName(stream::Component& aComponent, QString& aName) {
    TppTemplate::ReaderSetName(aComponent, aName);
    QObject* root = Root();
    TppRelative* owner = OwnerRelative();
    auto* object = dynamic_cast<QObject*>(&aComponent);
    if (!root || !owner || !object || aName.isEmpty() || object == m_loaded.get()) return;
    if (!m_rootNames) {
        // The root's names, made once per load (the objects read are not the root's yet):
        // one look-up per object read rather than a walk over the root's components.
        // Names of the owner's tree are free: the loaded contents replace that tree.
        // Components hang from their band, bands, groups and report modules from their
        // report, rather than from a parent.
        auto up = [](const TppRelative* r) -> const TppRelative* {
            if (const auto* c = qobject_cast<const TppComponent*>(r); c && c->Band()) return c->Band();
            if (const auto* b = qobject_cast<const TppBand*>(r); b && b->Report()) return b->Report();
            if (const auto* g = qobject_cast<const TppGroup*>(r); g && g->Report()) return g->Report();
            if (const auto* m = qobject_cast<const TppReportModule*>(r); m && m->Report()) return m->Report();
            return r->Parent();
        };
        auto inOwnerTree = [owner, up](const QObject* c) {
            for (auto* r = qobject_cast<const TppRelative*>(c); r; r = up(r))
                if (r == owner) return true;
            return false;
        };
        m_rootNames = std::make_unique<QMultiHash<QString, const QObject*>>();
        CountNameComparisons(quint64(root->children().size()));
        for (const QObject* c : root->children())
            if (!c->objectName().isEmpty() && !inOwnerTree(c)) m_rootNames->insert(c->objectName().toLower(), c);
    }
    CountNameComparisons(1);
    // Entries with an equal key stand next to each other in the hash, so the loop ends at the
    // first other key. One clash is enough: the object is renamed through aName and the search
    // stops.
    for (auto it = m_rootNames->constFind(aName.toLower()); it != m_rootNames->cend() && it.key() == aName.toLower(); ++it) {
        if (it.value() == object) continue;
        if (auto* communicator = qobject_cast<TppCommunicator*>(object)) communicator->GetDefaultName(object, aName);
        return;
    }
}

void RelativeTemplate::ReadStream(const QByteArray& aBinary) {
    TppRelative* owner = OwnerRelative();
    if (!owner) throw ETemplateLoadError(QStringLiteral("Nothing to load into: the template has no owner."));
    const stream::ObjectData data = stream::ReadObjectBinary(aBinary);
    const QString ownerClass = QString::fromLatin1(owner->metaObject()->className());
    // Checked before anything is created, so a template of another class fails with the owner
    // untouched. Upper and lower case do not matter in the class name.
    if (data.className.compare(ownerClass, Qt::CaseInsensitive) != 0)
        throw ETemplateLoadError(QStringLiteral("The template holds a %1, not a %2.").arg(data.className, ownerClass));
    // The new object has no owner, so the objects read are its own until the owner takes
    // them: their user names do not meet those of the tree they replace.
    QObject* created = owner->metaObject()->newInstance(Q_ARG(TComponent*, nullptr));
    m_loaded.reset(qobject_cast<TppRelative*>(created));
    if (!m_loaded) {
        delete created;
        throw ETemplateLoadError(QStringLiteral("%1 cannot be made to read the template into.").arg(ownerClass));
    }
    m_loaded->AddState(ppsTemplateLoading);
    stream::ReadOptions options;
    setReaderHooks(options);
    m_rootNames.reset();
    {
        base::ScopeExit forget([this] { m_rootNames.reset(); });
        // Locals are destroyed in reverse order, so the name index declared below is gone before
        // this guard deletes the object it was made from.
        base::ScopeFail drop([this] { m_loaded.reset(); });  // the owner was never touched
        // The objects read take their user names when the read ends: one look-up each.
        const UserNameIndex names(m_loaded.get());
        stream::ReadComponentInto(*m_loaded, data, options);
    }
    ReadComponent(*m_loaded);
    TakeContents(*m_loaded);
    m_loaded.reset();
}

void RelativeTemplate::TakeContents(TppRelative& aLoaded) {
    TppRelative* owner = OwnerRelative();
    TppRelative* parent = owner->Parent();
    // Parent and position are read before Transfer, which replaces the owner's place with that of
    // the loaded object. Without them the owner could not return to its old place among its
    // siblings.
    const int position = owner->Index();
    // The loaded object stays loading while its contents move, so that what reacts to the
    // end of a load (a code module binding its handlers) does so in the owner's tree.
    owner->Transfer(&aLoaded);
    aLoaded.RemoveState(ppsTemplateLoading);
    // Transfer also takes the loaded object's place in the tree, which is none.
    if (owner->Parent() != parent && parent) {
        owner->SetParent(parent);
        owner->MoveToPosition(position);
    }
    // What the loaded object owned itself moves to the owner's owner, each object checked
    // against that owner's user names gathered once.
    TComponent* newOwner = owner->Owner() ? owner->Owner() : static_cast<TComponent*>(owner);
    const OwnerUserNames names(newOwner);
    // The loop walks a copy of the child list, because changing an object's owner may alter the
    // list itself.
    const QObjectList owned = aLoaded.children();
    for (QObject* child : owned)
        if (auto* c = qobject_cast<TppCommunicator*>(child)) c->ChangeOwner(newOwner);
}

}  // namespace report
