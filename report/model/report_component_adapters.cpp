/*
 * Tells scripts what they can read, write and call on the report classes. Each Table() returns a
 * list of members, where an entry joins a name and a data type to small functions that reach the
 * C++ object. A table is a local static, built at the first call and shared after that, so its
 * functions hold no report object: the one at hand comes in as an argument and is cast to the
 * table's class. Arguments of methods and arrays travel in a TraParamList by position, and a
 * result takes the last slot.
 */
#include "report/model/report_adapter_kit.h"
#include "report/model/object_moves.h"

#include <QBuffer>

using namespace report::adapterkit;

// A change of holder goes through two free functions, WriteComponentBand and WriteComponentRegion,
// while ParentDataPipeline and ResetGroup call a setter on the component itself. The object
// getters cast to QObject* because that is the pointer type an object member hands over; the class
// name beside it is given as text.
const report::AdapterTable& TraTppComponentRTTI::Table() {
    using C = TppComponent;
    static const report::AdapterTable table({
        [] {
            // (The band a component is in changes only through the band's object list, whose
            // every change, and every band freed, makes the names' generation change.)
            M m = whileNamesHold(objectProp<C>("Band", "TppBand", [](C& c) { return static_cast<QObject*>(c.Band()); }));
            m.readOnly = false;
            // The value holds a QObject pointer. With nil, or with an object that is no TppBand,
            // the cast gives null, and that null is passed on as the new band instead of being
            // turned away.
            m.set = [](QObject* o, const QVariant& v) {
                auto* band = qobject_cast<TppBand*>(v.value<QObject*>());
                report::WriteComponentBand(as<C>(o), band);
            };
            return m;
        }(),
        readOnly<C>("BandType", D::daEnum, [](C& c) { return int(c.BandType()); }, false, "TppBandType"),
        readOnly<C>("Index", D::daInteger, [](C& c) { return c.Index(); }, false),
        objectProp<C>("NextSibling", "TppComponent", [](C& c) { return static_cast<QObject*>(c.NextSibling()); }, false),
        readOnly<C>("ParentIndex", D::daInteger, [](C& c) { return c.ParentIndex(); }, false),
        readOnly<C>("GroupNo", D::daInteger, [](C& c) { return c.GroupNo(); }, false),
        objectProp<C>("Parent", "TComponent", [](C& c) { return static_cast<QObject*>(c.ComponentParent()); }, false),
        readWrite<C>("ParentDataPipeline", D::daBoolean, [](C& c) { return c.ParentDataPipeline(); },
                     [](C& c, const QVariant& v) { c.SetParentDataPipeline(v.toBool()); }),
        [] {
            M m = objectProp<C>("Region", "TppComponent", [](C& c) { return static_cast<QObject*>(c.Region()); }, false);
            m.readOnly = false;
            m.set = [](QObject* o, const QVariant& v) {
                auto* region = qobject_cast<TppComponent*>(v.value<QObject*>());
                report::WriteComponentRegion(as<C>(o), region);
            };
            return m;
        }(),
        [] {
            M m = objectProp<C>("ResetGroup", "TppGroup", [](C& c) { return static_cast<QObject*>(c.ResetGroup()); });
            m.set = [](QObject* o, const QVariant& v) {
                as<C>(o)->SetResetGroup(qobject_cast<TppGroup*>(v.value<QObject*>()));
            };
            return m;
        }(),
    });
    return table;
}

// Description and Text each have two readers: one returns a string, and the one added by textInto
// fills a string the caller supplies. Both have to give the same text, so a change to GetText
// belongs in ReadTextInto as well. Color passes through int in both directions by a cast, so no
// part of the colour value is converted.
const report::AdapterTable& TraTppCustomTextRTTI::Table() {
    using T = TppCustomText;
    static const report::AdapterTable table([] {
        M getText = eventMember("OnGetText", report::ciTextGetText);
        getText.params = {{"Text", D::daString, "", true}};
        // AutoSize is marked read-only but writing it is handled.
        M autoSize = readOnly<T>("AutoSize", D::daBoolean, [](T& t) { return t.AutoSize(); });
        autoSize.set = [](QObject* o, const QVariant& v) { as<T>(o)->SetAutoSize(v.toBool()); };
        return std::vector<M>{
            getText,
            autoSize,
            readWrite<T>("CharWrap", D::daBoolean, [](T& t) { return t.CharWrap(); },
                         [](T& t, const QVariant& v) { t.SetCharWrap(v.toBool()); }),
            readWrite<T>("Save", D::daBoolean, [](T& t) { return t.Save(); },
                         [](T& t, const QVariant& v) { t.SetSave(v.toBool()); }),
            readWrite<T>("Transparent", D::daBoolean, [](T& t) { return t.Transparent(); },
                         [](T& t, const QVariant& v) { t.SetTransparent(v.toBool()); }),
            // Colours are Integers taking the colour constants.
            readWriteAs<T, int>("Color", D::daInteger, [](T& t) { return int(t.Color()); },
                                [](T& t, int v) { t.SetColor(paint::TColor(v)); }),
            textInto<T>(readOnly<T>("Description", D::daString, [](T& t) { return t.GetDescription(); }),
                        [](T& t, QString& into) { t.DescriptionInto(into); }),
            readWrite<T>("SaveOrder", D::daInteger, [](T& t) { return t.SaveOrder(); },
                         [](T& t, int v) { t.SetSaveOrder(v); }),
            readWrite<T>("SaveLength", D::daInteger, [](T& t) { return t.SaveLength(); },
                         [](T& t, int v) { t.SetSaveLength(v); }),
            textInto<T>(readWriteAs<T, QString>("Text", D::daString, [](T& t) { return t.GetText(); },
                                                [](T& t, const QString& v) { t.SetText(v); }),
                        [](T& t, QString& into) { t.ReadTextInto(into); }),
        };
    }());
    return table;
}

