#pragma once

#include "platform/functions/service_key.h"

#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace platform {

class AppCore;
class Functions;
class HttpClient;
class SecureStorage;

// The vehicle registry's enquiry service: a POST of {registrationNumber}
// with the installation's key in the x-api-key header, answered by the
// vehicle's record (200), or 404 when it has no vehicle of that
// registration.
namespace vehicle_registry {
// The enquiry address ("https://host/vehicle-enquiry/v1/vehicles"); while it
// is empty the function answers "unavailable".
inline QString urlSettingKey() { return QStringLiteral("functions.lookupVehicle.url"); }
inline QString timeoutSettingKey() { return QStringLiteral("functions.lookupVehicle.timeoutSeconds"); }
// The name the key is kept under in secure storage: a credential of this
// installation, so it lives in no settings file and no document.
inline QString apiKeyStorageKey() { return QStringLiteral("functions.lookupVehicle.apiKey"); }

constexpr std::chrono::seconds kDefaultTimeout{20};
// A registration is at most this long once its spaces are gone.
constexpr qsizetype kMaxRegistrationLength = 12;
// A whole number of the record is smaller than this either way: up to it a
// double, as JSON carries numbers, still counts in ones, and the stored
// record reads back what the lookup let through.
constexpr double kWholeLimit = 9.0e15;

// A key of an answer that holds another kind of value than the record's (a
// real number where a whole one belongs, text where a flag does).
class RecordMisfit {
public:
    QString key;
    // What it should have held, as a sentence ends: "a text", "a whole
    // number", "true or false".
    QString expected;
};

class RecordReading {
public:
    QVariantMap record;
    std::optional<RecordMisfit> misfit;
};

// The record's keys of `answer`, each of its own kind, with whole numbers
// as qint64; a missing or null key is unset, a date that is not text too
// (its reader would take it for unset anyway), and other keys are dropped.
// The one check of an answer: the function applies it to what the registry
// says, and the app to what the function says, as that may come from a
// server of another build. A misfit leaves the record empty.
RecordReading readRecord(const QVariantMap& answer);
} // namespace vehicle_registry

// The key at each call, none while nobody has stored one.
using VehicleRegistryKeyProvider = ServiceKeyProvider;

// The key kept in `storage` under vehicle_registry::apiKeyStorageKey().
VehicleRegistryKeyProvider vehicleRegistryKeyIn(std::shared_ptr<SecureStorage> storage);
// A key given once (the server reads it from a file at start); none when empty.
VehicleRegistryKeyProvider fixedVehicleRegistryKey(QString key);

// Registers "lookupVehicle": data {registrationNumber: text}, answer the
// registry's record with only the keys the app reads (each of its own
// kind; a date that is not text is left out). The caller must be signed
// in, as the key is the installation's.
//   "invalid-argument"  the registration is missing, not letters and
//                       digits, or refused by the registry (400)
//   "not-found"         the registry has no vehicle of that registration
//   "unavailable"       no address or key; the registry cannot be reached,
//                       does not answer in time, refuses the key, is busy
//                       or failing (5xx)
//   "internal"          any other status, or an answer it cannot read
// The key is sent only in the x-api-key header and appears in no message
// or log line.
void registerVehicleRegistryFunction(
    Functions& functions, std::shared_ptr<AppCore> settings, std::shared_ptr<HttpClient> http, VehicleRegistryKeyProvider apiKey);

} // namespace platform
