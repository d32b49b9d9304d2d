#pragma once

#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <stdexcept>

namespace orvello {

// One call of the registry's server function: the request's data in, the
// answer's data out.
using DvlaCallable = std::function<QCoro::Task<QVariantMap>(QVariantMap request)>;

// An answer holding a value of the wrong kind (a real number where a whole
// one belongs, text where a flag does): the screens show their general
// error for it.
class DvlaAnswerTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Looks a vehicle up in the registry through the server function
// "lookupVehicle". Nothing is stored here: the callers keep what they are
// given.
class DvlaService {
public:
    static inline const QString kFunctionName = QStringLiteral("lookupVehicle");

    // The registry's record, as the map that the stored "dvlaData" holds,
    // with only the record's own keys. Without a callable: the app's server
    // functions, looked up at each call. The call's own errors (a
    // platform::FunctionsError, "not-found" for a registration the registry
    // lacks) reach the caller unchanged; a value of the wrong kind throws
    // DvlaAnswerTypeError. A date that is not text is left out, as its
    // reader takes it for unset anyway.
    static QCoro::Task<QVariantMap> lookup(QString registration, DvlaCallable callable = {});

    // Upper case with every space removed; other whitespace stays.
    static QString normalisedRegistration(const QString& registration);
    // {"registrationNumber": the normalised registration}.
    static QVariantMap request(const QString& registration);
    // The answer's record keys, each checked for its kind by the rule the
    // function applies to the registry's own answer: checked again here, as
    // the answer may come from a server of another build.
    static QVariantMap recordFrom(const QVariantMap& answer);

    // What the screens show when a lookup failed: "Vehicle not found —
    // check the registration" for "not-found", "DVLA lookup failed: " and
    // the message for the function's other errors, "Error: " and the error
    // for anything else.
    static QString failureMessage(const std::exception_ptr& failure);
};

} // namespace orvello
