/*
 * Calls named functions on the server in two ways: through a signed-in client, and on a
 * FunctionService built directly over a folder and an engine. The first way shows that the account
 * comes from the connection and that refusals reach the client with their codes. The second shows
 * how the settings decide whether a function can run at all. Functions that ask an outside service
 * are pointed at a local HTTP server, which records what it receives, so the address, model and
 * key sent can be checked, as can the absence of any request.
 */
#include "tests/server/server_fixture.h"

#include "server/function_service.h"
#include "server/storage_service.h"

#include "platform/functions/local/local_functions.h"
#include "tests/support/local_http_server.h"

#include <QFile>
#include <QTemporaryDir>

using testing_support::await;

namespace {

// Without data the function still gets a map, an empty one.
QCborMap callArgs(const QString& name, const QCborMap& data = {})
{
    return QCborMap {{QLatin1String("name"), name}, {QLatin1String("data"), data}};
}

} // namespace

TEST(ServerFunctions, AHandlerRunsAsTheAccountOfTheConnectionNotAsTheRequestSays)
{
    ServerFixture fx;
    // Registered on the running server, so the call takes the whole way from the client's frame to
    // the handler.
    fx.server->functions().functions().registerHandler(QStringLiteral("whoAmI"),
        [](platform::CallContext caller, QVariantMap data) -> QCoro::Task<QVariantMap> {
            QVariantMap answer;
            answer[QStringLiteral("uid")] = caller.uid;
            answer[QStringLiteral("email")] = caller.email;
            // Returned beside the real uid to show that the claim did arrive and was not simply
            // dropped on the way.
            answer[QStringLiteral("asked")] = data.value(QStringLiteral("uid"));
            co_return answer;
        });
    QString ada, bo;
    auto adaClient = fx.signedUpClient(QStringLiteral("ada@example.com"), &ada);
    auto boClient = fx.signedUpClient(QStringLiteral("bo@example.com"), &bo);

    // Ada claims to be Bo in the data; the handler still sees Ada.
    const auto r = adaClient->call(wire::ops::kFunctionsCall, callArgs(QStringLiteral("whoAmI"), QCborMap {{QLatin1String("uid"), bo}}));
    ASSERT_FALSE(r.isError()) << errorCode(r).toStdString();
    const QCborMap data = r.result.toMap().value(QLatin1String("data")).toMap();
    EXPECT_EQ(data.value(QLatin1String("uid")).toString(), ada);
    EXPECT_EQ(data.value(QLatin1String("email")).toString(), QStringLiteral("ada@example.com"));
    EXPECT_EQ(data.value(QLatin1String("asked")).toString(), bo);
    EXPECT_EQ(boClient->call(wire::ops::kFunctionsCall, callArgs(QStringLiteral("whoAmI"))).result.toMap().value(QLatin1String("data")).toMap().value(
                  QLatin1String("uid")).toString(),
        bo);

    // Signed out, the same connection is refused before any handler runs.
    ASSERT_FALSE(adaClient->call(wire::ops::kAuthSignOut).isError());
    // The client object and its connection are the ones that worked above; only the sign-out lies
    // between.
    EXPECT_EQ(errorCode(adaClient->call(wire::ops::kFunctionsCall, callArgs(QStringLiteral("whoAmI")))), QStringLiteral("unauthenticated"));
}

