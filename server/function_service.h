#pragma once

#include "platform/functions/functions.h"
#include "platform/functions/local/field_key_functions.h"

#include <QCborMap>
#include <QCborValue>

#include <qcoro/qcorotask.h>

#include <QString>

#include <memory>

namespace docstore {
class StorageEngine;
}

namespace platform {
class LocalAppCore;
class LocalFunctions;
class ObjectStorage;
}

namespace orvello::server {

// How the server reaches the assistant's outside service. The address and
// model given here go over the functions.callClaude entry of
// DIR/settings.json; without a key "callClaude" answers "unavailable".
struct AssistantSetup {
    QString url;
    QString model;
    QString key;
};

// How the server reaches the vehicle registry: the address goes over
// functions.lookupVehicle.url of DIR/settings.json; without a key
// "lookupVehicle" answers "unavailable".
struct VehicleRegistrySetup {
    QString url;
    QString key;
};

// The server functions ("functions.call"): the registry the app runs on its
// own, with the same handlers, each call run as the account of the
// connection it came on. Handlers reach the served store directly (they
// make their own checks of who may do what, as a server's code does), and
// the settings of outside services come from DIR/settings.json: a function
// whose settings are missing answers "unavailable". `reader` reads a
// document for the functions that hand out what one holds (the travellers'
// older encrypted values) as the served rules let the caller read it;
// without one they refuse.
class FunctionService {
public:
    FunctionService(QString dataDirectory, std::shared_ptr<docstore::StorageEngine> engine, std::shared_ptr<platform::ObjectStorage> objects,
        AssistantSetup assistant = {}, platform::DocumentReader reader = {}, VehicleRegistrySetup vehicleRegistry = {});
    ~FunctionService();

    static bool handles(const QString& op);

    QCoro::Task<QCborValue> call(platform::CallContext caller, QCborMap args);

    // For more handlers, and tests.
    platform::LocalFunctions& functions() { return *functions_; }

private:
    std::shared_ptr<platform::LocalAppCore> settings_;
    std::shared_ptr<platform::LocalFunctions> functions_;
};

} // namespace orvello::server
