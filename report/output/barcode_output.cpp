/*
 * Sizes barcode commands and paints them on a screen bitmap or a printer canvas. Each prepare
 * function has the command measure itself at a resolution; the matching paint function reads the
 * command's draw rectangle and lets it render there. No state is kept here: the size lives in the
 * command.
 */
#include "report/output/barcode_output.h"

#include "report/page/draw_barcode.h"
#include "report/page/printer_setup.h"
#include "report/page/units.h"

#include <QPainter>

namespace report {

void PrepareBarCodeForScreen(TppDrawBarCode& aCommand) {
    if (const PrinterResolution* printer = GlobalPrinterResolution()) {
        aCommand.Measure(printer->PixelsPerInchX(), printer->PixelsPerInchY());
        aCommand.TakeMeasuredSize(printer->PixelsPerInchX(), printer->PixelsPerInchY());
    } else {
        const int screen = ScreenPixelsPerInch();
        aCommand.Measure(screen, screen);
        aCommand.TakeMeasuredSize(screen, screen);
    }
}

void PaintBarCodeOnScreen(TppDrawBarCode& aCommand, QImage& aBitmap) {
    const int screen = ScreenPixelsPerInch();
    const QRect r = aCommand.GetDrawRect();
    QPainter painter(&aBitmap);
    // Without smoothing, scaled bars keep hard edges instead of blending into grey at their
    // borders.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // The symbol's picture stretched into its rectangle; only the part the bitmap shows is made.
    aCommand.RenderScaled(painter, QRect(r.left(), r.top(), r.width(), r.height()), screen, screen);
}

void PrepareBarCodeForPrinter(TppDrawBarCode& aCommand, int aResolutionX, int aResolutionY) {
    aCommand.MeasureForPrinter(aResolutionX, aResolutionY);
}

void PaintBarCodeOnPrinter(TppDrawBarCode& aCommand, QPainter& aPainter, int aResolutionX, int aResolutionY) {
    const bool was = aCommand.Printing();
    // The flag is raised for this Render and then put back to its earlier value, so a command
    // already marked as printing stays marked.
    aCommand.SetPrinting(true);
    aCommand.Render(aPainter, aCommand.GetDrawRect().topLeft(), aResolutionX, aResolutionY);
    aCommand.SetPrinting(was);
}

}  // namespace report
