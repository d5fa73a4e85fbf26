/*
 * Function templates that append rows to a component class's stream table, so that classes with
 * the same accessors name them in one place. A helper takes the table by reference and binds T's
 * own getters and setters, so T must have every accessor the helper names. TppCustomMemo and
 * TppDBMaemo call them once, while building their static tables.
 */
#pragma once

// Stream-table lines shared by the component classes.

#include "report/model/component.h"
#include "report/page/report_font.h"

#include "platform/stream/property_table.h"

namespace report::internal {

/// Visible, ReprintOnOverFlow, ShiftWithParent, StretchWithParent.
template <class T>
void AddPlacementProperties(stream::PropertyTable<T>& t) {
    // The last argument is the row's default and has to agree with the value a new T starts with;
    // Visible alone starts true here.
    t.Boolean("ReprintOnOverFlow", &T::ReprintOnOverFlow, &T::SetReprintOnOverFlow, false)
        .Boolean("ShiftWithParent", &T::ShiftWithParent, &T::SetShiftWithParent, false)
        .Boolean("StretchWithParent", &T::StretchWithParent, &T::SetStretchWithParent, false)
        .Boolean("Visible", &T::Visible, &T::SetVisible, true);
}

/// ParentHeight, ParentWidth.
template <class T>
void AddParentSizeProperties(stream::PropertyTable<T>& t) {
    // The size is recalculated after the flag is set, so a value read from a template takes effect
    // on the size too.
    t.Boolean("ParentHeight", &T::ParentHeight, [](T& c, bool v) { c.SetParentHeight(v); c.RecalcParentSize(); }, false)
        .Boolean("ParentWidth", &T::ParentWidth, [](T& c, bool v) { c.SetParentWidth(v); c.RecalcParentSize(); }, false);
}

/// Alignment, Color, Font, Transparent, WordWrap (AutoSize is added by each class with the
/// default its constructor sets).
template <class T>
void AddTextAppearanceProperties(stream::PropertyTable<T>& t) {
    static const QStringList alignments = EnumTypeOf(TAlignment{}).values;
    // Font has a getter and no setter: the row works on the object the component already holds, so
    // Font() must not be null.
    t.Enum("Alignment", &T::Alignment, &T::SetAlignment, alignments, TAlignment::taLeftJustify)
        .IdentInteger("Color", &T::Color, &T::SetColor, report::ColorIdents(), paint::clWhite)
        .Object("Font", [](const T& c) -> const TppFont& { return *c.Font(); })
        .Boolean("Transparent", &T::Transparent, &T::SetTransparent, false)
        .Boolean("WordWrap", &T::WordWrap, &T::SetWordWrap, false);
}

/// DataField, DataPipeline, ParentDataPipeline.
template <class T>
void AddDataProperties(stream::PropertyTable<T>& t) {
    t.String("DataField", &T::DataField, [](T& c, const QString& v) { c.SetDataField(v); })
        .Reference("DataPipeline", &T::DataPipeline, [](T& c, TppDataPipeline* p) { c.SetDataPipeline(p); })
        .Boolean("ParentDataPipeline", &T::ParentDataPipeline, [](T& c, bool v) { c.SetParentDataPipeline(v); }, true);
}

}  // namespace report::internal
