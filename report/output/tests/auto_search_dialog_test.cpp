#include "report/output/gui/auto_search_dialog.h"
#include "testsupport/qt_printers.h"

#include "platform/format/format_settings.h"
#include "report/model/auto_search_field.h"
#include "report/model/band.h"
#include "report/model/data_view.h"
#include "report/model/db_pipeline.h"
#include "report/model/text_components.h"
#include "report/model/report.h"
#include "report/output/gui/output_forms.h"
#include "report/output/producer.h"
#include "report/output/report_page_source.h"
#include "testsupport/widget_helpers.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMetaObject>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <memory>

namespace {

using testsupport::Click;
using S = TppSearchOperatorType;
using T = TppDataType;

TppAutoSearchField* criterion(TComponent& owner, const QString& alias, TppDataType type, TppSearchOperatorType op,
                              const QString& expression, bool mandatory = false) {
    auto* f = new TppAutoSearchField(&owner);
    f->SetFieldName(alias);
    f->SetFieldAlias(alias);
    f->SetDataType(type);
    f->SetSearchOperator(op);
    f->SetSearchExpression(expression);
    f->SetMandatory(mandatory);
    f->SetShowAllValues(false);
    return f;
}

QLineEdit* edit(QWidget* panel, const char* name = "edtValue") { return panel->findChild<QLineEdit*>(name); }
QListWidget* list(QWidget* panel) { return panel->findChild<QListWidget*>("lstValues"); }

/// The search form the program registers, built for the criteria and shown.
std::unique_ptr<TppAutoSearchDialog> openDialog(const QList<TppAutoSearchField*>& criteria) {
    report::InitializeOutputUnit();
    report::RegisterOutputForms();
    std::unique_ptr<TppCustomAutoSearchDialog> made(report::CreateForm<TppCustomAutoSearchDialog>(nullptr));
    auto* form = dynamic_cast<TppAutoSearchDialog*>(made.get());
    if (!form) return nullptr;
    made.release();
    form->Criteria = criteria;
    form->Init();
    form->show();
    return std::unique_ptr<TppAutoSearchDialog>(form);
}

/// Every shown control of a panel lies inside it and inside the dialog: nothing is cut off.
void expectNothingClipped(TppAutoSearchDialog& dialog) {
    for (TppAutoSearchPanel* panel : dialog.Panels()) {
        const QRect inside = panel->rect();
        for (QWidget* child : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child->isHidden()) continue;
            EXPECT_TRUE(inside.contains(child->geometry())) << panel->objectName().toStdString() << "."
                                                            << child->objectName().toStdString();
        }
    }
    for (QLabel* label : dialog.findChildren<QLabel*>())
        if (label->isVisibleTo(&dialog) && !label->text().isEmpty()) {
            EXPECT_GE(label->width(), label->sizeHint().width()) << label->objectName().toStdString();
        }
}

class AutoSearch : public ::testing::Test {
protected:
    void SetUp() override {
        section = criterion(owner, "Section", TppDataType::dtString, TppSearchOperatorType::soEqual, "admin");
        size = criterion(owner, "Size", TppDataType::dtInteger, TppSearchOperatorType::soBetween, "100,5000");
        packages = criterion(owner, "Package", TppDataType::dtString, TppSearchOperatorType::soInList, "apt,dpkg", true);
        installed = criterion(owner, "Essential", TppDataType::dtBoolean, TppSearchOperatorType::soEqual, "Y");
        form = openDialog({section, size, packages, installed});
        ASSERT_NE(form, nullptr);
    }
    TComponent owner;
    TppAutoSearchField *section = nullptr, *size = nullptr, *packages = nullptr, *installed = nullptr;
    std::unique_ptr<TppAutoSearchDialog> form;
};

