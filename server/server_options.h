#pragma once

#include "platform/mail/local/local_mail_worker.h"
#include "server/function_service.h"

#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace docstore {
class StorageEngine;
}

namespace orvello::server {

// What orvello-server was started with.
struct ServerOptions {
    QString dataDirectory; // accounts.db, store.db, settings.json
    QHostAddress listenAddress = QHostAddress(QHostAddress::LocalHost);
    quint16 listenPort = 8787;
    QString postgresConnInfo; // empty: the SQLite engine on dataDirectory/store.db
    QString tlsCertificateFile;
    QString tlsKeyFile;
    // The mail server for account mail and the `mail` collection, over
    // the "smtp" entry of dataDirectory/settings.json (mailSettings()).
    // Without either it is written to dataDirectory/outbox instead of
    // being sent.
    QString smtpUrl;
    QString smtpUsername;
    // The password is read from this file at start, so that it shows in no
    // process list.
    QString smtpPasswordFile;
    QString smtpFrom;
    QString smtpTls; // "none": a plain connection to an SMTP server on this machine
    // The assistant's outside service, over the functions.callClaude entry
    // of dataDirectory/settings.json (assistantSetup()). Its key is read
    // from this file at start, so that it shows in no process list and in
    // no settings file.
    QString assistantUrl;
    QString assistantModel;
    QString assistantKeyFile;
    // The vehicle registry, over functions.lookupVehicle.url of
    // dataDirectory/settings.json (vehicleRegistrySetup()); its key is read
    // from this file at start, as the assistant's is.
    QString vehicleRegistryUrl;
    QString vehicleRegistryKeyFile;

    // --grant-book-admin BOOK EMAIL: instead of serving, make that account
    // an admin of the recipe book and stop. Empty when serving.
    QString grantBook;
    QString grantEmail;

    bool usesTls() const { return !tlsCertificateFile.isEmpty(); }
    bool grantsBookAdmin() const { return !grantBook.isEmpty(); }
};

// The outcome of reading a command line: options, or the message to print
// and the exit code to stop with (0 for --help/--version, 2 for a refusal).
struct ParsedOptions {
    std::optional<ServerOptions> options;
    QString message;
    int exitCode = 0;
};

// Reads `orvello-server --data DIR [--listen HOST:PORT] [--postgres CONNINFO]
// [--tls-cert FILE --tls-key FILE] [--smtp-url URL --smtp-user NAME
// --smtp-password-file FILE [--smtp-from ADDRESS] [--smtp-tls none]]
// [--assistant-url URL] [--assistant-model NAME] [--assistant-key-file FILE]
// [--vehicle-registry-url URL] [--vehicle-registry-key-file FILE]`,
// or `orvello-server --data DIR [--postgres CONNINFO] --grant-book-admin
// cookbook|cocktailbook EMAIL`. Refuses to listen beyond loopback
// without TLS: accounts and their tokens would cross the network in the
// clear.
ParsedOptions parseServerOptions(const QStringList& arguments);

// "HOST:PORT", "[v6]:PORT" or "HOST" (default port). Nothing when malformed.
std::optional<std::pair<QHostAddress, quint16>> parseListenAddress(const QString& text, quint16 defaultPort);

// Where the server's mail goes: the "smtp" entry of the data folder's
// settings.json, with the same keys as the app's own settings ("url" or
// "host"/"port", "username", "password", "from", "tls", "timeoutSeconds"),
// and the --smtp-* options of the command line over it. The password is
// kept nowhere else and never logged. Throws platform::ServiceError
// "unavailable" when --smtp-password-file cannot be read or is empty.
platform::SmtpSettings mailSettings(const ServerOptions& options);

// What the assistant function is given: the --assistant-* options, the key
// being the first line of --assistant-key-file (none without the option).
// Throws platform::ServiceError "unavailable" when that file cannot be read
// or is empty.
AssistantSetup assistantSetup(const ServerOptions& options);

// What the vehicle lookup is given: --vehicle-registry-url, and the first
// line of --vehicle-registry-key-file as its key (none without the option).
// Throws platform::ServiceError "unavailable" when that file cannot be read
// or is empty.
VehicleRegistrySetup vehicleRegistrySetup(const ServerOptions& options);

// Makes the engine a --postgres conninfo names. Set by the PostgreSQL engine
// when it is built in; unset, --postgres is refused at start.
using PostgresEngineFactory = std::function<std::shared_ptr<docstore::StorageEngine>(const QString& connInfo)>;
PostgresEngineFactory& postgresEngineFactory();

// The engine `options` ask for: PostgreSQL through the factory, else SQLite
// on dataDirectory/store.db. Throws docstore::StoreError when it cannot be
// opened, "unimplemented" when PostgreSQL is asked for but not built in.
std::shared_ptr<docstore::StorageEngine> openEngine(const ServerOptions& options);

} // namespace orvello::server
