/*
 * Keeps a list of graphic class names and their classes, sorted by name without regard to case.
 * Registration relies on that order for its binary search and keeps it by inserting in place,
 * while lookup simply scans.
 */
#include "report/model/graphic_types.h"

#include <algorithm>

namespace {

QList<TppGraphicType>& registeredGraphicTypes() {
    // Built on first use, so registration works even during static initialisation. The starting
    // entries must stand in sorted order.
    static QList<TppGraphicType> list = [] {
        QList<TppGraphicType> l;
        l.append({QStringLiteral("Bitmap"), &paint::BitmapGraphicClass()});
        l.append({QStringLiteral("Icon"), &paint::IconGraphicClass()});
        l.append({QStringLiteral("MetaFile"), &paint::MetafileGraphicClass()});
        return l;
    }();
    return list;
}

}  // namespace

const QList<TppGraphicType>& ppGetGraphicTypeList() { return registeredGraphicTypes(); }

void ppRegisterGraphicType(const QString& aName, TGraphicClass aClass) {
    QList<TppGraphicType>& list = registeredGraphicTypes();
    const auto at = std::lower_bound(list.begin(), list.end(), aName, [](const TppGraphicType& t, const QString& n) {
        return t.Name.compare(n, Qt::CaseInsensitive) < 0;
    });
    if (at != list.end() && at->Name.compare(aName, Qt::CaseInsensitive) == 0) {
        // A name already known, in whatever case, gets the new class but keeps its first spelling.
        at->Class = aClass;
        return;
    }
    list.insert(at, {aName, aClass});
}

TGraphicClass ppGetGraphicClass(const QString& aName) {
    for (const TppGraphicType& t : registeredGraphicTypes())
        if (t.Name.compare(aName, Qt::CaseInsensitive) == 0) return t.Class;
    return nullptr;
}

namespace report {

void RegisterGraphicTypes() {
    // GIF lands between Bitmap and Icon, JPEG between Icon and MetaFile. Calling this again adds
    // no duplicates.
    ppRegisterGraphicType(QStringLiteral("GIF"), &paint::GifGraphicClass());
    ppRegisterGraphicType(QStringLiteral("JPEG"), &paint::JpegGraphicClass());
}

}  // namespace report