TEST_F(AutoSearch, panels_show_each_criterion_and_ok_stores_the_new_values) {
    ASSERT_EQ(form->Panels().size(), 4u);
    TppAutoSearchPanel* first = form->Panels()[0];
    EXPECT_EQ(first->lblOpening->text(), "Show all data where the");
    EXPECT_EQ(form->Panels()[1]->lblOpening->text(), "and the");
    EXPECT_TRUE(section->FirstField());
    EXPECT_FALSE(size->FirstField());
    EXPECT_EQ(edit(first)->text(), "admin");
    EXPECT_EQ(edit(form->Panels()[1])->text(), "100");
    EXPECT_EQ(edit(form->Panels()[1], "edtValue2")->text(), "5000");
    EXPECT_EQ(list(form->Panels()[2])->count(), 2);
    EXPECT_TRUE(form->Panels()[2]->chkShowAll->isHidden());
    EXPECT_TRUE(form->lblMandatory->isVisible());
    EXPECT_TRUE(form->shpMandatory->isVisible());
    EXPECT_EQ(form->lblMandatory->text(), "indicates that this search value must be entered.");
    // Each criterion knows its panel while the dialog stands.
    EXPECT_EQ(packages->Panel(), form->Panels()[2]);
    expectNothingClipped(*form);
    testsupport::GrabToPng(form.get(), QStringLiteral("report_auto_search_dialog"));

    // Emptying a simple value ticks "Show all values".
    edit(first)->selectAll();
    QTest::keyClick(edit(first), Qt::Key_Delete);
    EXPECT_TRUE(first->chkShowAll->isChecked());
    EXPECT_FALSE(edit(first)->isEnabled());

    TppAutoSearchPanel* values = form->Panels()[2];
    QTest::keyClicks(edit(values), "mawk");
    Click(values, "btnAdd");
    EXPECT_EQ(list(values)->count(), 3);
    list(values)->setCurrentRow(0);
    Click(values, "btnRemove");

    // A range with one value stores an empty expression; thousands separators are fine.
    TppAutoSearchPanel* range = form->Panels()[1];
    edit(range)->setText("12,000");
    edit(range, "edtValue2")->clear();
    Click(form.get(), "btnOK");
    EXPECT_EQ(form->result(), int(QDialog::Accepted));
    EXPECT_TRUE(section->ShowAllValues());
    EXPECT_EQ(size->SearchExpression(), "");
    EXPECT_EQ(packages->SearchExpression(), "dpkg,mawk");

    // Freeing the dialog frees the notebook: the criteria forget their panels.
    form.reset();
    EXPECT_EQ(packages->Panel(), nullptr);
    EXPECT_EQ(packages->Container(), nullptr);
}

// A criterion the query joins to the one before it by OR is worded "or the", as the query
// reads; the others "and the", the first "Show all data where the".
TEST(AutoSearchPanels, a_criterion_joined_by_or_reads_or_the) {
    TComponent owner;
    TppAutoSearchField* section = criterion(owner, "Section", T::dtString, S::soEqual, "admin");
    TppAutoSearchField* priority = criterion(owner, "Priority", T::dtString, S::soEqual, "required");
    TppAutoSearchField* size = criterion(owner, "Size", T::dtInteger, S::soGreaterThan, "100");
    priority->SetJoinedByOr(true);
    std::unique_ptr<TppAutoSearchDialog> form = openDialog({section, priority, size});
    ASSERT_NE(form, nullptr);
    QStringList openings;
    for (TppAutoSearchPanel* panel : form->Panels()) openings << panel->lblOpening->text();
    EXPECT_EQ(openings, (QStringList{"Show all data where the", "or the", "and the"}));
    expectNothingClipped(*form);
    QString description;
    priority->GetDescription(description);
    EXPECT_EQ(description, "or the Priority is equal to required");
    testsupport::GrabToPng(form.get(), QStringLiteral("auto_search_or"));
}

TEST_F(AutoSearch, wrong_values_and_missing_mandatory_values_keep_the_dialog_open) {
    struct Case {
        int panel;
        QString value;
        QString error;
    } cases[] = {
        {1, "ten", "ten is not a valid number."},
        {3, "Maybe", "Value must be either True or False."},
    };
    for (const Case& c : cases) {
        TppAutoSearchPanel* panel = form->Panels()[size_t(c.panel)];
        edit(panel)->setText(c.value);
        Click(form.get(), "btnOK");
        EXPECT_EQ(form->result(), 0) << c.value.toStdString();
        EXPECT_TRUE(panel->lblError->isVisible());
        EXPECT_TRUE(panel->shpError->isVisible());
        EXPECT_EQ(panel->lblError->text(), c.error);
        edit(panel)->setText(c.panel == 1 ? "10" : "0");
    }
    TppAutoSearchPanel* values = form->Panels()[2];
    while (list(values)->count() > 0) {
        list(values)->setCurrentRow(0);
        Click(values, "btnRemove");
    }
    Click(form.get(), "btnOK");
    EXPECT_EQ(form->result(), 0);
    EXPECT_EQ(values->lblError->text(), "Search value must be entered.");
    // The error stands under the list box, and the panel shows it whole.
    EXPECT_EQ(values->lblError->x(), list(values)->x());
    EXPECT_EQ(values->lblError->y(), list(values)->geometry().bottom() + 1 + 4);
    EXPECT_EQ(packages->SearchExpression(), "apt,dpkg");
    expectNothingClipped(*form);
    testsupport::GrabToPng(form.get(), QStringLiteral("report_auto_search_dialog_error"));
}

