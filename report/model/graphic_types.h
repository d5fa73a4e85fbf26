#pragma once

// The graphic types a data image reads its field with: one list, sorted by name, of names
// each with a graphic class. At first use it holds "Bitmap", "Icon" and "MetaFile"; the
// program registers "GIF" and "JPEG" at start-up (report::RegisterGraphicTypes), as the
// picture layer reads those forms. Registering a name that exists replaces its class.

#include "platform/paint/picture.h"

#include <QList>
#include <QString>

/// A graphic class; null for none.
using TGraphicClass = const paint::GraphicClass*;

/// One entry of the graphic-type list.
struct TppGraphicType {
    QString Name;
    TGraphicClass Class = nullptr;
};

/// The list, sorted by name ignoring case; made and filled on first use.
const QList<TppGraphicType>& ppGetGraphicTypeList();
/// Adds aName with aClass at its sorted place, or gives an existing name the class.
void ppRegisterGraphicType(const QString& aName, TGraphicClass aClass);
/// The class of a name (ignoring case); null when the name is not in the list.
TGraphicClass ppGetGraphicClass(const QString& aName);

namespace report {

/// Registers "GIF" and "JPEG" with the picture layer's classes (idempotent).
void RegisterGraphicTypes();

}  // namespace report
