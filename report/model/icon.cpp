/*
 * Keeps an icon's picture and offers it to report scripts. Loading from a file and assigning from
 * another icon both end in SetPicture, which stores the picture and then runs OnChange. The script
 * adapter is a table built by two helpers, one for read-only properties and one for methods taking
 * a file name, and the latter pass the name through raCheckScriptPath before the icon sees it.
 */
#include "report/model/icon.h"

#include "report/model/errors.h"
#include "report/model/script_adapter.h"

#include <QFile>
#include <QSaveFile>

#include <type_traits>

// The picture is stored before the callback, so a handler that reads it back gets the new one.
// There is no comparison with the old picture: setting the same one again also runs OnChange.
void TIcon::SetPicture(const paint::Picture& aPicture) {
    m_picture = aPicture;
    if (OnChange) OnChange();
}

void TIcon::LoadFromFile(const QString& aFileName) {
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EReadError(QStringLiteral("Cannot open file \"%1\". %2").arg(aFileName, file.errorString()));
    // Decoded into a local first, so a failure throws before the icon is touched and OnChange does
    // not run.
    base::Result<paint::Picture> picture = paint::Picture::FromData(file.readAll());
    if (!picture) throw EReadError(QStringLiteral("\"%1\" is not a picture: %2").arg(aFileName, picture.error().text));
    SetPicture(*picture);
}

void TIcon::SaveToFile(const QString& aFileName) const {
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed write
    // keeps the previous file. The chain stops at the first failing step, whose error goes into
    // the message.
    QSaveFile file(aFileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(m_picture.Data()) < 0 || !file.commit())
        throw EReadError(QStringLiteral("Cannot create file \"%1\". %2").arg(aFileName, file.errorString()));
}

void TIcon::Assign(TPersistent* Source) {
    // The cast gives null for a null source as well as for another class, and both go to the base
    // class.
    if (auto* other = qobject_cast<TIcon*>(Source)) {
        SetPicture(other->m_picture);
        return;
    }
    TPersistent::Assign(Source);
}

// Adapter -------------------------------------------------------------------------------------

namespace {

using M = report::AdapterMember;
using D = TraDataType;

TIcon* icon(QObject* o) { return qobject_cast<TIcon*>(o); }

/// The icon of an access: an access serves only icons (see report_adapter_kit.h's served).
TIcon& served(QObject* o) {
    Q_ASSERT(qobject_cast<TIcon*>(o));
    return *static_cast<TIcon*>(o);
}

/// A read-only member; a script reads it without a QVariant (its typed read: an int's or a
/// bool's, the same value the buffer holds).
template <class F>
M readOnly(const char* aName, D aType, F aGet) {
    M m{aName, M::Property, aType};
    m.get = [aGet](QObject* o) { return QVariant(aGet(*icon(o))); };
    using R = std::decay_t<std::invoke_result_t<F, TIcon&>>;
    // Chosen at compile time from the getter's return type: Height returns int and fills
    // typed.integer, Empty returns bool and fills typed.boolean. Another type would keep just the
    // QVariant getter.
    if constexpr (std::is_same_v<R, int>)
        m.typed.integer = [aGet](QObject* o) -> qint32 { return aGet(served(o)); };
    else if constexpr (std::is_same_v<R, bool>)
        m.typed.boolean = [aGet](QObject* o) -> bool { return aGet(served(o)); };
    return m;
}

template <class F>
M fileMethod(const char* aName, F aRun) {
    M m{aName, M::Method};
    m.params = {{"FileName", D::daString}};
    m.call = [aRun](QObject* o, TraParamList& p) {
        QVariant name;
        p.GetParamValue(0, name);
        aRun(*icon(o), raCheckScriptPath(name.toString()));
    };
    return m;
}

}  // namespace

DOSSARA_TABLE_ADAPTER_BODY(TraTIconRTTI, TIcon, TraTPersistentRTTI)

const report::AdapterTable& TraTIconRTTI::Table() {
    static const report::AdapterTable table({
        readOnly("Empty", D::daBoolean, [](TIcon& i) { return i.Empty(); }),
        readOnly("Height", D::daInteger, [](TIcon& i) { return i.Height(); }),
        readOnly("Width", D::daInteger, [](TIcon& i) { return i.Width(); }),
        fileMethod("LoadFromFile", [](TIcon& i, const QString& f) { i.LoadFromFile(f); }),
        fileMethod("SaveToFile", [](TIcon& i, const QString& f) { i.SaveToFile(f); }),
    });
    return table;
}