// The panel class each operator takes, with the controls of that class.
TEST(AutoSearchPanels, each_operator_takes_the_panel_of_its_kind) {
    struct Case {
        TppSearchOperatorType op;
        const char* panelClass;
        const char* sentenceEnd;  ///< the last character of the operator text
        bool edit, secondEdit, list;
    } cases[] = {
        {S::soEqual, "TppSimpleSearchPanel", "o", true, false, false},
        {S::soNotEqual, "TppSimpleSearchPanel", "o", true, false, false},
        {S::soLessThan, "TppSimpleSearchPanel", "n", true, false, false},
        {S::soLessThanOrEqualTo, "TppSimpleSearchPanel", "o", true, false, false},
        {S::soGreaterThan, "TppSimpleSearchPanel", "n", true, false, false},
        {S::soGreaterThanOrEqualTo, "TppSimpleSearchPanel", "o", true, false, false},
        {S::soLike, "TppSimpleSearchPanel", "", true, false, false},
        {S::soNotLike, "TppSimpleSearchPanel", "", true, false, false},
        {S::soBetween, "TppBetweenSearchPanel", "", true, true, false},
        {S::soNotBetween, "TppBetweenSearchPanel", "", true, true, false},
        {S::soInList, "TppInListSearchPanel", ":", true, false, true},
        {S::soNotInList, "TppInListSearchPanel", ":", true, false, true},
        {S::soBlank, "TppSimpleSearchPanel", ".", false, false, false},
        {S::soNotBlank, "TppSimpleSearchPanel", ".", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.op));
        TComponent owner;
        TppAutoSearchField* field = criterion(owner, "Package", T::dtString, c.op, "apt");
        EXPECT_STREQ(TppAutoSearchNotebook::PanelClassFor(*field)->className(), c.panelClass);
        auto dialog = openDialog({field});
        ASSERT_TRUE(dialog);
        ASSERT_EQ(dialog->Panels().size(), 1u);
        TppAutoSearchPanel* panel = dialog->Panels().front();
        EXPECT_STREQ(panel->metaObject()->className(), c.panelClass);
        QLineEdit* value = edit(panel);
        ASSERT_TRUE(value);
        EXPECT_EQ(value->isVisibleTo(panel), c.edit);
        EXPECT_EQ(edit(panel, "edtValue2") != nullptr, c.secondEdit);
        EXPECT_EQ(list(panel) != nullptr, c.list);
        EXPECT_EQ(panel->findChild<QPushButton*>("btnAdd") != nullptr, c.list);
        if (*c.sentenceEnd) {
            EXPECT_TRUE(panel->lblOperator->text().endsWith(QLatin1String(c.sentenceEnd)));
        }
        // The in-list edit starts empty; the value stands in the list.
        if (c.list) {
            EXPECT_EQ(value->text(), "");
            EXPECT_EQ(list(panel)->count(), 1);
        }
        // The panel fits its controls, and the dialog fits the panel.
        expectNothingClipped(*dialog);
        if (c.op == S::soBlank) testsupport::GrabToPng(dialog.get(), QStringLiteral("report_auto_search_dialog_blank"));
        EXPECT_GE(dialog->width(), panel->GetPanelWidth());
        EXPECT_EQ(dialog->height(), dialog->pnlButtons->height() + panel->GetPanelHeight());
    }
}

