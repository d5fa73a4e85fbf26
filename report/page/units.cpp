#include "report/page/units.h"
#include "report/page/length_bounds.h"

#include "platform/format/number_format.h"
#include "platform/format/number_parse.h"
#include "platform/stream/value.h"

#include <QGuiApplication>
#include <QScreen>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>

namespace report {

namespace units_detail {
std::atomic<const ScreenScale*> g_settledScale{nullptr};
}  // namespace units_detail

namespace {

std::atomic<int> g_screenOverride{0};

/// The screen's answer, kept for the application it was asked under (0: ask again). Asking
/// the windowing system took most of a length's conversion to screen pixels; the answer is
/// forgotten when the primary screen changes, its resolution changes or the application goes.
std::atomic<int> g_keptPpi{0};
std::atomic<const QCoreApplication*> g_keptFor{nullptr};
std::mutex g_screenLock;
const QCoreApplication* g_watched = nullptr;  ///< the application whose screens tell us (under the lock)

/// What ScreenPixelsPerInch answers now, when it is known (0: work it out): the override, or
/// the screen's answer kept for the running application. Each change of either (an override
/// set or removed, the screen's answer kept or forgotten, the application gone) sets it again
/// under the lock, so a length's conversion reads one value.
std::atomic<int> g_now{0};

/// Under the lock: the scale of aPixelsPerInch (> 0), made the first time it settles and kept
/// (never freed: a conversion on another thread may hold it).
const ScreenScale* scaleOf(int aPixelsPerInch) {
    static auto* const made = new std::map<int, std::unique_ptr<const ScreenScale>>;
    auto& scale = (*made)[aPixelsPerInch];
    if (!scale) {
        // The Extended steps' factors (0.03937 at extended precision), each rounded once to a double.
        const long double ppi = aPixelsPerInch;
        scale = std::make_unique<const ScreenScale>(
            ScreenScale{aPixelsPerInch, double(1000.0L / ppi / 0.03937L), double(0.03937L * ppi / 1000.0L)});
    }
    return scale.get();
}

/// Under the lock: g_now from the override and the kept answer, and its scale.
void settleNow() {
    const int forced = g_screenOverride.load(std::memory_order_relaxed);
    const QCoreApplication* keptFor = g_keptFor.load(std::memory_order_acquire);
    const int kept = keptFor ? g_keptPpi.load(std::memory_order_acquire) : 0;
    const int now = forced > 0 ? forced : kept;
    units_detail::g_settledScale.store(now > 0 ? scaleOf(now) : nullptr, std::memory_order_release);
    g_now.store(now, std::memory_order_release);
}

void forgetScreen() {
    const std::lock_guard<std::mutex> lock(g_screenLock);
    g_keptPpi.store(0, std::memory_order_release);
    settleNow();
}

void watchScreen(QScreen* aScreen, QObject* aContext) {
    if (aScreen) QObject::connect(aScreen, &QScreen::logicalDotsPerInchChanged, aContext, [] { forgetScreen(); });
}

/// Under the lock: connects the application's notices once per application.
void watchApplication(QCoreApplication* aApp) {
    if (g_watched == aApp) return;
    g_watched = aApp;
    QObject::connect(aApp, &QObject::destroyed, [] {
        const std::lock_guard<std::mutex> lock(g_screenLock);
        g_keptPpi.store(0, std::memory_order_release);
        g_keptFor.store(nullptr, std::memory_order_release);
        g_watched = nullptr;
        settleNow();
    });
    if (auto* gui = qobject_cast<QGuiApplication*>(aApp)) {
        QObject::connect(gui, &QGuiApplication::primaryScreenChanged, gui, [gui](QScreen* aScreen) {
            watchScreen(aScreen, gui);
            forgetScreen();
        });
        for (QScreen* screen : QGuiApplication::screens()) watchScreen(screen, gui);
    }
}

int askScreen() {
    const std::lock_guard<std::mutex> lock(g_screenLock);
    QCoreApplication* app = QCoreApplication::instance();
    int ppi = 96;
    if (qobject_cast<QGuiApplication*>(app)) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const int asked = qRound(screen->logicalDotsPerInchY());
            if (asked > 0) ppi = asked;
        }
    }
    if (app) watchApplication(app);
    g_keptFor.store(app, std::memory_order_release);
    g_keptPpi.store(ppi, std::memory_order_release);
    settleNow();
    return ppi;
}

}  // namespace

namespace {

/// ScreenPixelsPerInch when no answer is settled yet (g_now is 0).
[[gnu::noinline]] int unsettledScreenPixelsPerInch() {
    const int forced = g_screenOverride.load(std::memory_order_relaxed);
    if (forced > 0) return forced;
    const int kept = g_keptPpi.load(std::memory_order_acquire);
    if (kept > 0 && g_keptFor.load(std::memory_order_acquire) == QCoreApplication::instance()) return kept;
    return askScreen();
}

}  // namespace