// The As members are wrapped in withoutEffects; Value is not, so the promise of a read without
// effects does not extend to it. AsDate and AsTime use the AsDateTime getter: a script that reads
// either gets the whole date-time number, and only the writes differ. If AsDateTime gives 100.25,
// AsDate and AsTime read 100.25 too.
const report::AdapterTable& TraTppVariableRTTI::Table() {
    using V = TppVariable;
    static const report::AdapterTable table([] {
        M calc = eventMember("OnCalc", report::ciVariableCalc);
        calc.params = {{"Value", D::daVariant, "", true}};
        M reset = eventMember("OnReset", report::ciVariableReset);
        reset.params = {{"Value", D::daVariant, "", true}};
        return std::vector<M>{
            calc,
            reset,
            readWrite<V>(
                "Value", D::daVariant, [](V& v) { return v.Value(); }, [](V& v, const QVariant& x) { v.SetValue(x); }),
            withoutEffects(readWriteAs<V, bool>(
                "AsBoolean", D::daBoolean, [](V& v) { return v.AsBoolean(); },
                [](V& v, bool x) { v.SetAsBoolean(x); })),
            // Each As member keeps its value in a field of its own kind and makes that the
            // variable's data type. (Read without effects: each getter returns its field.)
            withoutEffects(readWrite<V>(
                "AsDouble", D::daDouble, [](V& v) { return v.AsDouble(); },
                [](V& v, const QVariant& x) { v.SetAsDouble(x.toDouble()); })),
            withoutEffects(readWriteAs<V, int>(
                "AsInteger", D::daInteger, [](V& v) { return v.AsInteger(); }, [](V& v, int x) { v.SetAsInteger(x); })),
            withoutEffects(readWriteAs<V, QString>(
                "AsString", D::daString, [](V& v) { return v.AsString(); },
                [](V& v, const QString& x) { v.SetAsString(x); })),
            withoutEffects(charWrittenBy<V>(readWrite<V>(
                                                "AsChar", D::daChar, [](V& v) { return v.AsChar(); },
                                                [](V& v, const QVariant& x) {
                                                    // canConvert alone would let numbers through, since
                                                    // QVariant can turn an int into a QChar; the type
                                                    // test keeps this branch for real characters.
                                                    // Anything else goes by its text, of which the first
                                                    // character counts: "abc" stores 'a', the number 65
                                                    // becomes "65" and stores '6', not 'A', and an empty
                                                    // text stores a null QChar.
                                                    if (x.canConvert<QChar>() && x.userType() == QMetaType::QChar)
                                                        v.SetAsChar(x.toChar());
                                                    else
                                                        v.SetAsChar(x.toString().isEmpty() ? QChar()
                                                                                           : x.toString().at(0));
                                                }),
                                            [](V& v, QChar x) { v.SetAsChar(x); })),
            withoutEffects(readWrite<V>(
                "AsCurrency", D::daCurrency,
                [](V& v) { return QVariant::fromValue(TCurrency{v.CurrencyTenThousandths()}); },
                [](V& v, const QVariant& x) {
                    if (x.metaType() == QMetaType::fromType<TCurrency>())
                        v.SetAsCurrencyTenThousandths(x.value<TCurrency>().TenThousandths);
                    else
                        v.SetAsCurrency(x.toDouble());
                })),
            // AsDateTime, AsDate and AsTime read and write one date-time value.
            withoutEffects(daysWrittenBy<V>(readWrite<V>(
                                                "AsDateTime", D::daDateTime, [](V& v) { return v.AsDateTime(); },
                                                [](V& v, const QVariant& x) { v.SetAsDateTime(x.toDouble()); }),
                                            [](V& v, double x) { v.SetAsDateTime(x); })),
            withoutEffects(daysWrittenBy<V>(readWrite<V>(
                                                "AsDate", D::daDate, [](V& v) { return v.AsDateTime(); },
                                                [](V& v, const QVariant& x) { v.SetAsDate(x.toDouble()); }),
                                            [](V& v, double x) { v.SetAsDate(x); })),
            withoutEffects(daysWrittenBy<V>(readWrite<V>(
                                                "AsTime", D::daTime, [](V& v) { return v.AsDateTime(); },
                                                [](V& v, const QVariant& x) { v.SetAsTime(x.toDouble()); }),
                                            [](V& v, double x) { v.SetAsTime(x); })),
            // (The whole Extended, not a double of it.)
            withoutEffects(extendedReadWrite<V>(
                "AsExtended", [](V& v) { return v.AsExtended(); }, [](V& v, long double x) { v.SetAsExtended(x); })),
            withoutEffects(readWrite<V>(
                "AsSingle", D::daSingle, [](V& v) { return v.AsSingle(); },
                [](V& v, const QVariant& x) { v.SetAsSingle(x.toFloat()); })),
            readWrite<V>(
                "CalcOrder", D::daInteger, [](V& v) { return v.CalcOrder(); },
                [](V& v, int x) { v.SetCalcOrder(x); }),
            readWrite<V>(
                "CalcType", D::daEnum, [](V& v) { return int(v.CalcType()); },
                [](V& v, int x) { v.SetCalcType(TppVarEventType(x)); }, true, "TppVarEventType"),
            readWrite<V>(
                "ResetType", D::daEnum, [](V& v) { return int(v.ResetType()); },
                [](V& v, int x) { v.SetResetType(TppVarEventType(x)); }, true, "TppVarEventType"),
            readWrite<V>(
                "DataType", D::daEnum, [](V& v) { return int(v.DataType()); },
                [](V& v, int x) { v.SetDataType(TppDataType(x)); }, true, "TppDataType"),
            [] {
                M m = objectProp<V>("CalcComponent", "TppCommunicator",
                                    [](V& v) { return static_cast<QObject*>(v.CalcComponent()); });
                m.readOnly = false;
                // Nil and objects that are no TppCommunicator both become null here, and the null
                // is handed to SetCalcComponent, so writing a wrong object acts like writing nil.
                // ResetComponent below follows the same rule.
                m.set = [](QObject* o, const QVariant& x) {
                    as<V>(o)->SetCalcComponent(qobject_cast<TppCommunicator*>(x.value<QObject*>()));
                };
                return m;
            }(),
            [] {
                M m = objectProp<V>("ResetComponent", "TppCommunicator",
                                    [](V& v) { return static_cast<QObject*>(v.ResetComponent()); });
                m.readOnly = false;
                m.set = [](QObject* o, const QVariant& x) {
                    as<V>(o)->SetResetComponent(qobject_cast<TppCommunicator*>(x.value<QObject*>()));
                };
                return m;
            }(),
        };
    }());
    return table;
}