// The value checks follow the criterion's data type and the program's format settings; an
// empty value always passes unless the criterion is mandatory.
TEST(AutoSearchPanels, values_are_checked_by_the_criterions_data_type) {
    format::FormatSettings german;
    german.shortDateFormat = "d.m.yyyy";
    german.dateSeparator = '.';
    german.decimalSeparator = ',';
    german.thousandSeparator = '.';
    struct Case {
        TppDataType type;
        QString value;
        QString error;
        bool mandatory = false;
        const format::FormatSettings* settings = nullptr;
        QString stored = QString();  ///< the search expression kept, when not the value itself
    } cases[] = {
        {T::dtBoolean, "Yes", ""},
        {T::dtBoolean, "0", ""},
        {T::dtBoolean, "f", ""},
        {T::dtBoolean, "Maybe", "Value must be either True or False."},
        {T::dtDate, "2/29/2024", ""},
        {T::dtDate, "2/30/2024", "2/30/2024 is not a valid date."},
        {T::dtDate, "29.2.2024", "29.2.2024 is not a valid date."},
        {T::dtDate, "29.2.2024", "", false, &german},
        {T::dtTime, "13:05", ""},
        {T::dtTime, "25:61", "25:61 is not a valid time."},
        {T::dtDateTime, "2/29/2024 13:05", ""},
        {T::dtDateTime, "soon", "soon is not a valid datetime."},
        {T::dtInteger, "12,000", "", false, nullptr, "12000"},
        {T::dtLongint, "-7", ""},
        {T::dtInteger, "1.5", "1.5 is not a valid number."},
        {T::dtInteger, "12.000", "", false, &german, "12000"},
        {T::dtDouble, "1,234.5", "", false, nullptr, "1234.5"},
        {T::dtCurrency, "1.2.3", "1.2.3 is not a valid number."},
        {T::dtSingle, "1.234", "", false, &german, "1234"},
        {T::dtString, "anything, at all", ""},
        {T::dtString, "", ""},
        {T::dtInteger, "", ""},
        {T::dtString, "", "Search value must be entered.", true},
        {T::dtInteger, " ", "Search value must be entered.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("%1 %2").arg(int(c.type)).arg(c.value).toStdString());
        std::unique_ptr<format::ScopedSettings> settings;
        if (c.settings) settings = std::make_unique<format::ScopedSettings>(*c.settings);
        TComponent owner;
        TppAutoSearchField* field = criterion(owner, "Value", c.type, S::soEqual, "", c.mandatory);
        auto dialog = openDialog({field});
        ASSERT_TRUE(dialog);
        TppAutoSearchPanel* panel = dialog->Panels().front();
        edit(panel)->setText(c.value);
        panel->chkShowAll->setChecked(false);
        Click(dialog.get(), "btnOK");
        if (c.error.isEmpty()) {
            EXPECT_EQ(dialog->result(), int(QDialog::Accepted));
            EXPECT_TRUE(panel->lblError->isHidden());
            EXPECT_EQ(field->SearchExpression(), c.stored.isEmpty() ? c.value : c.stored);
        } else {
            EXPECT_EQ(dialog->result(), 0);
            EXPECT_EQ(panel->lblError->text(), c.error);
            EXPECT_TRUE(panel->lblError->isVisible());
            EXPECT_TRUE(panel->shpError->isVisible());
            EXPECT_EQ(field->SearchExpression(), "");
            expectNothingClipped(*dialog);
        }
    }
}

// A range stores both values or none; with "Show all values" ticked it applies at once.
TEST(AutoSearchPanels, a_range_applies_both_values_or_none) {
    struct Case {
        QString low, high;
        bool showAll;
        bool accepted;
        QString stored;  ///< the search expression after OK
        QString error;
    } cases[] = {
        {"100", "500", false, true, "100,500", ""},
        {"100", "", false, true, "", ""},
        {"", "500", false, true, "", ""},
        // Numbers are kept without their thousands separators.
        {"1,000", "2,000", false, true, "1000,2000", ""},
        {"100", "many", false, false, "7,9", "many is not a valid number."},
        {"x", "many", false, false, "7,9", "x is not a valid number."},
        {"x", "many", true, true, "7,9", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.low + ".." + c.high).toStdString());
        TComponent owner;
        TppAutoSearchField* field = criterion(owner, "Size", T::dtInteger, S::soBetween, "7,9");
        auto dialog = openDialog({field});
        ASSERT_TRUE(dialog);
        auto* panel = qobject_cast<TppBetweenSearchPanel*>(dialog->Panels().front());
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->lblAnd->text(), "and");
        edit(panel)->setText(c.low);
        edit(panel, "edtValue2")->setText(c.high);
        panel->chkShowAll->setChecked(c.showAll);
        Click(dialog.get(), "btnOK");
        EXPECT_EQ(dialog->result(), c.accepted ? int(QDialog::Accepted) : 0);
        EXPECT_EQ(field->SearchExpression(), c.stored);
        EXPECT_EQ(field->ShowAllValues(), c.showAll);
        EXPECT_EQ(panel->lblError->isVisible(), !c.error.isEmpty());
        if (!c.error.isEmpty()) {
            EXPECT_EQ(panel->lblError->text(), c.error);
            // The marker stands right of the second edit.
            EXPECT_EQ(panel->shpError->x(), panel->edtValue2->geometry().right() + 1 + 3);
        }
        // What was stored reads back as the two values.
        if (c.accepted && !c.stored.isEmpty() && !c.showAll) {
            EXPECT_EQ(field->ValueCount(), 2);
            EXPECT_EQ(field->Values(1).toInt(), QString(c.high).remove(',').toInt());
        }
    }
}

