/*
 * Forwards a function call over the server connection as a CBOR map and turns the "data" of the
 * reply back into a variant map. The work is done in a free coroutine that holds its own copies,
 * so a call under way needs neither this object nor the references passed to call().
 */
#include "platform/functions/remote/remote_functions.h"

#include "platform/core/log.h"
#include "platform/docstore/errors.h"
#include "platform/wire/protocol.h"
#include "platform/wire/remote/server_connection.h"

#include <QCborMap>
#include <QCborValue>

namespace platform {

namespace {

QCborMap callArgs(const QString& name, const QVariantMap& data)
{
    QCborMap m;
    m.insert(QLatin1String("name"), name);
    m.insert(QLatin1String("data"), QCborMap::fromVariantMap(data));
    return m;
}

QCoro::Task<QVariantMap> callOnServer(std::shared_ptr<wire::ServerConnection> connection, QString name, QVariantMap data)
{
    // Taken once, before the wait, so the request names the account that was signed in when the
    // call began.
    const QString user = connection->sessionUser();
    QCborValue answer;
    try {
        answer = co_await connection->request(wire::ops::kFunctionsCall, callArgs(name, data), user);
    } catch (const docstore::StoreError& e) {
        throw FunctionsError(e.code(), e.message());
    }
    // A reply that is no map, or has no map under "data", comes out as an empty map, not as an
    // error.
    co_return answer.toMap().value(QLatin1String("data")).toMap().toVariantMap();
}

} // namespace

RemoteFunctions::RemoteFunctions(std::shared_ptr<wire::ServerConnection> connection)
    : connection_(std::move(connection))
{
}

QCoro::Task<QVariantMap> RemoteFunctions::call(const QString& name, const QVariantMap& data)
{
    return callOnServer(connection_, name, data);
}

void RemoteFunctions::registerHandler(const QString& name, FunctionHandler, QStringList)
{
    qCDebug(log::service()).noquote() << "RemoteFunctions.registerHandler: the server runs" << name;
}

} // namespace platform
