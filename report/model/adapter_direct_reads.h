#pragma once

// Reads that an adapter answers straight from the object, without a parameter list: an array
// property (or a function whose parameters are all value parameters and whose Result is a
// Variant) read by a script on every record, such as plList.FieldValues['Name'] in a
// variable's OnCalc handler. A direct read gives exactly what the adapter's CallMethod gives
// for the same name and argument values; a script call node uses it only for the adapter it
// was registered for (not for adapters derived from it, which may answer the name otherwise).

#include <QString>
#include <QVariant>

class QObject;
class TraRTTI;

/// Reads the member of aObject for the argument values (in declaration order) into aResult;
/// false when not done (as CallMethod's false; aResult is then left as it was). aObject is
/// never null and its class inherits the adapter's RefClass: the caller has checked that once
/// for the class, so the read may cast without asking the object again.
using TraDirectRead = bool (*)(QObject* aObject, const QVariant* aArguments, int aCount, QVariant& aResult);

/// Registers (or replaces) the direct read of a name (compared without regard to case) for
/// exactly this adapter.
void raRegisterDirectRead(const TraRTTI* aAdapter, const char* aName, TraDirectRead aRead);
/// The direct read registered for this adapter and name; null when there is none.
TraDirectRead raFindDirectRead(const TraRTTI* aAdapter, const QString& aName);