// The list: a value is added once, a wrong one stays in the edit with its error; removing
// selects the item that moved up (or the last); OK stores the list, commas quoted.
TEST(AutoSearchPanels, a_value_list_adds_checks_removes_and_applies) {
    TComponent owner;
    TppAutoSearchField* field = criterion(owner, "Size", T::dtInteger, S::soNotInList, "10,20,30");
    auto dialog = openDialog({field});
    ASSERT_TRUE(dialog);
    auto* panel = qobject_cast<TppInListSearchPanel*>(dialog->Panels().front());
    ASSERT_TRUE(panel);
    struct Step {
        const char* action;  ///< "add" (the text) or "remove" (the row)
        QString text;
        int row;
        QStringList items;
        int current;
        QString editAfter;
        QString error;
    } steps[] = {
        {"add", "40", 0, {"10", "20", "30", "40"}, 3, "", ""},
        {"add", "20", 0, {"10", "20", "30", "40"}, 3, "", ""},
        {"add", "4o", 0, {"10", "20", "30", "40"}, 3, "4o", "4o is not a valid number."},
        {"add", "1,500", 0, {"10", "20", "30", "40", "1500"}, 4, "", ""},
        {"add", "1500", 0, {"10", "20", "30", "40", "1500"}, 4, "", ""},
        {"remove", "", 1, {"10", "30", "40", "1500"}, 1, "", ""},
        {"remove", "", 3, {"10", "30", "40"}, 2, "", ""},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE((QString(s.action) + " " + s.text).toStdString());
        if (QString(s.action) == "add") {
            edit(panel)->setText(s.text);
            Click(panel, "btnAdd");
        } else {
            list(panel)->setCurrentRow(s.row);
            Click(panel, "btnRemove");
        }
        QStringList items;
        for (int i = 0; i < list(panel)->count(); ++i) items << list(panel)->item(i)->text();
        EXPECT_EQ(items, s.items);
        EXPECT_EQ(list(panel)->currentRow(), s.current);
        EXPECT_EQ(edit(panel)->text(), s.editAfter);
        EXPECT_EQ(panel->lblError->isVisible(), !s.error.isEmpty());
        if (!s.error.isEmpty()) {
            EXPECT_EQ(panel->lblError->text(), s.error);
        }
    }
    edit(panel)->clear();
    Click(dialog.get(), "btnOK");
    EXPECT_EQ(dialog->result(), int(QDialog::Accepted));
    EXPECT_EQ(field->SearchExpression(), "10,30,40");
    EXPECT_EQ(field->ValueCount(), 3);
}

// A click on a switched-off value takes it back into the search; the first panel takes the
// focus when the dialog opens.
TEST(AutoSearchPanels, a_click_on_the_values_clears_show_all_values) {
    TComponent owner;
    TppAutoSearchField* section = criterion(owner, "Section", T::dtString, S::soEqual, "admin");
    section->SetShowAllValues(true);
    TppAutoSearchField* size = criterion(owner, "Size", T::dtInteger, S::soBetween, "1,2");
    size->SetShowAllValues(true);
    auto dialog = openDialog({section, size});
    ASSERT_TRUE(dialog);
    for (TppAutoSearchPanel* panel : dialog->Panels()) {
        SCOPED_TRACE(panel->objectName().toStdString());
        EXPECT_TRUE(panel->chkShowAll->isChecked());
        EXPECT_FALSE(edit(panel)->isEnabled());
        // A click beside the values changes nothing.
        QTest::mouseClick(panel->lblOpening, Qt::LeftButton, {}, panel->lblOpening->rect().center());
        EXPECT_TRUE(panel->chkShowAll->isChecked());
        QLineEdit* last = edit(panel, "edtValue2") ? edit(panel, "edtValue2") : edit(panel);
        QTest::mouseClick(last, Qt::LeftButton, {}, last->rect().center());
        EXPECT_FALSE(panel->chkShowAll->isChecked());
        EXPECT_TRUE(edit(panel)->isEnabled());
        EXPECT_TRUE(last->isEnabled());
    }
    section->SetShowAllValues(false);
    auto reopened = openDialog({section, size});
    reopened->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(reopened.get()));
    ASSERT_TRUE(testsupport::WaitFor([&] { return reopened->focusWidget() == edit(reopened->Panels().front()); }));
    EXPECT_EQ(edit(reopened->Panels().front())->selectedText(), "admin");
}

// The dialog takes the height the panels need, up to its own 500; beyond that the panels
// scroll and the scroll bar gets room beside them.
TEST(AutoSearchPanels, the_dialog_fits_its_panels) {
    TComponent owner;
    QList<TppAutoSearchField*> few, many;
    for (int i = 0; i < 12; ++i) {
        auto* f = criterion(owner, QString("Field%1").arg(i), T::dtString, S::soEqual, "x");
        if (i < 2) few << f;
        many << f;
    }
    auto small = openDialog(few);
    ASSERT_TRUE(small);
    const int panelHeight = small->Panels().front()->GetPanelHeight();
    EXPECT_EQ(small->height(), 42 + 2 * panelHeight);
    EXPECT_GE(small->width(), 438);
    EXPECT_LE(small->width(), 1000);
    EXPECT_EQ(small->width(), std::max(438, small->Notebook()->TotalWidth));
    auto large = openDialog(many);
    ASSERT_TRUE(large);
    EXPECT_EQ(large->height(), 500);
    EXPECT_GT(large->Notebook()->TotalHeight, 500);
    QScrollArea* box = large->Notebook()->ScrollBox;
    ASSERT_TRUE(box);
    EXPECT_TRUE(testsupport::WaitFor([&] { return box->verticalScrollBar()->isVisible(); }));
    EXPECT_FALSE(box->horizontalScrollBar()->isVisible());
}

