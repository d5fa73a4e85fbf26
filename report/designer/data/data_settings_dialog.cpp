/*
 * Edits a settings object through linked boxes and writes to it only on OK. The choices cascade:
 * the session type makes a session, the session fills the database types and names, a database
 * name gives its type, and the type gives a default SQL type. Every step overwrites the later
 * ones, so stored values have to be applied from the session type down. While m_filling is set,
 * changes the code makes to the boxes do not start the cascade. The Communicator supplies the
 * owner for the database lookup and the dictionaries on offer, so it is set before the settings.
 */
#include "report/designer/data/data_settings_dialog.h"

#include "platform/db/gui/server_alias_dialogs.h"
#include "platform/ui/dialog_service.h"

#include "report/data/data_dictionary.h"
#include "report/data/data_view.h"
#include "report/model/communicator.h"
#include "report/page/resource_manager.h"

#include "platform/ui/gui/make.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

/// A label that toggles its check box when clicked (the check box keeps no text of its own).
class ToggleLabel : public QLabel {
public:
    ToggleLabel(QCheckBox* aBox, QWidget* aParent) : QLabel(aParent), m_box(aBox) {}

protected:
    // The release goes through click(), so the box toggles and sends its signals as if it had been
    // pressed itself.
    void mouseReleaseEvent(QMouseEvent* e) override {
        QLabel::mouseReleaseEvent(e);
        if (m_box && m_box->isEnabled() && isEnabled()) m_box->click();
    }

private:
    QCheckBox* m_box;
};

// The insert policy places only text a user types in; items inserted by code stay where they are
// put, which is why addSorted looks for the position itself.
QComboBox* sortedBox(QWidget* parent, const char* name, bool editable) {
    auto* box = ui::Make<QComboBox>(parent, name);
    box->setEditable(editable);
    box->setInsertPolicy(QComboBox::InsertAlphabetically);
    return box;
}

/// Adds an item keeping the box sorted (the boxes are sorted lists).
void addSorted(QComboBox* box, const QString& text, const QVariant& data = {}) {
    // Equal texts are stepped over, ignoring case, so a duplicate lands behind the earlier one:
    // "b" added to "a", "B", "c" goes to index 2.
    int i = 0;
    while (i < box->count() && QString::compare(box->itemText(i), text, Qt::CaseInsensitive) <= 0) ++i;
    box->insertItem(i, text, data);
}

}  // namespace

