#pragma once

#include "platform/functions/service_key.h"

#include <QString>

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