// A criterion freed while the dialog stands (its report went first) is not touched when the
// dialog goes; the others forget their panels.
TEST(AutoSearchPanels, a_criterion_freed_before_the_dialog_is_left_alone) {
    TComponent owner;
    auto* kept = criterion(owner, "Section", T::dtString, S::soEqual, "admin");
    auto* gone = new TppAutoSearchField;
    gone->SetFieldAlias("Size");
    auto dialog = openDialog({kept, gone});
    ASSERT_TRUE(dialog);
    EXPECT_EQ(kept->Panel(), dialog->Panels().front());
    delete gone;
    dialog.reset();
    EXPECT_EQ(kept->Panel(), nullptr);
}

/// A dialog that chooses a panel class of its own for one criterion and notes every panel made.
class NotingDialog : public TppAutoSearchDialog {
public:
    QStringList made;

protected:
    void GetPanelClass(TppAutoSearchField* aField, TppAutoSearchPanelClass& aPanelClass) override {
        if (aField->FieldAlias() == "Essential") aPanelClass = &TppInListSearchPanel::staticMetaObject;
    }
    void PanelCreated(TppAutoSearchField* aField, TppAutoSearchPanel* aPanel) override {
        made << aField->FieldAlias() + "=" + aPanel->metaObject()->className();
    }
};

// Views stored without a component name (reports written before views were named) are two
// views all the same: a tab each, captioned by the view's user name, never one column.
TEST_F(AutoSearch, criteria_of_two_unnamed_data_views_stand_on_a_tab_each) {
    auto* first = new TdaDataView(&owner);
    first->SetUserName("qryPackages");
    auto* second = new TdaDataView(&owner);
    second->SetUserName("qrySections");
    second->SetAutoSearchTabOrder(1);
    ASSERT_TRUE(first->Name().isEmpty() && second->Name().isEmpty());
    section->SetDataView(second);
    size->SetDataView(first);
    packages->SetDataView(first);
    installed->SetDataView(second);
    const std::unique_ptr<TppAutoSearchDialog> tabbed = openDialog({section, size, packages, installed});
    ASSERT_NE(tabbed, nullptr);
    TppAutoSearchNotebook* book = tabbed->Notebook();
    ASSERT_TRUE(book->PageControl);
    ASSERT_EQ(book->PageControl->count(), 2);
    EXPECT_EQ(book->PageControl->tabText(0), "qryPackages");
    EXPECT_EQ(book->PageControl->tabText(1), "qrySections");
    ASSERT_EQ(tabbed->Panels().size(), 4u);
    const int expected[] = {1, 0, 0, 1};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(book->TabOf(tabbed->Panels()[i]), expected[i]) << i;
}

// A report asks only for the search values of the data it prints: the criteria of a view
// whose pipeline nothing in the report reads are left out; a view read through a detail
// pipeline's master is read too.
TEST_F(AutoSearch, only_the_criteria_of_the_data_views_the_report_reads_are_asked_for) {
    auto* printed = new TppReport(&owner);
    printed->CreateDefaultBands();
    const auto viewWithPipeline = [&](const QString& aName) {
        auto* view = new TdaDataView(&owner);
        view->SetName(aName);
        auto* pipeline = new TppDBPipeline(&owner);
        pipeline->SetName(QStringLiteral("pl") + aName);
        pipeline->SetDataView(view);
        return std::make_pair(view, pipeline);
    };
    const auto [mainView, mainPipeline] = viewWithPipeline("Packages");
    const auto [masterView, masterPipeline] = viewWithPipeline("Sections");
    const auto [unusedView, unusedPipeline] = viewWithPipeline("Maintainers");
    Q_UNUSED(unusedPipeline);
    mainPipeline->SetMasterDataPipeline(masterPipeline);
    auto* text = new TppDBText(&owner);
    text->SetBand(printed->GetBand(TppBandType::btDetail));
    text->SetDataPipeline(mainPipeline);
    QStringList asked;
    for (auto [view, alias] : {std::pair<TdaDataView*, const char*>{mainView, "Package"}, {masterView, "Section"},
                               {unusedView, "Maintainer"}}) {
        auto* f = new TppAutoSearchField(printed);
        f->SetFieldAlias(QString::fromLatin1(alias));
        f->SetDataView(view);
    }
    const report::ReportPageSource pages(printed);
    for (const TppAutoSearchField* f : pages.AutoSearchFields()) asked << f->FieldAlias();
    EXPECT_EQ(asked, (QStringList{"Package", "Section"}));
    // Printed from the view itself, the left-out view is asked for too.
    printed->SetDataPipeline(unusedPipeline);
    asked.clear();
    for (const TppAutoSearchField* f : pages.AutoSearchFields()) asked << f->FieldAlias();
    EXPECT_EQ(asked, (QStringList{"Package", "Section", "Maintainer"}));
}

