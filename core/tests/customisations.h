#pragma once

// The design changes the write matrix makes to View 0 ("Books") of the small database;
// shared with the helper program that is killed while it saves one.

#include "core/product_tables.h"
#include "core/view_control.h"
#include "core/view_tables.h"

#include "platform/db/database.h"
#include "platform/ui/dialog_service.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace coretest {

struct Customisation {
    const char* name = nullptr;
    std::function<void(TViewControl&)> change;  ///< the design change on View 0 (Books)
};

inline const Customisation kCustomisations[] = {
    {"adding a field",
     [](TViewControl& views) {
         const int f = views.AddNewField(0);
         views.SetFieldName(0, f, "Publisher");
         views.SetFieldType(0, f, u'S');
         views.SetFieldLength(0, f, 40);
         views.SetFieldLabelCaption(0, f, "Publisher");
     }},
    {"renaming and lengthening a field",
     [](TViewControl& views) {
         views.RememberOriginalField(0, 0);
         views.SetFieldName(0, 0, "BookTitle");
         views.SetFieldLength(0, 0, 90);
     }},
    {"deleting a field", [](TViewControl& views) { views.SetFieldMarkedForDelete(0, 1, true); }},
    {"adding one field and renaming another",
     [](TViewControl& views) {
         const int f = views.AddNewField(0);
         views.SetFieldName(0, f, "Edition");
         views.SetFieldType(0, f, u'N');
         views.RememberOriginalField(0, 2);
         views.SetFieldName(0, 2, "Location");
     }},
};

inline constexpr int kCustomisationCount = int(std::size(kCustomisations));

/// A design change of View 0 drawn from `seed`, for the generated kill cases: one to three
/// steps, each one of
///   - adding a field: a type of S (length 5 to 80), N, F, D or B, named from a word list;
///   - renaming a field (of any type) to a name no field has;
///   - changing a field's type (to another of S, N, F, D, B; an S field gets a length);
///   - changing an S field's length (shorter or longer, 5 to 80);
///   - marking a field for deletion (while more than one field stays).
/// Left out: changes to View 1, changes of labels, layout and colours only (no column and no
/// word index changes), a field added and deleted in the same save, and a step on a field an
/// earlier step of the same change added or marked (the customize window offers those, but
/// their columns go the ways the steps above take). `name` says what was drawn.
inline Customisation GeneratedCustomisation(unsigned seed, std::string& name) {
    std::mt19937 rng(seed);
    auto pick = [&rng](int n) { return int(rng() % unsigned(n)); };
    static const char* const kWords[] = {"Publisher", "Edition", "Translator", "Printer", "Binding", "Series",
                                         "Imprint", "Language", "Acquired", "Signed", "Donor", "Condition"};
    static const char kTypes[] = {'S', 'N', 'F', 'D', 'B'};
    struct Step {
        int kind;      ///< 0 add, 1 rename, 2 retype, 3 length, 4 delete
        int field;     ///< a field of the View as it was (steps 1 to 4)
        QString text;  ///< a new name
        QChar type;
        int length;
    };
    std::vector<Step> steps;
    const int count = 1 + pick(3);
    std::vector<char> touched(3, 0);  // Books has three fields
    int deleted = 0;
    std::vector<int> names(std::size(kWords));
    for (int i = 0; i < int(names.size()); ++i) names[size_t(i)] = i;
    std::shuffle(names.begin(), names.end(), rng);
    size_t nextName = 0;
    for (int i = 0; i < count; ++i) {
        Step st{pick(5), pick(3), {}, QChar(), 0};
        if (st.kind != 0 && touched[size_t(st.field)]) st.kind = 0;
        if (st.kind == 4 && deleted + 1 >= 3) st.kind = 0;
        if (st.kind == 0 || st.kind == 1) st.text = QString::fromLatin1(kWords[names[nextName++]]);
        if (st.kind == 0 || st.kind == 2) st.type = QChar::fromLatin1(kTypes[pick(5)]);
        st.length = 5 + pick(76);
        if (st.kind != 0) touched[size_t(st.field)] = 1;
        if (st.kind == 4) ++deleted;
        steps.push_back(st);
        static const char* const kKinds[] = {"add", "rename", "retype", "length", "delete"};
        name += std::string(i ? ", " : "") + kKinds[st.kind] + " " +
                (st.kind == 0 ? st.text.toStdString() : std::to_string(st.field)) +
                (st.type.isNull() ? std::string() : std::string(" ") + char(st.type.toLatin1()));
    }
    return {"generated", [steps](TViewControl& views) {
                for (const Step& st : steps) {
                    if (st.kind == 0) {
                        const int f = views.AddNewField(0);
                        views.SetFieldName(0, f, st.text);
                        views.SetFieldType(0, f, st.type);
                        views.SetFieldLength(0, f, st.type == u'S' ? short(st.length) : short(0));
                        views.SetFieldLabelCaption(0, f, st.text);
                        continue;
                    }
                    if (st.kind == 4) {
                        views.SetFieldMarkedForDelete(0, st.field, true);
                        continue;
                    }
                    views.RememberOriginalField(0, st.field);
                    if (st.kind == 1) views.SetFieldName(0, st.field, st.text);
                    if (st.kind == 2) {
                        if (st.type == views.GetFieldType(0, st.field)) continue;
                        views.SetFieldType(0, st.field, st.type);
                        views.SetFieldLength(0, st.field, st.type == u'S' ? short(st.length) : short(0));
                    }
                    if (st.kind == 3 && views.GetFieldType(0, st.field) == u'S')
                        views.SetFieldLength(0, st.field, short(st.length));
                }
            }};
}

/// Saves View 0's pending design as the end of customize mode does: the columns and the
/// settings, then the View's word index built again over its table's text columns, and the
/// record of the change removed once it is; a rebuild that fails (the word table held by
/// another program, a failing disk) is said, as the program says it, and leaves the record
/// for the next open. A failed save raises as SaveViewDefinition does.
inline TViewControl::ColumnOutcome SaveCustomisation(TViewControl& views, core::ViewTables& tables,
                                                     const QString& folder) {
    TViewControl::ColumnOutcome outcome = views.SaveViewDefinition(0, true);
    if (!outcome.IndexRecord) return outcome;
    const QString name = views.ViewDefs[0].DataTableName;
    const QString tableFile = core::ViewTableFile(name);
    tables.CloseDictTables();
    try {
        core::RebuildWordIndexOver(folder, tableFile, core::ViewDictTableFile(name),
                                   core::TextFieldNames(db::ReadTableDef(folder, tableFile)));
    } catch (const std::exception& e) {
        outcome.IndexRecord->Release();
        tables.OpenDictTables();
        ui::Message(QStringLiteral("The search index of the View \"%1\" could not be rebuilt: %2")
                        .arg(views.GetViewName(0), QString::fromUtf8(e.what())),
                    ui::MessageKind::Warning, ui::Button::Ok);
        return outcome;
    }
    tables.OpenDictTables();
    outcome.IndexRecord->Done();
    return outcome;
}

}  // namespace coretest