// The first three members are settings a script may change. The other five report the field's
// value or the progress of the run and have no setter, so through this table a script can follow
// the suppression of repeated values but not steer its state.
const report::AdapterTable& TraTppDBTextRTTI::Table() {
    using T = TppDBText;
    static const report::AdapterTable table({
        readWrite<T>("BlankWhenZero", D::daBoolean, [](T& t) { return t.BlankWhenZero(); },
                     [](T& t, const QVariant& v) { t.SetBlankWhenZero(v.toBool()); }),
        readWrite<T>("ReprintOnSubsequent", D::daBoolean, [](T& t) { return t.ReprintOnSubsequent(); },
                     [](T& t, const QVariant& v) { t.SetReprintOnSubsequent(v.toBool()); }),
        readWrite<T>("SuppressRepeatedValues", D::daBoolean, [](T& t) { return t.SuppressRepeatedValues(); },
                     [](T& t, const QVariant& v) { t.SetSuppressRepeatedValues(v.toBool()); }),
        // The value of the field in the pipeline's current record.
        readOnly<T>("FieldValue", D::daVariant, [](T& t) { return t.ReadFieldValue(); }),
        // The repeated-value state of the run.
        readOnly<T>("AlreadyPrinted", D::daBoolean, [](T& t) { return t.AlreadyPrinted(); }),
        readOnly<T>("PriorValueSame", D::daBoolean, [](T& t) { return t.PriorValueSame(); }),
        readOnly<T>("FirstPage", D::daInteger, [](T& t) { return t.FirstPage(); }),
        readOnly<T>("PriorValue", D::daString, [](T& t) { return t.PriorValue(); }),
    });
    return table;
}

// Clear is the script's name for ResetValue. It is the one entry here that acts on the calculation
// without going through a setting, as Value and Divisor can only be read.
const report::AdapterTable& TraTppDBCalcRTTI::Table() {
    using T = TppDBCalc;
    static const report::AdapterTable table([] {
        M clear{"Clear", M::Method};
        clear.call = [](QObject* o, TraParamList&) { as<T>(o)->ResetValue(); };
        return std::vector<M>{
            clear,
            readOnly<T>("Divisor", D::daDouble, [](T& t) { return t.Divisor(); }, false),
            readOnly<T>("Value", D::daVariant, [](T& t) { return t.Value(); }),
            readWrite<T>("DBCalcType", D::daEnum, [](T& t) { return int(t.DBCalcType()); },
                         [](T& t, int v) { t.SetDBCalcType(TppDBCalcType(v)); }, true,
                         "TppDBCalcType"),
        };
    }());
    return table;
}

// An enum goes out to the script as its number and comes back through a plain cast. The cast
// checks no range, so the number written has to be one of TShapeType's values.
const report::AdapterTable& TraTppShapeRTTI::Table() {
    using T = TppShape;
    static const report::AdapterTable table({
        readWrite<T>("Shape", D::daEnum, [](T& t) { return int(t.Shape()); },
                     [](T& t, int v) { t.SetShape(TShapeType(v)); }, true, "TShapeType"),
    });
    return table;
}

const report::AdapterTable& TraTppLineRTTI::Table() {
    using T = TppLine;
    static const report::AdapterTable table({
        readWrite<T>("Position", D::daEnum, [](T& t) { return int(t.Position()); },
                     [](T& t, int v) { t.SetPosition(TppLinePositionType(v)); }, true,
                     "TppLinePositionType"),
        readWrite<T>("Style", D::daEnum, [](T& t) { return int(t.Style()); },
                     [](T& t, int v) { t.SetStyle(TppLineStyleType(v)); }, true,
                     "TppLineStyleType"),
    });
    return table;
}