// Criteria of two data views: a tab each, in the views' tab order; a wrong value marks its
// tab and shows it; while the report is designed a tab moves left and right, and the views
// keep their new order.
TEST_F(AutoSearch, criteria_of_several_data_views_stand_on_a_tab_per_view) {
    auto* designed = new TppReport(&owner);
    designed->AddState(ppsDesignControl);
    auto* packagesView = new TdaDataView(&owner);
    packagesView->SetName("Packages");
    packagesView->SetReport(designed);
    packagesView->SetAutoSearchTabOrder(1);
    auto* sectionsView = new TdaDataView(&owner);
    sectionsView->SetName("Sections");
    sectionsView->SetReport(designed);
    sectionsView->SetAutoSearchTabOrder(0);
    section->SetDataView(sectionsView);
    size->SetDataView(packagesView);
    packages->SetDataView(packagesView);
    installed->SetDataView(sectionsView);

    NotingDialog tabbed;
    tabbed.Criteria = {section, size, packages, installed};
    tabbed.Init();
    tabbed.show();
    TppAutoSearchNotebook* book = tabbed.Notebook();
    ASSERT_TRUE(book->PageControl);
    EXPECT_FALSE(book->ScrollBox);
    ASSERT_EQ(book->PageControl->count(), 2);
    EXPECT_EQ(book->PageControl->tabText(0), "Sections");
    EXPECT_EQ(book->PageControl->tabText(1), "Packages");
    ASSERT_EQ(tabbed.Panels().size(), 4u);
    EXPECT_EQ(book->TabOf(tabbed.Panels()[0]), 0);
    EXPECT_EQ(book->TabOf(tabbed.Panels()[1]), 1);
    EXPECT_EQ(book->TabOf(tabbed.Panels()[2]), 1);
    EXPECT_EQ(book->TabOf(tabbed.Panels()[3]), 0);
    // Each tab's first sentence opens the search.
    for (size_t i : {0u, 1u})
        EXPECT_EQ(tabbed.Panels()[i]->lblOpening->text(), "Show all data where the") << i;
    EXPECT_EQ(tabbed.Panels()[2]->lblOpening->text(), "and the");
    EXPECT_EQ(tabbed.made, QStringList({"Section=TppSimpleSearchPanel", "Size=TppBetweenSearchPanel",
                                        "Package=TppInListSearchPanel", "Essential=TppInListSearchPanel"}));
    // The page control holds the largest tab.
    EXPECT_GE(tabbed.width(), book->TotalWidth);
    expectNothingClipped(tabbed);
    testsupport::GrabToPng(&tabbed, QStringLiteral("report_auto_search_dialog_tabs"));

    // A wrong size on the second tab: that tab is marked and shown, the first is not marked.
    edit(tabbed.Panels()[1])->setText("ten");
    Click(&tabbed, "btnOK");
    EXPECT_EQ(tabbed.result(), 0);
    EXPECT_TRUE(book->TabMarked(1));
    EXPECT_FALSE(book->TabMarked(0));
    EXPECT_EQ(book->PageControl->currentIndex(), 1);
    testsupport::GrabToPng(&tabbed, QStringLiteral("report_auto_search_dialog_tab_marked"));
    edit(tabbed.Panels()[1])->setText("10");
    // A mandatory list left empty keeps the dialog open and marks its tab.
    while (list(tabbed.Panels()[2])->count() > 0) {
        list(tabbed.Panels()[2])->setCurrentRow(0);
        Click(tabbed.Panels()[2], "btnRemove");
    }
    Click(&tabbed, "btnOK");
    EXPECT_EQ(tabbed.result(), 0);
    EXPECT_TRUE(book->TabMarked(1));
    EXPECT_EQ(tabbed.Panels()[2]->lblError->text(), "Search value must be entered.");
    edit(tabbed.Panels()[2])->setText("apt");
    Click(tabbed.Panels()[2], "btnAdd");
    Click(&tabbed, "btnOK");
    EXPECT_FALSE(book->TabMarked(1));
    EXPECT_EQ(tabbed.result(), int(QDialog::Accepted));

    // The tab menu: Left is off on the first tab, Right on the last; moving swaps the views.
    QMenu* menu = book->TabMenu(0);
    ASSERT_TRUE(menu);
    QAction* left = menu->findChild<QAction*>("mniMoveTabLeft");
    QAction* right = menu->findChild<QAction*>("mniMoveTabRight");
    ASSERT_TRUE(left && right);
    EXPECT_EQ(left->text(), "Move Tab &Left");
    EXPECT_EQ(right->text(), "Move Tab &Right");
    EXPECT_FALSE(left->isEnabled());
    EXPECT_TRUE(right->isEnabled());
    right->trigger();
    EXPECT_EQ(book->PageControl->tabText(0), "Packages");
    EXPECT_EQ(packagesView->AutoSearchTabOrder(), 0);
    EXPECT_EQ(sectionsView->AutoSearchTabOrder(), 1);
    EXPECT_EQ(book->TabOf(tabbed.Panels()[0]), 1);
    menu = book->TabMenu(1);
    EXPECT_TRUE(left->isEnabled());
    EXPECT_FALSE(right->isEnabled());
    left->trigger();
    EXPECT_EQ(book->PageControl->tabText(0), "Sections");
    EXPECT_EQ(sectionsView->AutoSearchTabOrder(), 0);
    EXPECT_EQ(packagesView->AutoSearchTabOrder(), 1);

    // Outside the designer the tabs do not move; criteria of one view need no tabs.
    designed->RemoveState(ppsDesignControl);
    TppAutoSearchDialog fixed;
    fixed.Criteria = {section, size};
    fixed.Init();
    ASSERT_TRUE(fixed.Notebook()->PageControl);
    EXPECT_FALSE(fixed.Notebook()->TabsMovable);
    EXPECT_FALSE(fixed.Notebook()->TabMenu(0));
    TppAutoSearchDialog single;
    single.Criteria = {size, packages};
    single.Init();
    EXPECT_FALSE(single.Notebook()->PageControl);
    EXPECT_TRUE(single.Notebook()->ScrollBox);
}