TEST(ServerFunctions, RefusalsKeepTheFunctionsCodes)
{
    ServerFixture fx;
    auto client = fx.signedUpClient(QStringLiteral("ada@example.com"));
    // The arguments are kept whole, not just the name, so that a case can send data of the wrong
    // type.
    struct Case {
        QCborMap args;
        QString code;
    };
    const std::vector<Case> cases = {
        // Its settings are not in the server's settings.json.
        {callArgs(QStringLiteral("lookupVehicle"), QCborMap {{QLatin1String("registration"), QStringLiteral("AB12CDE")}}),
            QStringLiteral("unavailable")},
        {callArgs(QStringLiteral("callClaude")), QStringLiteral("unavailable")},
        {callArgs(QStringLiteral("noSuchFunction")), QStringLiteral("not-found")},
        {callArgs(QString()), QStringLiteral("invalid-argument")},
        {callArgs(QString(200, u'x')), QStringLiteral("invalid-argument")},
        {QCborMap {{QLatin1String("name"), QStringLiteral("clearUserData")}, {QLatin1String("data"), QStringLiteral("not a map")}},
            QStringLiteral("invalid-argument")},
    };
    // The name is cut to 20 characters in the failure message, as one of the cases has 200.
    for (const Case& k : cases)
        EXPECT_EQ(errorCode(client->call(wire::ops::kFunctionsCall, k.args)), k.code) << k.args.value(QLatin1String("name")).toString().left(20).toStdString();
    // The household functions are there too, and check their caller.
    EXPECT_EQ(errorCode(client->call(wire::ops::kFunctionsCall,
                  callArgs(QStringLiteral("syncHouseholdCategories"),
                      QCborMap {{QLatin1String("householdId"), QStringLiteral("h1")}, {QLatin1String("memberUids"), QCborArray {}}}))),
        QStringLiteral("permission-denied"));
}

// Two accounts get the same set of data: a user document, a document nested below it and a photo.
// One call by Ada must empty her set and leave Bo's as it was.
TEST(ServerFunctions, ClearUserDataRemovesOnlyTheCallersDataAndPhoto)
{
    ServerFixture fx;
    QString ada, bo;
    auto adaClient = fx.signedUpClient(QStringLiteral("ada@example.com"), &ada);
    auto boClient = fx.signedUpClient(QStringLiteral("bo@example.com"), &bo);
    std::vector<docstore::WriteOperation> writes;
    // The nested contacts are documents of their own and would stay behind if just the user
    // document were deleted, so both levels are written and checked.
    for (const QString& path : {QStringLiteral("users/") + ada, QStringLiteral("users/") + ada + QStringLiteral("/contacts/c1"),
             QStringLiteral("users/") + bo, QStringLiteral("users/") + bo + QStringLiteral("/contacts/c1")}) {
        docstore::WriteOperation w;
        w.kind = docstore::WriteOperation::Kind::Set;
        w.path = path;
        w.data[QStringLiteral("n")] = docstore::Value(1);
        writes.push_back(w);
    }
    // Finished before the call is made; otherwise a missing document could mean that it had not
    // been written yet.
    await(fx.engine->commit(writes, {}));
    auto objects = fx.server->storage().objects();
    await(objects->putData(QStringLiteral("profile_photos/") + ada + QStringLiteral(".jpg"), "a", QStringLiteral("image/jpeg")));
    await(objects->putData(QStringLiteral("profile_photos/") + bo + QStringLiteral(".jpg"), "b", QStringLiteral("image/jpeg")));

    const auto r = adaClient->call(wire::ops::kFunctionsCall, callArgs(QStringLiteral("clearUserData")));
    ASSERT_FALSE(r.isError()) << errorCode(r).toStdString();

    EXPECT_FALSE(await(fx.engine->getDocument(QStringLiteral("users/") + ada)));
    EXPECT_FALSE(await(fx.engine->getDocument(QStringLiteral("users/") + ada + QStringLiteral("/contacts/c1"))));
    EXPECT_TRUE(await(fx.engine->getDocument(QStringLiteral("users/") + bo)));
    EXPECT_TRUE(await(fx.engine->getDocument(QStringLiteral("users/") + bo + QStringLiteral("/contacts/c1"))));
    // A removed object is reported as an error, so the code is compared here and not an empty
    // result.
    EXPECT_EQ(testing_support::errorCodeOf(objects->metadata(QStringLiteral("profile_photos/") + ada + QStringLiteral(".jpg"))),
        QStringLiteral("object-not-found"));
    // Bo's photo was stored as the single byte "b", so a size of 1 shows that it is still there
    // with its content's length.
    EXPECT_EQ(await(objects->metadata(QStringLiteral("profile_photos/") + bo + QStringLiteral(".jpg"))).size, 1);
}