const report::AdapterTable& TraTppCustomImageRTTI::Table() {
    using T = TppCustomImage;
    // The setters take v.toBool(), which follows QVariant's rules: a number is true unless it is
    // 0, and a text is true unless it is empty, "0" or "false" in any letter case. So the text
    // "no" would turn a switch on.
    static const report::AdapterTable table({
        readWrite<T>("Center", D::daBoolean, [](T& t) { return t.Center(); },
                     [](T& t, const QVariant& v) { t.SetCenter(v.toBool()); }),
        readWrite<T>("DirectDraw", D::daBoolean, [](T& t) { return t.DirectDraw(); },
                     [](T& t, const QVariant& v) { t.SetDirectDraw(v.toBool()); }),
        readWrite<T>("MaintainAspectRatio", D::daBoolean, [](T& t) { return t.MaintainAspectRatio(); },
                     [](T& t, const QVariant& v) { t.SetMaintainAspectRatio(v.toBool()); }),
        readWrite<T>("Stretch", D::daBoolean, [](T& t) { return t.Stretch(); },
                     [](T& t, const QVariant& v) { t.SetStretch(v.toBool()); }),
        readWrite<T>("Transparent", D::daBoolean, [](T& t) { return t.Transparent(); },
                     [](T& t, const QVariant& v) { t.SetTransparent(v.toBool()); }),
    });
    return table;
}

const report::AdapterTable& TraTppDBImageRTTI::Table() {
    static const report::AdapterTable table([] {
        M picture = eventMember("OnGetPicture", report::ciImageGetPicture);
        // daClass together with the name TPicture marks the parameter as an object, where the text
        // and variable events above pass plain values.
        picture.params = {{"aPicture", D::daClass, "TPicture"}};
        return std::vector<M>{picture};
    }());
    return table;
}


// Brush and pen come from shared helpers that TppCustomRegion uses too, so a change in brushMember
// or penMember shows up in both classes.
const report::AdapterTable& TraTppCustomGraphicRTTI::Table() {
    static const report::AdapterTable table({brushMember<TppCustomGraphic>(), penMember<TppCustomGraphic>()});
    return table;
}

const report::AdapterTable& TraTppCustomRegionRTTI::Table() {
    using T = TppCustomRegion;
    static const report::AdapterTable table({
        brushMember<T>(),
        penMember<T>(),
        readOnly<T>("ObjectCount", D::daInteger, [](T& t) { return t.ObjectCount(); }),
        indexed<T>("Objects", "TppComponent", [](T& t, int i) {
            // Indexes run from 0 to ObjectCount() - 1. The range is tested before Objects(i) is
            // called, so a script that goes too far, or passes -1, gets nil.
            return static_cast<QObject*>(i >= 0 && i < t.ObjectCount() ? t.Objects(i) : nullptr);
        }),
        // The stretching child that reaches lowest in the region.
        objectProp<T>("MaxStretchable", "TppStretchable", [](T& t) {
            // Picks the child by its lower edge, not by its height, whatever the variable's name
            // suggests. The edge is the top plus the larger of CurrentPosition and mmHeight, so a
            // child that has grown past its height counts at its grown size. With A at top 1000,
            // height 5000 and position 0 the edge is 6000; B at top 3000, height 2000 and position
            // 8000 reaches 11000 and wins. Children that are no TppStretchable are passed over,
            // and with none at all the result is nil.
            TppStretchable* tallest = nullptr;
            // Starting at -1 lets a child of no height at the very top of the region count, as its
            // edge is 0. The comparison is strict, so of two children with the same edge the
            // earlier one stays.
            int bottom = -1;
            for (int i = 0; i < t.ObjectCount(); ++i)
                if (auto* s = qobject_cast<TppStretchable*>(t.Objects(i)))
                    if (s->mmTop() + std::max(s->CurrentPosition(), s->mmHeight()) > bottom) {
                        bottom = s->mmTop() + std::max(s->CurrentPosition(), s->mmHeight());
                        tallest = s;
                    }
            return static_cast<QObject*>(tallest);
        }),
        readOnly<T>("ParentWidth", D::daBoolean, [](T& t) { return t.ParentWidth(); }),
    });
    return table;
}

