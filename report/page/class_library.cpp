/*
 * Holds the shared groundwork for report objects: copying content between them, listing owned
 * components, finding classes by name and carrying long double values in a QVariant. Assign turns
 * the call round and asks the source's AssignTo to fill the target; the base AssignTo throws, so a
 * copy needs an override on one side or the other. Registered classes live in one process-wide
 * table keyed by case-folded name.
 */
#include "report/page/class_library.h"

#include "platform/format/errors.h"

#include <QHash>

TPersistent::TPersistent(QObject* parent) : QObject(parent) {}

void TPersistent::Assign(TPersistent* Source) {
    if (Source) {
        Source->AssignTo(this);
        return;
    }
    throw format::EConvertError(QStringLiteral("Cannot assign a nil to a %1").arg(QLatin1String(metaObject()->className())),
                                format::kInvalidValue);
}

void TPersistent::AssignTo(TPersistent* Dest) {
    throw format::EConvertError(QStringLiteral("Cannot assign a %1 to a %2")
                                    .arg(QLatin1String(metaObject()->className()),
                                         QLatin1String(Dest ? Dest->metaObject()->className() : "nil")),
                                format::kInvalidValue);
}

TComponent::TComponent(TComponent* AOwner) : TPersistent(AOwner) {}

TComponent* TComponent::Owner() const { return qobject_cast<TComponent*>(parent()); }

QList<TComponent*> TComponent::Components() const {
    QList<TComponent*> out;
    for (QObject* child : children())
        if (auto* c = qobject_cast<TComponent*>(child)) out << c;
    return out;
}

namespace report {

bool InheritsFrom(TClass aClass, TClass ancestor) {
    // Testing the ancestor in the loop condition makes a null ancestor answer false, as a null
    // class does.
    for (TClass c = aClass; c && ancestor; c = c->superClass())
        if (c == ancestor) return true;
    return false;
}

namespace {
QHash<QString, TClass>& classes() {
    // A function-local static is built on first use, so a class may register while other globals
    // are still being constructed.
    static QHash<QString, TClass> registry;
    return registry;
}
}  // namespace

void RegisterClass(TClass aClass) {
    if (aClass) classes().insert(QString::fromLatin1(aClass->className()).toCaseFolded(), aClass);
}

void UnRegisterClass(TClass aClass) {
    if (!aClass) return;
    const QString key = QString::fromLatin1(aClass->className()).toCaseFolded();
    // A later class with the same folded name replaces the earlier entry, so the entry goes only
    // if it still points to this class.
    if (classes().value(key) == aClass) classes().remove(key);
}

TClass GetClass(const QString& aName) { return classes().value(aName.toCaseFolded(), nullptr); }

}  // namespace report

QVariant ExtendedVariant(long double aValue) {
    // (Registered before the first such buffer exists: a reader's toDouble then gives the
    // value rounded to a double instead of 0.)
    static const bool registered = QMetaType::registerConverter<TExtended, double>(
        [](const TExtended& x) { return static_cast<double>(x.Value); });
    Q_UNUSED(registered);
    return QVariant::fromValue(TExtended{aValue});
}

long double ExtendedOf(const QVariant& aValue) {
    if (aValue.metaType() == QMetaType::fromType<TExtended>())
        return static_cast<const TExtended*>(aValue.constData())->Value;
    return aValue.toDouble();
}