// Three data views stand in their tab order; a view whose order is not its tab's index takes
// the index, and moves keep the orders equal to the tabs' places.
TEST(AutoSearchTabs, tabs_follow_the_views_tab_order_and_moves_rewrite_it) {
    TComponent owner;
    auto* designed = new TppReport(&owner);
    designed->AddState(ppsDesignControl);
    struct View {
        const char* name;
        int order;
    } views[] = {{"Orders", 7}, {"Customers", 3}, {"Parts", 12}};
    QList<TppAutoSearchField*> criteria;
    std::vector<TdaDataView*> made;
    for (const View& v : views) {
        auto* view = new TdaDataView(&owner);
        view->SetName(v.name);
        view->SetReport(designed);
        view->SetAutoSearchTabOrder(v.order);
        made.push_back(view);
        auto* field = criterion(owner, QString(v.name) + "No", T::dtInteger, S::soEqual, "1");
        field->SetDataView(view);
        criteria << field;
    }
    auto dialog = openDialog(criteria);
    ASSERT_TRUE(dialog);
    TppAutoSearchNotebook* book = dialog->Notebook();
    ASSERT_TRUE(book->PageControl);
    ASSERT_TRUE(book->TabsMovable);
    auto tabs = [&] {
        QStringList names;
        for (int i = 0; i < book->PageControl->count(); ++i) names << book->PageControl->tabText(i);
        return names;
    };
    auto orders = [&] {
        QList<int> list;
        for (TdaDataView* v : made) list << v->AutoSearchTabOrder();
        return list;
    };
    EXPECT_EQ(tabs(), QStringList({"Customers", "Orders", "Parts"}));
    EXPECT_EQ(orders(), QList<int>({1, 0, 2}));
    // A right click on a tab opens the menu for that tab.
    QTabBar* bar = book->PageControl->tabBar();
    QContextMenuEvent click(QContextMenuEvent::Mouse, bar->tabRect(2).center(), bar->mapToGlobal(bar->tabRect(2).center()));
    QApplication::sendEvent(bar, &click);
    auto* menu = dialog->findChild<QMenu*>("TabMenu");
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(book->PageControl->currentIndex(), 2);
    EXPECT_TRUE(menu->findChild<QAction*>("mniMoveTabLeft")->isEnabled());
    EXPECT_FALSE(menu->findChild<QAction*>("mniMoveTabRight")->isEnabled());
    menu->close();
    struct Move {
        int tab;
        const char* item;
        QStringList tabs;
        QList<int> orders;  ///< Orders, Customers, Parts
    } moves[] = {
        {1, "mniMoveTabRight", {"Customers", "Parts", "Orders"}, {2, 0, 1}},
        {1, "mniMoveTabLeft", {"Parts", "Customers", "Orders"}, {2, 1, 0}},
        {2, "mniMoveTabLeft", {"Parts", "Orders", "Customers"}, {1, 2, 0}},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.tab);
        QMenu* menu = book->TabMenu(m.tab);
        ASSERT_TRUE(menu);
        menu->findChild<QAction*>(m.item)->trigger();
        EXPECT_EQ(tabs(), m.tabs);
        EXPECT_EQ(orders(), m.orders);
    }
    // Each panel moved with its tab.
    for (TppAutoSearchPanel* panel : dialog->Panels())
        EXPECT_EQ(book->PageControl->tabText(book->TabOf(panel)) + "No", panel->AutoSearchField()->FieldAlias());
}

}  // namespace