TEST(ServerFunctions, AFunctionRunsOnceTheServersSettingsHoldWhatItNeeds)
{
    // Gives back either the handler's answer or the code of the refusal, so one comparison covers
    // both outcomes. Any other exception is not caught and fails the test.
    const auto answerOf = [](const QString& folder) -> QString {
        auto engine = std::make_shared<docstore::SqliteEngine>(QDir(folder).filePath(QStringLiteral("store.db")));
        orvello::server::FunctionService service(folder, engine, nullptr);
        // The handler is registered for both folders, so a refusal comes from the settings and not
        // from a function that is missing. It answers by itself, so the address in settings.json
        // is not contacted.
        service.functions().registerHandler(QStringLiteral("lookupVehicle"), [](platform::CallContext, QVariantMap) -> QCoro::Task<QVariantMap> {
            QVariantMap answer;
            answer[QStringLiteral("make")] = QStringLiteral("Ford");
            co_return answer;
        });
        // With no connection involved, the account is filled in by hand.
        platform::CallContext caller;
        caller.uid = QStringLiteral("u1");
        try {
            const QCborValue r = await(service.call(caller, callArgs(QStringLiteral("lookupVehicle"))));
            return r.toMap().value(QLatin1String("data")).toMap().value(QLatin1String("make")).toString();
        } catch (const platform::FunctionsError& e) {
            return e.code();
        }
    };
    QTemporaryDir bare, configured;
    QFile settings(configured.filePath(QStringLiteral("settings.json")));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(R"({"functions": {"lookupVehicle": {"url": "http://127.0.0.1:9/"}}})");
    // Closed before the service is built, so the text has left the file's buffer when the settings
    // are read.
    settings.close();

    EXPECT_EQ(answerOf(bare.path()), QStringLiteral("unavailable"));
    EXPECT_EQ(answerOf(configured.path()), QStringLiteral("Ford"));
}

TEST(ServerFunctions, TheAssistantForwardsWithTheServersOwnAddressModelAndKey)
{
    testing_support::LocalHttpServer service;
    // Replies in the same way to any request. The caller does not get this JSON as it stands: the
    // text inside the list becomes a plain "content" text in the answer.
    service.setHandler([](const testing_support::LocalHttpServer::Request&) {
        return testing_support::LocalHttpServer::Reply::json(R"({"content": [{"type": "text", "text": "Hello from the server"}]})");
    });
    QTemporaryDir folder;
    auto engine = std::make_shared<docstore::SqliteEngine>(QDir(folder.path()).filePath(QStringLiteral("store.db")));
    // The address, model and key come from the setup given here. The question below names none of
    // them, so what the service receives can only be the server's own.
    orvello::server::FunctionService functions(folder.path(), engine, nullptr,
        orvello::server::AssistantSetup{service.address() + QStringLiteral("/v1/messages"), QStringLiteral("server-model"),
            QStringLiteral("server-key")});
    platform::CallContext caller;
    caller.uid = QStringLiteral("u1");
    const QCborMap question {{QLatin1String("systemPrompt"), QStringLiteral("Be brief.")},
        {QLatin1String("messages"), QCborArray {QCborMap {{QLatin1String("role"), QStringLiteral("user")}, {QLatin1String("content"), QStringLiteral("Hi")}}}}};

    const QCborValue r = await(functions.call(caller, callArgs(QStringLiteral("callClaude"), question)));
    EXPECT_EQ(r.toMap().value(QLatin1String("data")).toMap().value(QLatin1String("content")).toString(), QStringLiteral("Hello from the server"));
    // Stops the test when no request came, as front() below needs at least one.
    ASSERT_EQ(service.requestCount(), 1);
    EXPECT_EQ(service.requests().front().header("x-api-key"), "server-key");
    // The text has no space after the colon, so this relies on the request body being compact
    // JSON.
    EXPECT_TRUE(service.requests().front().body.contains("\"model\":\"server-model\""));
}

namespace {

// The stand-in registry for the server's lookups: AB12CDE is known, any
// other registration is not.
void answerAsTheRegistry(testing_support::LocalHttpServer& registry)
{
    // The quotes are part of the search, so a longer registration that merely contains AB12CDE
    // does not count as known.
    registry.setHandler([](const testing_support::LocalHttpServer::Request& request) {
        if (request.body.contains("\"AB12CDE\""))
            return testing_support::LocalHttpServer::Reply::json(
                R"({"registrationNumber": "AB12CDE", "make": "FORD", "engineCapacity": 1499, "motExpiryDate": "2027-05-14"})");
        return testing_support::LocalHttpServer::Reply::json(R"({"errors": [{"status": "404"}]})", 404);
    });
}

} // namespace

TEST(ServerFunctions, TheVehicleLookupAsksTheRegistryWithTheServersOwnAddressAndKey)
{
    testing_support::LocalHttpServer registry;
    answerAsTheRegistry(registry);
    QTemporaryDir folder;
    QFile keyFile(QDir(folder.path()).filePath(QStringLiteral("registry.key")));
    ASSERT_TRUE(keyFile.open(QIODevice::WriteOnly));
    // The file ends with a line break, as files written by hand do, and the header checked below
    // has none: the key is trimmed when it is read.
    keyFile.write("registry-server-key\n");
    keyFile.close();
    orvello::server::ServerOptions options;
    options.vehicleRegistryUrl = registry.address() + QStringLiteral("/vehicles");
    options.vehicleRegistryKeyFile = keyFile.fileName();
    // The options must be complete at this point, as the fixture starts its server with them.
    ServerFixture fx(wire::kDefaultMaxFrameBytes, options);
    auto client = fx.signedUpClient(QStringLiteral("ada@example.com"));
    const auto lookup = [&](const QString& registration) {
        return client->call(wire::ops::kFunctionsCall,
            callArgs(QStringLiteral("lookupVehicle"), QCborMap {{QLatin1String("registrationNumber"), registration}}));
    };

    const auto found = lookup(QStringLiteral("AB12CDE"));
    ASSERT_FALSE(found.isError()) << errorCode(found).toStdString();
    const QCborMap record = found.result.toMap().value(QLatin1String("data")).toMap();
    EXPECT_EQ(record.value(QLatin1String("make")).toString(), QStringLiteral("FORD"));
    // Read as a number, so the value has to pass through the server without turning into text.
    EXPECT_EQ(record.value(QLatin1String("engineCapacity")).toInteger(), 1499);
    EXPECT_EQ(record.value(QLatin1String("motExpiryDate")).toString(), QStringLiteral("2027-05-14"));
    ASSERT_EQ(registry.requestCount(), 1);
    EXPECT_EQ(registry.requests().front().header("x-api-key"), "registry-server-key");

    // The registry's 404 reaches the client as not-found, while the slash in the next one is
    // refused by the server itself.
    EXPECT_EQ(errorCode(lookup(QStringLiteral("ZZ99ZZZ"))), QStringLiteral("not-found"));
    EXPECT_EQ(errorCode(lookup(QStringLiteral("AB12/CDE"))), QStringLiteral("invalid-argument"));
    // One request for AB12CDE and one for ZZ99ZZZ; AB12/CDE adds none.
    EXPECT_EQ(registry.requestCount(), 2) << "a malformed registration never reaches the registry";
}

TEST(ServerFunctions, TheVehicleLookupWithoutAKeyIsUnavailable)
{
    testing_support::LocalHttpServer registry;
    answerAsTheRegistry(registry);
    orvello::server::ServerOptions options;
    // The address is set and would answer for this registration, so the missing key file is the
    // one reason left for the refusal.
    options.vehicleRegistryUrl = registry.address() + QStringLiteral("/vehicles");
    ServerFixture fx(wire::kDefaultMaxFrameBytes, options);
    auto client = fx.signedUpClient(QStringLiteral("ada@example.com"));
    EXPECT_EQ(errorCode(client->call(wire::ops::kFunctionsCall,
                  callArgs(QStringLiteral("lookupVehicle"), QCborMap {{QLatin1String("registrationNumber"), QStringLiteral("AB12CDE")}}))),
        QStringLiteral("unavailable"));
    // The key is checked before anything is sent, so the registry sees no request without one.
    EXPECT_EQ(registry.requestCount(), 0);
}
