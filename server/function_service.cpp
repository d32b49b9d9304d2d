/*
 * Sets up the functions that clients may call by name and runs each call for the account that sent
 * it. The constructor layers the given addresses and model over the settings, then registers every
 * group of handlers on one registry. Handlers that need documents share a single store, which
 * reaches the served engine through a forwarding wrapper. A call passes the sign-in and name
 * checks first, then goes to the registry, and its answer is wrapped for the wire.
 */
#include "server/function_service.h"

#include "platform/core/local/local_app_core.h"
#include "platform/docstore/document_store.h"
#include "platform/docstore/storage_engine.h"
#include "platform/functions/assistant_functions.h"
#include "platform/functions/local/local_functions.h"
#include "platform/functions/household_functions.h"
#include "platform/functions/local/product_group_functions.h"
#include "platform/functions/local/trip_medical_functions.h"
#include "platform/functions/user_data_functions.h"
#include "platform/functions/vehicle_registry_functions.h"
#include "platform/http/local/qt_http_client.h"
#include "platform/storage/object_storage.h"
#include "platform/wire/protocol.h"
#include "platform/wire/wire_codec.h"

namespace orvello::server {

namespace {

// A function's name is the client's text: bounded and plain before it
// reaches a log line or an error message.
constexpr qsizetype kMaxNameLength = 64;

// The served engine for the handlers' own store. Only the server listens
// to the engine's changes: a store of its own on the engine would take the
// one change observer an engine has.
class HandlerEngine final : public docstore::StorageEngine {
public:
    explicit HandlerEngine(std::shared_ptr<docstore::StorageEngine> engine)
        : engine_(std::move(engine))
    {
    }
    QCoro::Task<std::optional<docstore::StoredDocument>> getDocument(QString path) override { return engine_->getDocument(std::move(path)); }
    QCoro::Task<std::vector<docstore::StoredDocument>> runQuery(docstore::QueryDefinition query) override
    {
        return engine_->runQuery(std::move(query));
    }
    QCoro::Task<qint64> count(docstore::QueryDefinition query) override { return engine_->count(std::move(query)); }
    // The expected versions go through untouched, so a handler's commit is checked by the same
    // engine that takes the clients' commits.
    QCoro::Task<docstore::Timestamp> commit(std::vector<docstore::WriteOperation> writes, std::vector<docstore::ReadVersion> expected) override
    {
        return engine_->commit(std::move(writes), std::move(expected));
    }
    // The handlers do not listen.
    void setChangeObserver(ChangeObserver) override { }

private:
    std::shared_ptr<docstore::StorageEngine> engine_;
};

// The handler's result sits under one "data" key: {a: 1} becomes {data: {a: 1}}, and an empty
// result still gives {data: {}}.
QCborMap dataAnswer(const QVariantMap& data)
{
    QCborMap m;
    m.insert(QLatin1String("data"), QCborMap::fromVariantMap(data));
    return m;
}

} // namespace

// The registry is built from settings_, so settings_ has to stay declared before functions_ in the
// class: members are initialised in declaration order.
FunctionService::FunctionService(QString dataDirectory, std::shared_ptr<docstore::StorageEngine> engine,
    std::shared_ptr<platform::ObjectStorage> objects, AssistantSetup assistant, platform::DocumentReader reader,
    VehicleRegistrySetup vehicleRegistry)
    : settings_(std::make_shared<platform::LocalAppCore>(dataDirectory, dataDirectory, QString()))
    , functions_(std::make_shared<platform::LocalFunctions>(settings_))
{
    // An empty value is skipped rather than written, since overriding with it would hide the entry
    // the settings already hold.
    if (!assistant.url.isEmpty())
        settings_->overrideSetting(platform::assistant::urlSettingKey(), assistant.url);
    if (!assistant.model.isEmpty())
        settings_->overrideSetting(platform::assistant::modelSettingKey(), assistant.model);
    // One HTTP client serves both the assistant and the vehicle registry.
    const auto http = std::make_shared<platform::QtHttpClient>();
    platform::registerAssistantFunction(*functions_, settings_, http, platform::fixedAssistantKey(assistant.key));
    if (!vehicleRegistry.url.isEmpty())
        settings_->overrideSetting(platform::vehicle_registry::urlSettingKey(), vehicleRegistry.url);
    platform::registerVehicleRegistryFunction(*functions_, settings_, http, platform::fixedVehicleRegistryKey(vehicleRegistry.key));
    // Straight on the engine: the handlers are the server's code, which
    // the clients' access rules do not bind.
    auto store = std::make_shared<docstore::DocumentStore>(std::make_shared<HandlerEngine>(std::move(engine)));
    // Each lambda holds its own reference to the store, so the store and the engine under it live
    // as long as a registered handler can ask for them.
    platform::registerProductGroupFunctions(*functions_, [store] { return store; });
    platform::registerUserDataFunctions(*functions_, [store] { return store; }, [objects] { return objects; });
    platform::registerHouseholdFunctions(*functions_, [store] { return store; });
    platform::registerFieldKeyFunctions(*functions_, [store] { return store; }, std::move(reader));
    platform::registerTripMedicalFunctions(*functions_, [store] { return store; });
}

FunctionService::~FunctionService() = default;

bool FunctionService::handles(const QString& op) { return op == wire::ops::kFunctionsCall; }

// Both parameters are taken by value: they then live in the coroutine's frame and stay valid while
// the handler is suspended. Refusals are thrown as FunctionsError and reach whoever awaits the
// task.
QCoro::Task<QCborValue> FunctionService::call(platform::CallContext caller, QCborMap args)
{
    if (!caller.signedIn())
        throw platform::FunctionsError(QStringLiteral("unauthenticated"), QStringLiteral("Sign in before calling a server function."));
    const QString name = wire::textField(args, QLatin1String("name"));
    // Length is counted in UTF-16 units: 64 pass, 65 are refused.
    if (name.isEmpty() || name.size() > kMaxNameLength)
        throw platform::FunctionsError(QStringLiteral("invalid-argument"), QStringLiteral("A function name is 1 to 64 characters."));
    // A call without "data" runs its handler with an empty map.
    QVariantMap data;
    if (args.contains(QLatin1String("data")))
        data = wire::mapField(args, QLatin1String("data")).toVariantMap();
    // This copy keeps the registry alive across the wait below, even if the service is destroyed
    // meanwhile; nothing after the wait may touch a member.
    const std::shared_ptr<platform::LocalFunctions> functions = functions_;
    const QVariantMap answer = co_await functions->callAs(caller, name, data);
    co_return dataAnswer(answer);
}

} // namespace orvello::server
