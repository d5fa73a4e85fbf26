#pragma once

// The design changes the write matrix makes to View 0 ("Books") of the small database;
// shared with the helper program that is killed while it saves one.

#include "core/view_control.h"

#include <functional>
#include <iterator>

namespace coretest {

struct Customisation {
    const char* name;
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

}  // namespace coretest
