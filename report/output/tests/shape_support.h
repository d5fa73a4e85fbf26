#pragma once

// What the generated report shapes share (report_shapes.h, nested_shapes.h): a draw from a
// fixed seed, tables made from rows, sqlite3's answers on a table file, and placing bands and
// components on a report.

#include "report/model/band.h"
#include "report/model/custom_report.h"

#include "platform/db/field_def.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <random>
#include <vector>

class TppPrinterSetup;
class TppReport;

namespace shapesupport {

constexpr int kMm = 1000;

/// Draws from a fixed seed the same way on every machine (the engine's output is specified;
/// the standard distributions are not).
class Draw {
public:
    explicit Draw(unsigned aSeed) : m_engine(aSeed) {}
    int Between(int aLow, int aHigh) { return aLow + int(m_engine() % unsigned(aHigh - aLow + 1)); }
    bool Chance(int aPercent) { return Between(1, 100) <= aPercent; }

private:
    std::mt19937 m_engine;
};

/// Rows of a query on a table file, read with sqlite3 itself, each row's columns as texts
/// (a null column as an empty text).
std::vector<QStringList> sqlRows(const QString& aFile, const QString& aQuery);

/// Makes the table aName in aFolder with the rows given (each row's values in field order).
void makeTable(const QString& aFolder, const QString& aName, const db::TableDef& aDef,
               const std::vector<QVariantList>& aRows);

/// Gives a printer setup this paper size and these margins (mm-thousandths) through its
/// setters in millimetres, as the page setup dialog does.
void setPaper(TppPrinterSetup* aSetup, int aWidth, int aHeight, int aLeft, int aRight, int aTop, int aBottom);

/// Prints the report to the page archive aFile through a producer, without dialogs; what the
/// run raises goes on to the caller.
void printArchive(TppReport* aReport, const QString& aFile);

/// A component of class T named aName in aBand at the given place (mm-thousandths).
template <class T>
T* place(TppBand* aBand, const QString& aName, int aLeft, int aTop, int aHeight, int aWidth) {
    auto* c = new T(aBand->Owner());
    c->SetName(aName);
    c->SetBand(aBand);
    c->SetmmBounds(aLeft, aTop, aHeight, aWidth);
    return c;
}

/// A band of class T named aName joined to aReport, aHeight high.
template <class T>
T* addBand(TppCustomReport* aReport, TComponent* aOwner, const QString& aName, int aHeight) {
    auto* b = new T(aOwner);
    b->SetName(aName);
    b->SetReport(aReport);
    b->SetmmHeight(aHeight);
    return b;
}

}  // namespace shapesupport