// Leading, mmLeading and spLeading are three views of one stored number: in the memo's units, as
// stored, and in screen pixels. Only Leading can be written. Lines, TabStopPositions and
// PrintLines carry a second getter, added by shownInPlace, beside the one that returns a list; for
// the last two it gives the address of a list the memo holds. PrintLines passes a null setter, so
// it is there for reading.
const report::AdapterTable& TraTppCustomMemoRTTI::Table() {
    using T = TppCustomMemo;
    static const report::AdapterTable table({
        readWrite<T>("CharWrap", D::daBoolean, [](T& t) { return t.CharWrap(); },
                     [](T& t, const QVariant& v) { t.SetCharWrap(v.toBool()); }),
        // Colours are Integers taking the colour constants.
        readWriteAs<T, int>("Color", D::daInteger, [](T& t) { return int(t.Color()); },
                            [](T& t, int v) { t.SetColor(paint::TColor(v)); }),
        // In the memo's units; kept as thousandths of millimetres.
        readWrite<T>("Leading", D::daSingle,
                     [](T& t) { return ppFromMMThousandths(t.mmLeading(), t.Units(), report::kVertical, t.GetPrinter()); },
                     [](T& t, const QVariant& v) {
                         // Mirrors the reader above with the same units, direction and printer, so
                         // that a number read and written back is scaled alike both ways. Mind the
                         // order of arguments: the value comes first in ppFromMMThousandths and
                         // last in ppToMMThousandths.
                         t.SetmmLeading(ppToMMThousandths(t.Units(), report::kVertical, t.GetPrinter(), v.toFloat()));
                     }),
        shownInPlace<T>(stringsMember<T>("Lines", [](T& t) { return t.GetLines(); },
                                         [](T& t, const QStringList& l) { t.SetLines(l); }),
                        [](T& t) { return t.LinesAsRefreshed(); }),
        shownInPlace<T>(stringsMember<T>("TabStopPositions", [](T& t) { return t.TabStopPositions(); },
                                         [](T& t, const QStringList& l) { t.SetTabStopPositions(l); }),
                        [](T& t) { return &t.HeldTabStopPositions(); }),
        // The memo's text as a stream (the lines joined by line breaks, UTF-8), made again from
        // the lines at each read; a script hands it on to what reads streams (a rich text's
        // LoadFromRTFStream). The stream is the memo's child, so it goes with the memo.
        objectProp<T>("MemoStream", "TMemoryStream", [](T& t) {
            // Searched by name among the direct children only, so a stream of the same name deeper
            // in the tree is not taken for it. After the first read the same QBuffer is found
            // again, and a script that kept an earlier reference sees its contents change.
            auto* stream = t.findChild<QBuffer*>(QStringLiteral("MemoStream"), Qt::FindDirectChildrenOnly);
            if (!stream) {
                stream = new QBuffer(&t);
                // The name is what the search above goes by; without it each read would add one
                // more buffer to the memo.
                stream->setObjectName(QStringLiteral("MemoStream"));
            }
            // QBuffer::setData does nothing while the buffer is open, so without this close the
            // old text would stay from the second read on.
            stream->close();
            // Breaks stand between lines and not after the last: the lines "a" and "b" give the
            // four bytes a, CR, LF, b, and a memo without lines gives an empty stream.
            stream->setData(t.GetLines().join(QStringLiteral("\r\n")).toUtf8());
            // Opening puts the position at 0, so each read of the property hands out the stream at
            // its beginning, and also rewinds it for a script that was still partway through.
            stream->open(QIODevice::ReadOnly);
            return static_cast<QObject*>(stream);
        }),
        readOnly<T>("mmLeading", D::daInteger, [](T& t) { return t.mmLeading(); }),
        shownInPlace<T>(stringsMember<T>("PrintLines", [](T& t) { return t.PrintLines(); }, nullptr),
                        [](T& t) { return &t.HeldPrintLines(); }),
        readOnly<T>("spLeading", D::daInteger, [](T& t) {
            // Asks for screen pixels whatever the memo's Units are, and passes no printer, unlike
            // Leading above. The result is brought to a whole number because the member is
            // declared as an integer.
            return ppWholePixels(ppFromMMThousandths(t.mmLeading(), TppUnitType::utScreenPixels, report::kVertical, nullptr));
        }),
        readWriteAs<T, QString>("Text", D::daString, [](T& t) { return t.Text(); },
                                [](T& t, const QString& v) { t.SetText(v); }),
    });
    return table;
}

const report::AdapterTable& TraTppDBMemoRTTI::Table() {
    using T = TppDBMemo;
    static const report::AdapterTable table({
        readWrite<T>("AutoDisplay", D::daBoolean, [](T& t) { return t.AutoDisplay(); },
                     [](T& t, const QVariant& v) { t.SetAutoDisplay(v.toBool()); }),
    });
    return table;
}

