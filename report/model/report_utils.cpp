/*
 * Implements the shared helpers as free functions that keep no state between calls, apart from the
 * off-screen canvas class. The property routines go through findProperty and answer a neutral
 * value, or do nothing, when the name is unknown. The measuring routines work at the screen's
 * resolution, while the canvas takes the resolution of the device it is made for and must be drawn
 * on before DrawToDevice copies it out.
 */
#include "report/model/report_utils.h"

#include <QCoreApplication>

#include "report/model/script_adapter.h"
#include "report/page/units.h"

#include "platform/paint/text_metrics.h"

#include <QDir>
#include <QGuiApplication>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QPaintDevice>
#include <QScreen>
#include <QTemporaryFile>

#include <algorithm>
#include <cmath>

namespace {

std::optional<QMetaProperty> findProperty(const QObject* o, const QString& name) {
    if (!o) return std::nullopt;
    const QMetaObject* mo = o->metaObject();
    // The search starts behind QObject's own properties, so objectName is not found. When two
    // classes of the chain declare the same name, the lower index, which is the base class's,
    // wins.
    for (int i = QObject::staticMetaObject.propertyCount(); i < mo->propertyCount(); ++i)
        if (raNameIs(name, mo->property(i).name())) return mo->property(i);
    return std::nullopt;
}

}  // namespace

bool ppHasProperty(const QObject* aObject, const QString& aName) { return findProperty(aObject, aName).has_value(); }

int ppGetOrdPropValue(const QObject* aObject, const QString& aName) {
    const auto p = findProperty(aObject, aName);
    if (!p) return 0;
    const QVariant v = p->read(aObject);
    // A character property answers its UTF-16 code, for example 65 for "A".
    if (v.metaType().id() == QMetaType::QChar) return v.toChar().unicode();
    return v.toInt();
}

QString ppGetStrPropValue(const QObject* aObject, const QString& aName) {
    const auto p = findProperty(aObject, aName);
    return p ? p->read(aObject).toString() : QString();
}

void ppSetOrdPropValue(QObject* aObject, const QString& aName, int aValue) {
    const auto p = findProperty(aObject, aName);
    if (!p) return;
    QVariant v(aValue);
    // Any value but 0 becomes true. Other types get the integer converted to the property's own
    // type first, where such a conversion exists.
    if (p->metaType().id() == QMetaType::Bool) v = QVariant(aValue != 0);
    else if (v.canConvert(p->metaType())) v.convert(p->metaType());
    p->write(aObject, v);
}

void ppSetStrPropValue(QObject* aObject, const QString& aName, const QString& aValue) {
    const auto p = findProperty(aObject, aName);
    if (p) p->write(aObject, aValue);
}

void ppSetMethodPropValue(QObject* aObject, const QString& aName, const TMethod& aMethod) {
    const auto p = findProperty(aObject, aName);
    // The type has to match exactly, so a property that merely shares the name is left alone.
    if (p && p->metaType() == QMetaType::fromType<TMethod>()) p->write(aObject, QVariant::fromValue(aMethod));
}

TMethod ppMakeMethod(QObject* aObject, const QString& aMethodName) {
    if (!aObject) return {};
    const QMetaObject* mo = aObject->metaObject();
    for (int i = QObject::staticMetaObject.methodCount(); i < mo->methodCount(); ++i) {
        const QMetaMethod m = mo->method(i);
        // Signals and non-public methods are passed over. The first method with the name is taken,
        // whatever its parameters, and the result carries the name as the class declares it.
        if (m.methodType() == QMetaMethod::Signal || m.access() != QMetaMethod::Public) continue;
        if (raNameIs(aMethodName, m.name())) return TMethod{aObject, m.name()};
    }
    return {};
}

QString ppGetEnumName(const report::EnumType& aTypeInfo, int aValue) { return aTypeInfo.values.value(aValue); }