int ScreenPixelsPerInch() {
    // (The settled answer alone on the way: a screen-pixel length read or written asks at
    // every conversion, and the other ways' frame cost more than the load.)
    if (const int now = g_now.load(std::memory_order_acquire); now > 0) [[likely]] return now;
    return unsettledScreenPixelsPerInch();
}

void SetScreenPixelsPerInch(int pixelsPerInch) {
    const std::lock_guard<std::mutex> lock(g_screenLock);
    g_screenOverride.store(std::max(0, pixelsPerInch), std::memory_order_relaxed);
    settleNow();
}

}  // namespace report

namespace {

using Extended = long double;
constexpr Extended kInchesPerMM = 0.03937L;

/// Round half to even (the default rounding mode), clamped to a 32-bit length. (rint gives
/// nearbyint's value; nearbyint's saving and restoring of the floating-point environment was
/// most of a script's read of a component's Left.)
int roundLength(Extended v) {
    const Extended r = std::rint(v);
    if (!(r >= std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();  // also NaN
    if (r > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    return static_cast<int>(r);
}

int truncLength(Extended v) {
    if (!(v >= std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    return static_cast<int>(v);
}

int screenPPI() { return report::ScreenPixelsPerInch(); }

int printerPPI(int aResolution, const report::PrinterResolution* aPrinter) {
    if (!aPrinter) return screenPPI();
    const int ppi = aResolution == report::kVertical ? aPrinter->PixelsPerInchY() : aPrinter->PixelsPerInchX();
    return ppi > 0 ? ppi : screenPPI();
}

}  // namespace

namespace {

/// float(Extended(aCount) / 10000) for a whole count: through a double quotient (correctly
/// rounded), unless the double lies exactly half way between two floats, where the Extended
/// quotient (a closer value, rounded twice) decides. (No count a 32-bit length gives in inches,
/// |count| <= 845,466,000, lands there: every one was tried. The check stays for safety.)
inline float tenThousandthsToFloat(int aCount) {
    const double q = double(aCount) / 10000.0;
    std::uint64_t bits;
    std::memcpy(&bits, &q, sizeof bits);
    if ((bits & ((std::uint64_t(1) << 29) - 1)) == (std::uint64_t(1) << 28))
        return float(Extended(aCount) / 10000);
    return float(q);
}

constexpr double kInchesPerMMDouble = 0.03937;
/// Ten-thousandths of an inch an mm-thousandth, and mm-thousandths an inch: the Extended
/// steps' factors rounded once to a double (products in place of quotients; the rounding
/// decided as RoundedInDouble tells).
constexpr double kTenThousandthInchesPerThousandth = double(kInchesPerMM * 10000 / 1000);
constexpr double kThousandthsPerInch = double(1000 / kInchesPerMM);

}  // namespace

float ppFromMMThousandths(int aValue, TppUnitType aUnits, int aResolution, const report::PrinterResolution* aPrinter) {
    const auto inches = [aValue] { return Extended(aValue) / 1000 * kInchesPerMM; };
    int rounded = 0;
    switch (aUnits) {
    case TppUnitType::utScreenPixels: {
        if (const report::ScreenScale* scale = report::SettledScreenScale())
            if (report::RoundedInDouble(double(aValue) * scale->pixelsPerThousandth, rounded)) return float(rounded);
        const int ppi = screenPPI();
        if (report::RoundedInDouble(double(aValue) / 1000 * kInchesPerMMDouble * ppi, rounded)) return float(rounded);
        return float(roundLength(inches() * ppi));
    }
    case TppUnitType::utInches:
        if (report::RoundedInDouble(double(aValue) * kTenThousandthInchesPerThousandth, rounded))
            return tenThousandthsToFloat(rounded);
        return float(Extended(roundLength(inches() * 10000)) / 10000);
    // Millimetres in double, without the x87 unit (a script's read of a component's Left).
    case TppUnitType::utMillimeters: return ppMillimetresFromThousandths(aValue);
    case TppUnitType::utPrinterPixels: {
        const int ppi = printerPPI(aResolution, aPrinter);
        if (report::RoundedInDouble(double(aValue) / 1000 * kInchesPerMMDouble * ppi, rounded)) return float(rounded);
        return float(roundLength(inches() * ppi));
    }
    case TppUnitType::utMMThousandths: return float(aValue);
    }
    return 0;
}

int ppToMMThousandths(TppUnitType aUnits, int aResolution, const report::PrinterResolution* aPrinter, float aValue) {
    // (The Extended is made only where the conversion needs it: millimetres go in double, the
    // other units too where the double decides the rounding.)
    const auto extended = [aValue] { return Extended(aValue); };
    int rounded = 0;
    switch (aUnits) {
    case TppUnitType::utInches:
        if (report::RoundedInDouble(double(aValue) * kThousandthsPerInch, rounded)) return rounded;
        return roundLength(extended() / kInchesPerMM * 1000);
    // (A float times 1000 is exact in a double, 24 bits and 10: the same number roundLength rounds.)
    case TppUnitType::utMillimeters: return ppThousandthsFromMillimetres(aValue);
    case TppUnitType::utPrinterPixels: {
        const int ppi = printerPPI(aResolution, aPrinter);
        if (report::RoundedInDouble(double(aValue) / ppi / kInchesPerMMDouble * 1000, rounded)) return rounded;
        return roundLength(extended() / ppi / kInchesPerMM * 1000);
    }
    case TppUnitType::utScreenPixels: {
        if (const report::ScreenScale* scale = report::SettledScreenScale())
            if (report::RoundedInDouble(double(aValue) * scale->thousandthsPerPixel, rounded)) return rounded;
        const int ppi = screenPPI();
        if (report::RoundedInDouble(double(aValue) / ppi / kInchesPerMMDouble * 1000, rounded)) return rounded;
        return roundLength(extended() / ppi / kInchesPerMM * 1000);
    }
    case TppUnitType::utMMThousandths: return truncLength(extended());
    }
    return 0;
}

float ppFromScreenPixels(int aPixels, TppUnitType aUnits, int aResolution, const report::PrinterResolution* aPrinter) {
    const int mm = ppToMMThousandths(TppUnitType::utScreenPixels, aResolution, aPrinter, float(aPixels));
    return ppFromMMThousandths(mm, aUnits, aResolution, aPrinter);
}

int ppToScreenPixels(TppUnitType aUnits, int aResolution, const report::PrinterResolution* aPrinter, float aValue) {
    const int mm = ppToMMThousandths(aUnits, aResolution, aPrinter, aValue);
    return truncLength(ppFromMMThousandths(mm, TppUnitType::utScreenPixels, aResolution, aPrinter));
}

float ppFromTenthsMM(int aValue, TppUnitType aUnits, int aResolution, const report::PrinterResolution* aPrinter) {
    const int mm = truncLength(Extended(aValue) * 100);
    switch (aUnits) {
    case TppUnitType::utScreenPixels:
    case TppUnitType::utPrinterPixels: return ppFromMMThousandths(mm, aUnits, aResolution, aPrinter);
    case TppUnitType::utInches: {
        const int pixels = ppToScreenPixels(TppUnitType::utMMThousandths, aResolution, aPrinter, float(mm));
        return ppFromScreenPixels(pixels, TppUnitType::utInches, aResolution, aPrinter);
    }
    case TppUnitType::utMillimeters: return float(roundLength(Extended(aValue) / 10));
    case TppUnitType::utMMThousandths: return float(mm);
    }
    return 0;
}

int ppToTenthsMM(TppUnitType aUnits, int aResolution, const report::PrinterResolution* aPrinter, float aValue) {
    switch (aUnits) {
    case TppUnitType::utScreenPixels:
    case TppUnitType::utPrinterPixels: return ppToMMThousandths(aUnits, aResolution, aPrinter, aValue) / 100;
    case TppUnitType::utInches: {
        const int pixels = ppToScreenPixels(TppUnitType::utInches, aResolution, aPrinter, aValue);
        const float mm = ppFromScreenPixels(pixels, TppUnitType::utMMThousandths, aResolution, aPrinter);
        return truncLength(Extended(mm) / 100);
    }
    case TppUnitType::utMillimeters: return roundLength(Extended(aValue) * 10);
    case TppUnitType::utMMThousandths: return roundLength(Extended(aValue) / 100);
    }
    return 0;
}

void ppConvertListFromMM(QStringList& aList, TppUnitType aUnits, int aResolution,
                         const report::PrinterResolution* aPrinter) {
    for (QString& item : aList) {
        bool ok = false;
        int mm = item.trimmed().toInt(&ok);
        if (!ok) mm = 0;
        const float value = ppFromMMThousandths(mm, aUnits, aResolution, aPrinter);
        item = format::FloatToStrF(value, format::FloatFormat::General, 7, 0);
    }
}

void ppConvertListToMM(QStringList& aList, TppUnitType aUnits, int aResolution,
                       const report::PrinterResolution* aPrinter) {
    for (QString& item : aList) {
        const double value = format::TryStrToFloat(item).value_or(0.0);
        item = QString::number(ppToMMThousandths(aUnits, aResolution, aPrinter, float(value)));
    }
}

void ppGetTabStopPixels(TppUnitType aUnits, const QStringList& aTabStops, std::vector<int>& aPositions,
                        const report::PrinterResolution* aPrinter, int& aCount) {
    if (aUnits != TppUnitType::utScreenPixels && aUnits != TppUnitType::utPrinterPixels) return;
    aCount = 0;
    aPositions.clear();
    for (const QString& item : aTabStops) {
        bool ok = false;
        const int mm = item.trimmed().toInt(&ok);
        if (!ok) continue;
        aPositions.push_back(truncLength(ppFromMMThousandths(mm, aUnits, report::kHorizontal, aPrinter)));
        ++aCount;
    }
}

int ppReadMMValue(const stream::Value& aValue) { return report::ReadBoundedLength(aValue); }
