/*
 * Ties the output side's custom dialog types to the windows that implement them, and takes those
 * ties away again; both functions must name the same types.
 */
#include "report/output/gui/output_forms.h"

#include "report/output/gui/auto_search_dialog.h"
#include "report/output/gui/cancel_dialog.h"
#include "report/output/gui/print_dialog.h"
#include "report/output/gui/print_preview.h"
#include "report/output/gui/printer_properties.h"
#include "report/output/printer.h"

namespace report {

void RegisterOutputForms() {
    RegisterForm<TppCustomCancelDialog, TppCancelDialog>();
    RegisterForm<TppCustomPreviewer, TppPrintPreview>();
    RegisterForm<TppCustomPrintDialog, TppPrintDialog>();
    RegisterForm<TppCustomAutoSearchDialog, TppAutoSearchDialog>();
    // This window is set as a plain function instead of a registered form, so it is removed by
    // setting null.
    TppCustomPrinter::SetPropertiesWindow(&TppPrinterProperties::Run);
}

void UnRegisterOutputForms() {
    UnRegisterForm<TppCustomCancelDialog>();
    UnRegisterForm<TppCustomPreviewer>();
    UnRegisterForm<TppCustomPrintDialog>();
    UnRegisterForm<TppCustomAutoSearchDialog>();
    TppCustomPrinter::SetPropertiesWindow(nullptr);
}

}  // namespace report