// Report can be read but not assigned; the CreateReport entry passes a master report to the method
// of the same name. CreateReport and Expansions are built by hand from M, since they take
// parameters, while the other members start from the helpers.
const report::AdapterTable& TraTppSubReportRTTI::Table() {
    using T = TppSubReport;
    static const report::AdapterTable table([] {
        M create{"CreateReport", M::Method};
        create.params = {{"MasterReport", D::daClass, "TppReport"}};
        create.call = [](QObject* o, TraParamList& p) {
            // The argument has to be a TppCustomReport. With nil or another kind of object the
            // cast fails, and the call ends without creating anything.
            if (auto* master = qobject_cast<TppCustomReport*>(argument(p, 0).value<QObject*>()))
                as<T>(o)->CreateReport(master);
        };
        return std::vector<M>{
            readOnly<T>("Count", D::daInteger, [](T& t) { return t.Count(); }),
            readWrite<T>("NewPrintJob", D::daBoolean, [](T& t) { return t.NewPrintJob(); },
                         [](T& t, const QVariant& v) { t.SetNewPrintJob(v.toBool()); }),
            readWrite<T>("ParentPrinterSetup", D::daBoolean, [](T& t) { return t.ParentPrinterSetup(); },
                         [](T& t, const QVariant& v) { t.SetParentPrinterSetup(v.toBool()); }),
            readWrite<T>("ResetPageNo", D::daBoolean, [](T& t) { return t.ResetPageNo(); },
                         [](T& t, const QVariant& v) { t.SetResetPageNo(v.toBool()); }),
            readWrite<T>("TraverseAllData", D::daBoolean, [](T& t) { return t.TraverseAllData(); },
                         [](T& t, const QVariant& v) { t.SetTraverseAllData(v.toBool()); }),
            readWrite<T>("PrintBehavior", D::daEnum, [](T& t) { return int(t.PrintBehavior()); },
                         [](T& t, int v) { t.SetPrintBehavior(TppPrintBehaviorType(v)); }, true,
                         "TppPrintBehaviorType"),
            objectProp<T>("Report", "TppCustomReport", [](T& t) { return static_cast<QObject*>(t.Report()); }),
            [] {
                M m = objectProp<T>("DrillDownComponent", "TppComponent",
                                    [](T& t) { return static_cast<QObject*>(t.DrillDownComponent()); });
                m.readOnly = false;
                // A failed cast is passed on as null, so nil and an object that is no TppComponent
                // look the same to SetDrillDownComponent.
                m.set = [](QObject* o, const QVariant& x) {
                    as<T>(o)->SetDrillDownComponent(qobject_cast<TppComponent*>(x.value<QObject*>()));
                };
                return m;
            }(),
            readWrite<T>("ExpandAll", D::daBoolean, [](T& t) { return t.ExpandAll(); },
                         [](T& t, const QVariant& v) { t.SetExpandAll(v.toBool()); }),
            readOnly<T>("ExpansionCount", D::daInteger, [](T& t) { return t.ExpansionCount(); }),
            [] {
                // An array member is called like a method: slot 0 brings the index and slot 1
                // takes the result, in the order of params. For Expansions[2] the call reads 2
                // from slot 0 and writes the text of Expansions(2) to slot 1. An index that is no
                // number becomes 0 through toInt.
                M m{"Expansions", M::Array};
                m.params = {{"Index", D::daInteger}, {"Result", D::daString}};
                m.call = [](QObject* o, TraParamList& p) {
                    QVariant index;
                    p.GetParamValue(0, index);
                    p.SetParamValue(1, as<T>(o)->Expansions(index.toInt()));
                };
                return m;
            }(),
            create,
        };
    }());
    return table;
}

// Builds eighteen members: seven kinds of band under two names each, then group headers and group
// footers, again under two names each. The first fourteen are single objects; the group bands are
// arrays, as GetGroupHeaderBand and GetGroupFooterBand take an index.
const report::AdapterTable& TraTppBandedReportRTTI::Table() {
    using R = TppBandedReport;
    static const report::AdapterTable table([] {
        std::vector<M> list;
        const struct {
            const char* name;
            const char* bandName;
            TppBandType type;
        } kinds[] = {
            {"Title", "TitleBand", TppBandType::btTitle},
            {"Header", "HeaderBand", TppBandType::btHeader},
            {"Detail", "DetailBand", TppBandType::btDetail},
            {"Footer", "FooterBand", TppBandType::btFooter},
            {"Summary", "SummaryBand", TppBandType::btSummary},
            {"ColumnHeader", "ColumnHeaderBand", TppBandType::btColumnHeader},
            {"ColumnFooter", "ColumnFooterBand", TppBandType::btColumnFooter},
        };
        for (const auto& k : kinds) {
            // Copied out so that the lambda captures the value. The getter lives on in the static
            // table after kinds and the loop variable are gone, and a captured reference would
            // then dangle.
            const TppBandType type = k.type;
            // (A report's band of a kind follows its band list, whose every change, and every
            // band freed, makes the names' generation change.)
            for (const char* name : {k.name, k.bandName})
                list.push_back(whileNamesHold(objectProp<R>(
                    name, "TppBand", [type](R& r) { return static_cast<QObject*>(r.GetBand(type)); })));
        }
        // Each name gets an entry of its own with the same getter, so GroupHeader[0] and
        // GroupHeaderBand[0] lead to the same band.
        for (const char* name : {"GroupHeader", "GroupHeaderBand"})
            list.push_back(bandArray<R>(name, [](R& r, int i) { return r.GetGroupHeaderBand(i); }));
        for (const char* name : {"GroupFooter", "GroupFooterBand"})
            list.push_back(bandArray<R>(name, [](R& r, int i) { return r.GetGroupFooterBand(i); }));
        return list;
    }());
    return table;
}

namespace {

/// Calls aEach with each of the report's auto-search fields in order (AutoSearchFields(0),
/// (1), ...), walking the report's objects once rather than once a field.
template <class F>
void eachAutoSearchField(const TppReport& aReport, F aEach) {
    // children() refers to the live list, in the order the children were added, so aEach must not
    // add or remove children of the report while the walk is on. Only direct children are looked
    // at.
    for (QObject* c : aReport.children())
        if (auto* field = qobject_cast<TppAutoSearchField*>(c)) aEach(*field);
}

/// The descriptions of the report's auto-search fields, one a line.
QStringList autoSearchDescriptionLines(const TppReport& aReport) {
    QStringList lines;
    eachAutoSearchField(aReport, [&lines](const TppAutoSearchField& aField) {
        QString text;
        aField.GetDescription(text);
        lines << text;
    });
    return lines;
}

/// autoSearchDescriptionLines joined by line breaks, made without the list (a report with no
/// criteria, read by a script in a loop, makes nothing).
QString autoSearchDescription(const TppReport& aReport) {
    QString joined;
    // A flag is needed because joined can still be empty after the first field. With the
    // descriptions "" and "b" the result is a line break followed by "b", the same as joining the
    // list would give; a test for an empty text would drop the break.
    bool first = true;
    eachAutoSearchField(aReport, [&joined, &first](const TppAutoSearchField& aField) {
        QString text;
        aField.GetDescription(text);
        if (!first) joined += QStringLiteral("\r\n");
        joined += text;
        first = false;
    });
    return joined;
}

}  // namespace