void ppGetEnumNames(const report::EnumType& aTypeInfo, QStringList& aList) {
    aList.clear();
    aList << aTypeInfo.values;
}

int ppEnumNameToOrdinal(const report::EnumType& aTypeInfo, const QString& aName) {
    for (qsizetype i = 0; i < aTypeInfo.values.size(); ++i)
        if (aTypeInfo.values.at(i).compare(aName, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

QString ppGetClassBaseName(const QObject* aComponent) {
    return aComponent ? QString::fromLatin1(aComponent->metaObject()->className()).mid(1) : QString();
}

QString ppGetClassShortName(const QObject* aComponent) {
    return aComponent ? QString::fromLatin1(aComponent->metaObject()->className()).mid(3) : QString();
}

// Collects the numbers already taken, sorts them and takes the first gap: with 1, 2 and 4 in use,
// the third place holds 4 instead of 3, so the new name gets 3. Without a root, or with no number
// in use, the name gets 1.
void ppGetUniqueName(const QObject* aRoot, const QString& aBaseName, const QObject* aComponent, QString& aName) {
    QStringList used;
    if (aRoot) {
        const QMetaObject* cls = aComponent ? aComponent->metaObject() : nullptr;
        for (const QObject* child : aRoot->findChildren<QObject*>(Qt::FindDirectChildrenOnly)) {
            if (child == aComponent) continue;
            // A child of an unrelated class does not block a number; without a component, children
            // of every class count.
            if (cls && !report::InheritsFrom(child->metaObject(), cls)) continue;
            const QString name = child->objectName();
            if (!name.startsWith(aBaseName, Qt::CaseSensitive)) continue;
            const QString rest = name.mid(aBaseName.size());
            // The bare base name and names such as "Label2a" take no number.
            if (rest.isEmpty() || !std::all_of(rest.begin(), rest.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
                continue;
            bool ok = false;
            const int n = rest.toInt(&ok);
            // Padding to eight places makes the text sort below put 2 before 10. Digits too long
            // for an int fail the conversion and are left out.
            if (ok && n > 0) used << QStringLiteral("%1").arg(n, 8);
        }
    }
    used.sort();
    int n = int(used.size()) + 1;
    for (qsizetype i = 0; i < used.size(); ++i) {
        if (used.at(i).trimmed().toInt() != i + 1) {
            n = int(i) + 1;
            break;
        }
    }
    aName = aBaseName + QString::number(n);
}

TppVarType ppCalcTypeToVarType(TppCalcType aCalcType) {
    const int ordinal = static_cast<int>(aCalcType);
    if (ordinal >= 1 && ordinal <= 8) return static_cast<TppVarType>(ordinal);
    return TppVarType::vtDate;
}

int ppVarEventTypeToEventID(TppVarEventType aEventType) {
    // Indexed by the ordinal of the event type, so the entries must stay in the order of the
    // enumeration; an ordinal outside the table gives -1.
    static const int ids[] = {35, 39, 21, 17, 19, 15, 13, 14, 28, 27, 29, 30};
    const int i = static_cast<int>(aEventType);
    return i >= 0 && i < int(std::size(ids)) ? ids[i] : -1;
}

double ppGetFitScale(int aSourceWidth, int aSourceHeight, int aTargetWidth, int aTargetHeight) {
    if (aSourceWidth <= 0 || aSourceHeight <= 0) return 0;
    // The smaller ratio lets the whole picture fit: 200 x 100 into 100 x 100 gives the ratios 0.5
    // and 1, so 0.5.
    return std::min(double(aTargetWidth) / aSourceWidth, double(aTargetHeight) / aSourceHeight);
}

void ppStretchDrawDIB(paint::Canvas& aCanvas, const QRect& aRect, const QImage& aBitmap) {
    aCanvas.StretchDraw(QRectF(aRect.left(), aRect.top(), aRect.width(), aRect.height()), aBitmap);
}

void ppDrawBitmapOnPrinter(paint::Canvas& aCanvas, const QRect& aRect, const QImage& aBitmap) {
    aCanvas.StretchDrawTransparent(QRectF(aRect.left(), aRect.top(), aRect.width(), aRect.height()), aBitmap,
                                   paint::clWhite);
}

QSize ppGetScreenResolution() {
    // A screen can be asked for only under a GUI application; a console program gets the fixed
    // size below.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        if (const QScreen* screen = QGuiApplication::primaryScreen()) return screen->size();
    return QSize(1024, 768);
}

int ppGetTextWidth(const paint::Font& aFont, const QString& aText) {
    const int ppi = report::ScreenPixelsPerInch();
    return int(std::lround(paint::TextMetrics(aFont, ppi, ppi).TextWidth(aText)));
}

int ppGetTextHeight(const paint::Font& aFont, const QString& aText) {
    // The height comes from the font alone, so line breaks in the text do not add to it.
    Q_UNUSED(aText);
    const int ppi = report::ScreenPixelsPerInch();
    return int(std::lround(paint::TextMetrics(aFont, ppi, ppi).Height()));
}

TppDeviceCompatibleCanvas::TppDeviceCompatibleCanvas(const QPaintDevice& aTarget, int aWidth, int aHeight)
    : m_image(std::max(1, aWidth), std::max(1, aHeight), QImage::Format_RGB32) {
    // QImage counts dots per metre and an inch is 0.0254 m, so 96 dpi becomes 3780. The size is
    // held to at least one pixel, since an empty image cannot be painted on.
    m_image.setDotsPerMeterX(int(std::lround(aTarget.logicalDpiX() / 0.0254)));
    m_image.setDotsPerMeterY(int(std::lround(aTarget.logicalDpiY() / 0.0254)));
    m_image.fill(Qt::white);
    m_painter = std::make_unique<QPainter>(&m_image);
    m_canvas = std::make_unique<paint::Canvas>(*m_painter, aTarget.logicalDpiX(), aTarget.logicalDpiY());
}

TppDeviceCompatibleCanvas::~TppDeviceCompatibleCanvas() {
    // The canvas was made on the painter and the painter paints on the image, so they are taken
    // down in that order.
    m_canvas.reset();
    m_painter.reset();
}

void TppDeviceCompatibleCanvas::DrawToDevice(QPainter& aTarget, const QRect& aRect) {
    // Painting is ended so that the image is complete when it is copied, then begun again on the
    // same painter object, which the canvas was made on. Beginning again puts the painter's pen,
    // font and other settings back to their defaults.
    m_painter->end();
    aTarget.drawImage(aRect, m_image);
    m_painter->begin(&m_image);
}

ui::Button ppMessageDlg(const QString& aCaption, const QString& aMessage, ui::MessageKind aDlgType,
                        ui::Buttons aButtons) {
    ui::MessageRequest request;
    request.text = aMessage;
    request.caption = aCaption;
    request.kind = aDlgType == ui::MessageKind::Custom ? ui::MessageKind::Error : aDlgType;
    request.buttons = aButtons;
    return ui::Dialogs().Message(request);
}

QString ppGetTempPath() { return QDir::tempPath() + QLatin1Char('/'); }

QString ppGetTempFileName(const QString& aFolder, const QString& aPrefix) {
    QTemporaryFile file(QDir(aFolder).filePath(aPrefix.left(3) + QStringLiteral("XXXXXX.tmp")));
    // The file has to outlive this object, so the caller is the one to delete it. Opening it is
    // what creates it and fixes its unique name; of the prefix, three characters at most are used.
    file.setAutoRemove(false);
    if (!file.open()) return QString();
    return file.fileName();
}

QString ppGetIDERootDir() {
    // The program's own folder: help files live in its Help folder.
    if (!QCoreApplication::instance()) return QString();
    return QCoreApplication::applicationDirPath() + QLatin1Char('/');
}