TdaDataSettingsDialog::TdaDataSettingsDialog(QObject* aOwner) : TppForm(aOwner) {
    setObjectName(QStringLiteral("daDataSettingsDialog"));
    setFixedSize(340, 280);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSize(8);
    setFont(font);

    m_connection = ui::Make<QGroupBox>(this, "gbxDataConnection");
    m_lblSessionType = ui::Make<QLabel>(m_connection, "lblSessionType");
    cbxSessionType = sortedBox(m_connection, "cbxSessionType", false);
    m_lblDatabaseName = ui::Make<QLabel>(m_connection, "lblDatabaseName");
    cbxDatabaseName = sortedBox(m_connection, "cbxDatabaseName", true);
    btnAliases = ui::Make<QPushButton>(m_connection, "btnAliases", QStringLiteral("Aliases..."));
    btnAliases->setToolTip(QStringLiteral("Add, edit or remove the aliases of database servers"));
    m_lblDatabaseType = ui::Make<QLabel>(m_connection, "lblDatabaseType");
    cbxDatabaseType = sortedBox(m_connection, "cbxDatabaseType", false);
    m_access = ui::Make<QGroupBox>(this, "gbxDataAccess");
    m_lblSQLType = ui::Make<QLabel>(m_access, "lblSQLType");
    cbxSQLType = sortedBox(m_access, "cbxSQLType", false);
    ckbEditSQLAsText = ui::Make<QCheckBox>(m_access, "ckbEditSQLAsText");
    lblEditSQLAsText = new ToggleLabel(ckbEditSQLAsText, m_access);
    lblEditSQLAsText->setObjectName(QStringLiteral("lblEditSQLAsText"));
    ckbDataDictionary = ui::Make<QCheckBox>(this, "ckbDataDictionary");
    lblUseDataDictionary = new ToggleLabel(ckbDataDictionary, this);
    lblUseDataDictionary->setObjectName(QStringLiteral("lblUseDataDictionary"));
    cbxDataDictionary = sortedBox(this, "cbxDataDictionary", false);
    btnOK = ui::Make<QPushButton>(this, "btnOK");
    btnOK->setDefault(true);
    btnCancel = ui::Make<QPushButton>(this, "btnCancel");

    auto* connection = new QFormLayout(m_connection);
    connection->addRow(m_lblSessionType, cbxSessionType);
    auto* databaseRow = new QHBoxLayout;
    databaseRow->addWidget(cbxDatabaseName, 1);
    databaseRow->addWidget(btnAliases);
    connection->addRow(m_lblDatabaseName, databaseRow);
    connection->addRow(m_lblDatabaseType, cbxDatabaseType);
    auto* access = new QFormLayout(m_access);
    access->addRow(m_lblSQLType, cbxSQLType);
    auto* editRow = new QHBoxLayout;
    editRow->addWidget(ckbEditSQLAsText);
    editRow->addWidget(lblEditSQLAsText, 1);
    access->addRow(editRow);
    auto* dictionaryRow = new QHBoxLayout;
    dictionaryRow->addWidget(ckbDataDictionary);
    dictionaryRow->addWidget(lblUseDataDictionary);
    dictionaryRow->addWidget(cbxDataDictionary, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* main = new QVBoxLayout(this);
    main->addWidget(m_connection);
    main->addWidget(m_access);
    main->addLayout(dictionaryRow);
    main->addStretch(1);
    main->addLayout(buttons);

    connect(cbxSessionType, &QComboBox::activated, this, [this](int) {
        if (!m_filling) SelectSessionType(cbxSessionType->currentText());
    });
    // Unlike activated, this signal also comes when code changes the text; without the guard
    // SelectDatabaseName would call itself through its own edits.
    connect(cbxDatabaseName, &QComboBox::currentTextChanged, this, [this](const QString& aText) {
        if (!m_filling) SelectDatabaseName(aText);
    });
    // The items are sorted by name, so their position says nothing about the type; the ordinal
    // stored as item data does.
    connect(cbxDatabaseType, &QComboBox::activated, this, [this](int aIndex) {
        if (!m_filling) SelectDatabaseType(TppDatabaseType(cbxDatabaseType->itemData(aIndex).toInt()));
    });
    connect(ckbDataDictionary, &QCheckBox::toggled, this, [this](bool) { ckbDataDictionaryClick(); });
    connect(btnAliases, &QPushButton::clicked, this, [this] { btnAliasesClick(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { EndModal(report::ModalResult::mrCancel); });
    // Comes last because it writes to the labels, boxes and buttons made above.
    LanguageChanged();
}

TdaDataSettingsDialog::~TdaDataSettingsDialog() = default;

void TdaDataSettingsDialog::LanguageChanged() {
    setWindowTitle(ppGetMessageText(748));
    m_lblSessionType->setText(ppGetMessageText(825));
    m_connection->setTitle(ppGetMessageText(744));
    m_lblDatabaseName->setText(ppGetMessageText(747));
    m_access->setTitle(ppGetMessageText(743));
    m_lblSQLType->setText(ppGetMessageText(831));
    lblUseDataDictionary->setText(ppGetMessageText(745));
    lblEditSQLAsText->setText(ppGetMessageText(720));
    m_lblDatabaseType->setText(ppGetMessageText(843));
    btnOK->setText(ppGetMessageText(17));
    btnCancel->setText(ppGetMessageText(5));
}

// The object stays the caller's: it is held by a guarded pointer and edited in place. With null
// the controls keep what they show, and OK just closes the dialog.
void TdaDataSettingsDialog::SetDataSettings(TppDataSettings* aSettings) {
    m_settings = aSettings;
    UpdateControls();
}

void TdaDataSettingsDialog::UpdateControls() {
    if (!m_settings) return;
    {
        m_filling = true;
        cbxSessionType->clear();
        QList<std::pair<QString, TClass>> types;
        daGetSessionTypes(types);
        for (const auto& [name, cls] : types) addSorted(cbxSessionType, name);
        m_filling = false;
    }
    // Every call resets the boxes that follow it, so this order must stay. The SQL type these
    // calls pick is replaced below by the stored one.
    SelectSessionType(m_settings->SessionType());
    SelectDatabaseName(m_settings->DatabaseName());
    SelectDatabaseType(m_settings->DatabaseType());
    m_filling = true;
    cbxSQLType->clear();
    // In this order, which is also their sorted order: the index is the TppSQLType ordinal.
    for (const char* text : {"Local SQL", "SQL1", "SQL2"}) cbxSQLType->addItem(QString::fromLatin1(text));
    cbxSQLType->setCurrentIndex(int(m_settings->SQLType()));
    ckbEditSQLAsText->setChecked(m_settings->AllowEditSQL());

    cbxDataDictionary->clear();
    auto* communicator = qobject_cast<TppCommunicator*>(Communicator.data());
    if (communicator)
        for (TppDataDictionary* dictionary : report::data::DataDictionaryCandidates(communicator))
            addSorted(cbxDataDictionary, dictionary->UserName(), QVariant::fromValue<QObject*>(dictionary));
    // The first dictionary is preselected, so ticking the check box has an entry to go with it; -1
    // stands for an empty list.
    int selected = cbxDataDictionary->count() > 0 ? 0 : -1;
    if (TppDataDictionary* current = m_settings->DataDictionary()) {
        // Matched by user name, not by pointer; a dictionary that is not listed leaves the first
        // one selected.
        const int at = cbxDataDictionary->findText(current->UserName());
        if (at >= 0) selected = at;
    }
    cbxDataDictionary->setCurrentIndex(selected);
    const bool any = cbxDataDictionary->count() > 0;
    ckbDataDictionary->setEnabled(any);
    lblUseDataDictionary->setEnabled(any);
    ckbDataDictionary->setChecked(any && m_settings->UseDataDictionary());
    // Set here as well because toggled stays silent when setChecked does not change the state.
    cbxDataDictionary->setEnabled(ckbDataDictionary->isChecked());
    m_filling = false;
}

// Selecting the session type again rereads the database names after the alias dialog, but it also
// empties the name box, so the name is saved first and selected afterwards. A name that is no
// longer listed leaves the box empty.
void TdaDataSettingsDialog::btnAliasesClick() {
    dbgui::TServerAliasDialog dialog(this);
    if (ui::ExecModal(dialog) != QDialog::Accepted) return;
    const QString current = cbxDatabaseName->currentText();
    SelectSessionType(cbxSessionType->currentText());
    SelectDatabaseName(current);
}

void TdaDataSettingsDialog::ckbDataDictionaryClick() { cbxDataDictionary->setEnabled(ckbDataDictionary->isChecked()); }

void TdaDataSettingsDialog::SelectSessionType(const QString& aTypeName) {
    m_session.reset();
    if (TClass cls = daFindSessionClass(aTypeName)) m_session = daCreateSession(cls);
    QObject* owner = nullptr;
    if (auto* communicator = qobject_cast<TppCommunicator*>(Communicator.data())) owner = communicator->Owner();
    // Clearing the name box would otherwise send currentTextChanged and run SelectDatabaseName in
    // the middle of the refill.
    m_filling = true;
    cbxDatabaseType->clear();
    cbxDatabaseName->clear();
    if (m_session) {
        const report::EnumType& names = EnumTypeOf(TppDatabaseType{});
        const TppDatabaseTypes supported = m_session->SupportedDatabaseTypes();
        // The first two characters of the enum name are dropped for display, so dtOther reads
        // "Other"; the ordinal goes along as item data for SelectDatabaseType to find.
        for (int i = 0; i < names.values.size(); ++i)
            if (supported.Contains(TppDatabaseType(i))) addSorted(cbxDatabaseType, names.values.at(i).mid(2), i);
        TdaNameList databases;
        daGetDatabaseNames(m_session->metaObject(), databases, owner);
        for (const TdaNameItem& item : databases) addSorted(cbxDatabaseName, item.Name);
    }
    // MatchFixedString ignores case; a type that is not listed gives -1 and clears the selection.
    cbxSessionType->setCurrentIndex(cbxSessionType->findText(aTypeName, Qt::MatchFixedString));
    m_filling = false;
    SelectDatabaseName(QString());
}

void TdaDataSettingsDialog::SelectDatabaseName(const QString& aName) {
    // The earlier value is put back at the end instead of false, so a caller that is itself
    // filling the boxes keeps its guard.
    const bool filling = m_filling;
    m_filling = true;
    const int at = aName.isEmpty() ? -1 : cbxDatabaseName->findText(aName);
    // A listed name that the box already shows is left alone, so the text is not rewritten when
    // the call comes from the box's own change.
    if (cbxDatabaseName->currentText() != aName || at < 0) {
        cbxDatabaseName->setCurrentIndex(-1);
        cbxDatabaseName->setEditText(QString());
        if (at >= 0) cbxDatabaseName->setCurrentIndex(at);
    }
    m_filling = filling;
    SelectDatabaseType(m_session ? m_session->GetDatabaseType(aName) : TppDatabaseType::dtOther);
}

void TdaDataSettingsDialog::SelectDatabaseType(TppDatabaseType aType) {
    const bool filling = m_filling;
    m_filling = true;
    cbxDatabaseType->setCurrentIndex(cbxDatabaseType->findData(int(aType)));
    // The index can be the ordinal because UpdateControls fills this box in enum order. Without a
    // session the SQL type stays as it was.
    if (m_session) cbxSQLType->setCurrentIndex(int(m_session->DefaultSQLType(aType)));
    m_filling = filling;
}

void TdaDataSettingsDialog::btnOKClick() {
    if (m_settings) {
        m_settings->SetAllowEditSQL(ckbEditSQLAsText->isChecked());
        m_settings->SetSessionType(cbxSessionType->currentText());
        m_settings->SetDatabaseName(cbxDatabaseName->currentText());
        // The index is -1 when the session does not support the type that was selected, and
        // dtOther is stored then.
        const int type = cbxDatabaseType->currentIndex();
        m_settings->SetDatabaseType(type >= 0 ? TppDatabaseType(cbxDatabaseType->itemData(type).toInt())
                                              : TppDatabaseType::dtOther);
        // No selection is -1, which is raised to 0, the first SQL type.
        m_settings->SetSQLType(TppSQLType(std::max(0, cbxSQLType->currentIndex())));
        m_settings->SetUseDataDictionary(ckbDataDictionary->isChecked());
        // Stays null when the check box is off, so the settings then hold no dictionary even if
        // the list shows one.
        TppDataDictionary* dictionary = nullptr;
        if (ckbDataDictionary->isChecked() && cbxDataDictionary->currentIndex() >= 0)
            dictionary = qobject_cast<TppDataDictionary*>(cbxDataDictionary->currentData().value<QObject*>());
        m_settings->SetDataDictionary(dictionary);
    }
    EndModal(report::ModalResult::mrOk);
}