// The list is put together in stages: three members made by hand, the report's own entries around
// them, and then those from ReportProducerMembers. AutoSearchDialog and CacheManager stay in the
// list although they have no object to give, so a script that names them finds the member and
// reads nil.
const report::AdapterTable& TraTppReportRTTI::Table() {
    using R = TppReport;
    static const report::AdapterTable table([] {
        M criteria{"CreateAutoSearchCriteria", M::Method};
        criteria.params = {{"aDataPipelineName", D::daString}, {"aFieldName", D::daString},
                           {"aOperator", D::daEnum, "TppSearchOperatorType"}, {"aExpression", D::daString},
                           {"aMandatory", D::daBoolean}, {"Result", D::daClass, "TppAutoSearchField"}};
        criteria.call = [](QObject* o, TraParamList& p) {
            // Arguments are taken by the positions declared in params, 0 to 4, and the new field
            // goes to slot 5, Result; the call and that list must be changed together. The
            // operator comes as a number and is cast to TppSearchOperatorType.
            TppAutoSearchField* field = as<R>(o)->CreateAutoSearchCriteria(
                argument(p, 0).toString(), argument(p, 1).toString(),
                TppSearchOperatorType(argument(p, 2).toInt()), argument(p, 3).toString(),
                argument(p, 4).toBool());
            p.SetParamValue(5, object(field));
        };
        M lines{"GetAutoSearchDescriptionLines", M::Method};
        lines.params = {{"aLines", D::daClass, "TStrings"}};
        lines.call = [](QObject* o, TraParamList& p) {
            QObject* target = argument(p, 0).value<QObject*>();
            if (!target || !raStringsView()) return;
            // The script's own list takes the lines (through a view of it that adds them).
            QStringList old;
            // raStringsLines() gives a function that fills old with the target's present lines.
            // When there is none, or it reports failure, the list is left as it was instead of
            // being overwritten with the new lines alone.
            if (!raStringsLines() || !raStringsLines()(target, old)) return;
            // The whole text is replaced below, so the lines already there have to be part of it.
            // A list holding "x", with fields described as "a" and "b", ends up as x, a, b.
            QVariant text = (old + autoSearchDescriptionLines(*as<R>(o))).join(QStringLiteral("\r\n"));
            // The write goes through the member table found for the target's run-time class, by
            // the name Text. When raGetRTTI finds none for that class, the list stays unchanged.
            if (const TraRTTI* rtti = raGetRTTI(target->metaObject()))
                rtti->SetPropValue(target, QStringLiteral("Text"), text);
        };
        M fields = indexed<R>("AutoSearchFields", "TppAutoSearchField", [](R& r, int i) {
            return static_cast<QObject*>(i >= 0 && i < r.AutoSearchFieldCount() ? r.AutoSearchFields(i) : nullptr);
        });
        fields.listed = true;
        // One reader serves both AutoSearchDescription and GetAutoSearchDescriptionAsString, so
        // the two names cannot drift apart. The text is made anew at each read.
        auto description = [](R& r) { return autoSearchDescription(r); };
        std::vector<M> list{
            eventMember("OnAutoSearchDialogCreate", report::ciReportAutoSearchDialogCreate),
            eventMember("OnAutoSearchDialogClose", report::ciReportAutoSearchDialogClose),
            eventMember("OnGetAutoSearchValues", report::ciReportGetAutoSearchValues),
            // The report being generated: the report itself (its sub-reports' child reports
            // are reached through the sub-reports).
            // (The report itself: the same object for its whole life.)
            ownPart(withoutEffects(
                objectProp<R>("ActiveReport", "TppCustomReport", [](R& r) { return static_cast<QObject*>(&r); }))),
            // The search form lives only inside the producer's DisplayAutoSearchDialog: nil.
            objectProp<R>("AutoSearchDialog", "TForm", [](R&) { return static_cast<QObject*>(nullptr); }),
            readOnly<R>("AutoSearchDescription", D::daString, description),
            readOnly<R>("GetAutoSearchDescriptionAsString", D::daString, description),
            readOnly<R>("AutoSearchFieldCount", D::daInteger, [](R& r) { return r.AutoSearchFieldCount(); }),
            // The page cache is no script object here: nil.
            objectProp<R>("CacheManager", "TppCacheManager", [](R&) { return static_cast<QObject*>(nullptr); }),
            readWrite<R>("CachePages", D::daBoolean, [](R& r) { return r.CachePages(); },
                         [](R& r, const QVariant& v) { r.SetCachePages(v.toBool()); }),
            fields,
            criteria,
            lines,
        };
        // Has to come before the loop that looks for PreviewForm: that name is not in the list
        // above, so it can be found only once the producer's members are in.
        for (M& m : report::ReportProducerMembers()) list.push_back(std::move(m));
        // The published names keep the preview form listed.
        for (M& m : list)
            if (qstrcmp(m.name, "PreviewForm") == 0) m.listed = true;
        return list;
    }());
    return table;
}

// The lists of bins, papers and printers and the printable sizes can only be read, while the
// chosen names, the paper size and the margins can be written. The two local helpers below keep
// the repeated text and length members to one line each.
const report::AdapterTable& TraTppPrinterSetupRTTI::Table() {
    using P = TppPrinterSetup;
    static const report::AdapterTable table([] {
        // Texts and lengths are written from a script's text or number straight into the
        // setter (what the buffer's toString or toFloat gives it), without a QVariant between.
        auto text = [](const char* name, QString (P::*get)() const, void (P::*set)(const QString&)) {
            // get and set are member pointers captured by value, so the static table does not
            // depend on this helper's parameters. Their types are exact: the getter must be const
            // and return a QString, the setter must take a const QString&.
            return readWriteAs<P, QString>(name, D::daString, [get](P& p) { return (p.*get)(); },
                                           [set](P& p, const QString& v) { (p.*set)(v); });
        };
        auto length = [](const char* name, float (P::*get)() const, void (P::*set)(float)) {
            M m = readWrite<P>(name, D::daSingle, [get](P& p) { return (p.*get)(); },
                               [set](P& p, const QVariant& v) { (p.*set)(v.toFloat()); });
            // A second way to write, for a caller that already has a double. It narrows to float,
            // as toFloat does above, so both ways store the same number: 0.5 stays exact, 0.1
            // becomes the nearest float.
            m.typedWrites.number = [set](QObject* o, double x) { (served<P>(o).*set)(float(x)); };
            return m;
        };
        return std::vector<M>{
            readOnly<P>("Active", D::daBoolean, [](P& p) { return p.Active(); }),
            stringsMember<P>("BinNames", [](P& p) { return p.GetBinNames(); }, nullptr),
            stringsMember<P>("PaperNames", [](P& p) { return p.GetPaperNames(); }, nullptr),
            stringsMember<P>("PrinterNames", [](P& p) { return p.GetPrinterNames(); }, nullptr),
            readOnly<P>("PrinterDescription", D::daString, [](P& p) { return p.GetPrinterDescription(); }),
            // The printer's capabilities are no script object here: nil.
            objectProp<P>("PrinterInfo", "TppPrinterInfo", [](P&) { return static_cast<QObject*>(nullptr); }),
            // (Made with the printer setup and never replaced: a part it owns.)
            ownPart(objectProp<P>("PageDef", "TppPageDef", [](P& p) { return static_cast<QObject*>(p.PageDef()); })),
            readOnly<P>("PrintableHeight", D::daSingle, [](P& p) { return p.PrintableHeight(); }),
            readOnly<P>("PrintableWidth", D::daSingle, [](P& p) { return p.PrintableWidth(); }),
            // A write stores the unit without converting anything.
            readWrite<P>("Units", D::daEnum, [](P& p) { return int(p.Units()); },
                         [](P& p, int v) { p.SetUnits(TppUnitType(v)); }, true, "TppUnitType"),
            text("BinName", &P::BinName, &P::SetBinName),
            text("DocumentName", &P::DocumentName, &P::SetDocumentName),
            readWriteAs<P, QString>("PaperName", D::daString, [](P& p) { return p.PaperName(); },
                                    [](P& p, const QString& v) { p.SetPaperName(v); }),
            text("PrinterName", &P::PrinterName, &P::SetPrinterName),
            readWriteAs<P, bool>("Collation", D::daBoolean, [](P& p) { return p.Collation(); },
                                 [](P& p, bool v) { p.SetCollation(v); }),
            readWrite<P>("Copies", D::daInteger, [](P& p) { return p.Copies(); },
                         [](P& p, int v) { p.SetCopies(v); }),
            readWrite<P>("Duplex", D::daEnum, [](P& p) { return int(p.Duplex()); },
                         [](P& p, int v) { p.SetDuplex(TppDuplexType(v)); }, true, "TppDuplexType"),
            readWrite<P>("Orientation", D::daEnum, [](P& p) { return int(p.Orientation()); },
                         [](P& p, int v) { p.SetOrientation(TPrinterOrientation(v)); }, true,
                         "TPrinterOrientation"),
            length("MarginBottom", &P::MarginBottom, &P::SetMarginBottom),
            length("MarginLeft", &P::MarginLeft, &P::SetMarginLeft),
            length("MarginRight", &P::MarginRight, &P::SetMarginRight),
            length("MarginTop", &P::MarginTop, &P::SetMarginTop),
            length("PaperHeight", &P::PaperHeight, &P::SetPaperHeight),
            length("PaperWidth", &P::PaperWidth, &P::SetPaperWidth),
        };
    }());
    return table;
}

// The search values are for reading only: Value gives a single one, Values gives one by index, and
// ValueCount lets a script size its loop over them.
const report::AdapterTable& TraTppAutoSearchFieldRTTI::Table() {
    using F = TppAutoSearchField;
    static const report::AdapterTable table([] {
        M values{"Values", M::Array};
        values.params = {{"Index", D::daInteger}, {"Result", D::daVariant}};
        // Read whatever the direction asked; empty beyond the list's end.
        values.call = [](QObject* o, TraParamList& p) {
            // Slot 0 is the index and slot 1 the result, as declared in params. An index that is
            // no number becomes 0 through toInt, so the call asks for Values(0).
            p.SetParamValue(1, as<F>(o)->Values(argument(p, 0).toInt()));
        };
        return std::vector<M>{
            readOnly<F>("Value", D::daVariant, [](F& f) { return f.Value(); }),
            values,
            readOnly<F>("ValueCount", D::daInteger, [](F& f) { return f.ValueCount(); }),
        };
    }());
    return table;
}
