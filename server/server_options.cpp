/*
 * Turns the command line into checked ServerOptions, and those options into what the server is
 * started with: mail settings, the setups of two outside services and the storage engine.
 * parseServerOptions() only looks at the arguments and reports a refusal as a message with an exit
 * code, without opening any file. The secrets' files are read later, by mailSettings(),
 * assistantSetup() and vehicleRegistrySetup(), which throw when one can't be used. These rely on
 * the combinations the parser has already enforced, so options filled in by hand must keep to the
 * same rules.
 */
#include "server/server_options.h"

#include "platform/core/local/local_app_core.h"
#include "platform/core/service_error.h"
#include "platform/docstore/errors.h"
#include "platform/docstore/local/sqlite_engine.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>

namespace orvello::server {

std::optional<std::pair<QHostAddress, quint16>> parseListenAddress(const QString& text, quint16 defaultPort)
{
    QString host = text;
    QString port;
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        if (close < 0)
            return std::nullopt;
        host = text.mid(1, close - 1);
        const QString rest = text.mid(close + 1);
        if (!rest.isEmpty()) {
            // After the bracket only a port may follow: "[::1]9000" is malformed.
            if (!rest.startsWith(u':'))
                return std::nullopt;
            port = rest.mid(1);
        }
    } else if (text.count(u':') == 1) {
        const qsizetype colon = text.indexOf(u':');
        host = text.left(colon);
        port = text.mid(colon + 1);
    }
    // QHostAddress::setAddress() reads numeric addresses and looks up no names, so this one name
    // is translated by hand. Other host names are refused below.
    if (host == u"localhost")
        host = QStringLiteral("127.0.0.1");
    QHostAddress address;
    if (host.isEmpty() || !address.setAddress(host))
        return std::nullopt;
    quint16 number = defaultPort;
    if (!port.isNull()) {
        bool ok = false;
        const uint value = port.toUInt(&ok);
        // The port is parsed as a wider type first, so that 70000 is refused here instead of
        // wrapping round in the cast to quint16. Port 0 passes.
        if (!ok || value > 65535)
            return std::nullopt;
        number = quint16(value);
    }
    return std::pair{address, number};
}

// Declares the options, parses, then checks what the parser can't know: which options need each
// other and which values they take. The first problem found ends it with a refusal. `arguments`
// must begin with the program's name, as QCommandLineParser skips the first entry.
ParsedOptions parseServerOptions(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Serves Orvello's accounts and documents to several computers."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption data({QStringLiteral("data")}, QStringLiteral("Folder of the accounts and the store."), QStringLiteral("DIR"));
    const QCommandLineOption listen({QStringLiteral("listen")}, QStringLiteral("Address to listen on (default 127.0.0.1:8787)."),
        QStringLiteral("HOST:PORT"));
    const QCommandLineOption postgres({QStringLiteral("postgres")}, QStringLiteral("Keep documents in this PostgreSQL database."),
        QStringLiteral("CONNINFO"));
    const QCommandLineOption cert({QStringLiteral("tls-cert")}, QStringLiteral("TLS certificate (PEM)."), QStringLiteral("FILE"));
    const QCommandLineOption key({QStringLiteral("tls-key")}, QStringLiteral("TLS private key (PEM)."), QStringLiteral("FILE"));
    const QCommandLineOption smtpUrl({QStringLiteral("smtp-url")},
        QStringLiteral("Send mail (account codes, and what the app adds to its mail) through this SMTP server: smtps://HOST:465, "
                       "or smtp://HOST:587 with STARTTLS; over the \"smtp\" entry of DIR/settings.json. Without either the mail "
                       "is written to DIR/outbox."),
        QStringLiteral("URL"));
    const QCommandLineOption smtpUser({QStringLiteral("smtp-user")}, QStringLiteral("SMTP user name."), QStringLiteral("NAME"));
    const QCommandLineOption smtpPassword({QStringLiteral("smtp-password-file")},
        QStringLiteral("File holding the SMTP password (its first line), kept out of the command line."), QStringLiteral("FILE"));
    const QCommandLineOption smtpFrom({QStringLiteral("smtp-from")},
        QStringLiteral("Sender of all mail: the app's messages name it or none (default: Orvello <noreply@orvello.app>)."), QStringLiteral("ADDRESS"));
    const QCommandLineOption smtpTls({QStringLiteral("smtp-tls")},
        QStringLiteral("\"none\" allows a plain SMTP connection, only to a server on this machine."), QStringLiteral("MODE"));
    const QCommandLineOption assistantUrl({QStringLiteral("assistant-url")},
        QStringLiteral("Where the assistant's questions are posted (a Messages API address); over functions.callClaude.url of "
                       "DIR/settings.json."),
        QStringLiteral("URL"));
    const QCommandLineOption assistantModel({QStringLiteral("assistant-model")},
        QStringLiteral("The model the assistant asks for; over functions.callClaude.model of DIR/settings.json."), QStringLiteral("NAME"));
    const QCommandLineOption assistantKey({QStringLiteral("assistant-key-file")},
        QStringLiteral("File holding the assistant service's key (its first line); without it the assistant is unavailable."),
        QStringLiteral("FILE"));
    const QCommandLineOption vehicleRegistryUrl({QStringLiteral("vehicle-registry-url")},
        QStringLiteral("The vehicle registry's enquiry address, which vehicles are looked up at; over functions.lookupVehicle.url of "
                       "DIR/settings.json."),
        QStringLiteral("URL"));
    const QCommandLineOption vehicleRegistryKey({QStringLiteral("vehicle-registry-key-file")},
        QStringLiteral("File holding the vehicle registry's key (its first line); without it vehicle lookups are unavailable."),
        QStringLiteral("FILE"));
    const QCommandLineOption grantBookAdmin({QStringLiteral("grant-book-admin")},
        QStringLiteral("Instead of serving: make the account registered under the EMAIL given after it an admin of the recipe book "
                       "BOOK (cookbook or cocktailbook), then stop. Only admins grant roles in the app, so each book's first admin "
                       "is entered this way."),
        QStringLiteral("BOOK"));
    parser.addOptions({data, listen, postgres, cert, key, smtpUrl, smtpUser, smtpPassword, smtpFrom, smtpTls, assistantUrl, assistantModel,
        assistantKey, vehicleRegistryUrl, vehicleRegistryKey, grantBookAdmin});
    // This only adds EMAIL to the help text; the parser doesn't enforce positional arguments, so
    // their number is checked by hand below.
    parser.addPositionalArgument(QStringLiteral("EMAIL"), QStringLiteral("With --grant-book-admin: the new admin's e-mail address."), QStringLiteral("[EMAIL]"));

    const auto refuse = [&](const QString& message) { return ParsedOptions{std::nullopt, message, 2}; };
    // parse() leaves errors and --help to the caller, where process() would print and exit by
    // itself. That is what lets both come back as a ParsedOptions.
    if (!parser.parse(arguments))
        return refuse(parser.errorText());
    // Answered before the checks of required options, so --help works without --data.
    if (parser.isSet(help))
        return ParsedOptions{std::nullopt, parser.helpText(), 0};
    ServerOptions o;
    QStringList positional = parser.positionalArguments();
    if (parser.isSet(grantBookAdmin)) {
        o.grantBook = parser.value(grantBookAdmin);
        if (o.grantBook != u"cookbook" && o.grantBook != u"cocktailbook")
            return refuse(QStringLiteral("--grant-book-admin takes cookbook or cocktailbook; got \"%1\".").arg(o.grantBook));
        if (positional.isEmpty() || positional.constFirst().trimmed().isEmpty())
            return refuse(QStringLiteral("--grant-book-admin %1 needs the new admin's e-mail address after it.").arg(o.grantBook));
        // Taken out of the list, so that the check below sees only what is left over: a second
        // address, or an address given without --grant-book-admin, is refused there.
        o.grantEmail = positional.takeFirst().trimmed();
    }
    if (!positional.isEmpty())
        return refuse(QStringLiteral("Unexpected argument: ") + positional.constFirst());

    // Required for granting an admin as well as for serving. value() of an option that wasn't
    // given is an empty string, so missing and empty are treated alike, here and for the options
    // below.
    o.dataDirectory = parser.value(data);
    if (o.dataDirectory.isEmpty())
        return refuse(QStringLiteral("--data DIR is required: the folder of the accounts and the store."));
    if (parser.isSet(listen)) {
        const auto address = parseListenAddress(parser.value(listen), o.listenPort);
        if (!address)
            return refuse(QStringLiteral("--listen wants HOST:PORT, for example 127.0.0.1:8787; got \"%1\".").arg(parser.value(listen)));
        o.listenAddress = address->first;
        o.listenPort = address->second;
    }
    o.postgresConnInfo = parser.value(postgres);
    o.tlsCertificateFile = parser.value(cert);
    o.tlsKeyFile = parser.value(key);
    // True when exactly one of the two is set; both or neither pass.
    if (o.tlsCertificateFile.isEmpty() != o.tlsKeyFile.isEmpty())
        return refuse(QStringLiteral("--tls-cert and --tls-key go together."));
    o.smtpUrl = parser.value(smtpUrl);
    o.smtpUsername = parser.value(smtpUser);
    o.smtpPasswordFile = parser.value(smtpPassword);
    o.smtpFrom = parser.value(smtpFrom);
    o.smtpTls = parser.value(smtpTls);
    o.assistantUrl = parser.value(assistantUrl);
    o.assistantModel = parser.value(assistantModel);
    o.assistantKeyFile = parser.value(assistantKey);
    o.vehicleRegistryUrl = parser.value(vehicleRegistryUrl);
    o.vehicleRegistryKeyFile = parser.value(vehicleRegistryKey);
    // With the next check this makes URL, user and password file all or nothing. --smtp-from and
    // --smtp-tls stay out of it, because mailSettings() also applies them over an "smtp" entry in
    // the settings file.
    if (!o.smtpUrl.isEmpty() && (o.smtpUsername.isEmpty() || o.smtpPasswordFile.isEmpty()))
        return refuse(QStringLiteral("--smtp-url needs --smtp-user and --smtp-password-file."));
    if (o.smtpUrl.isEmpty() && (!o.smtpUsername.isEmpty() || !o.smtpPasswordFile.isEmpty()))
        return refuse(QStringLiteral("--smtp-user and --smtp-password-file go with --smtp-url."));
    if (!o.smtpTls.isEmpty() && o.smtpTls != u"none")
        return refuse(QStringLiteral("--smtp-tls takes only \"none\"; TLS is the default."));
    if (!o.usesTls() && !o.listenAddress.isLoopback())
        return refuse(QStringLiteral("Refusing to listen on %1 without TLS: give --tls-cert and --tls-key, or listen on 127.0.0.1.")
                .arg(o.listenAddress.toString()));
    return ParsedOptions{o, {}, 0};
}

namespace {

// The first line of a secret's file, without its line end.
QString secretFromFile(const QString& path, const QString& what)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw platform::ServiceError(QStringLiteral("unavailable"), QStringLiteral("Cannot read the %1 file %2.").arg(what, path));
    // Reads at most 4096 bytes, and nothing after the first line, so further lines in the file
    // have no effect.
    QString secret = QString::fromUtf8(file.readLine(4096));
    // Strips "\n" as well as "\r\n", one character a turn. Spaces at the end are kept as part of
    // the secret.
    while (secret.endsWith(u'\n') || secret.endsWith(u'\r'))
        secret.chop(1);
    // A blank first line counts as empty even when text follows it. The message names the file and
    // never its contents.
    if (secret.isEmpty())
        throw platform::ServiceError(QStringLiteral("unavailable"), QStringLiteral("The %1 file %2 is empty.").arg(what, path));
    return secret;
}

} // namespace

// Starts from the settings file and lays the options over it in two steps: sender and TLS mode
// whenever given, then server, user and password together when --smtp-url is set.
platform::SmtpSettings mailSettings(const ServerOptions& o)
{
    const platform::LocalAppCore settingsFile(o.dataDirectory, QString(), QString());
    platform::SmtpSettings s = platform::SmtpSettings::fromCore(settingsFile);
    if (!o.smtpFrom.isEmpty())
        s.from = o.smtpFrom;
    if (!o.smtpTls.isEmpty())
        s.tls = o.smtpTls;
    // The sender and TLS mode must be set before this return, or they would be lost when the
    // server itself comes from the settings file.
    if (o.smtpUrl.isEmpty())
        return s;
    // Password, URL and user are replaced as a set, so credentials from the settings file are
    // never paired with the server named on the command line. The parser has made sure that a
    // password file is named here.
    s.password = secretFromFile(o.smtpPasswordFile, QStringLiteral("SMTP password"));
    s.url = o.smtpUrl;
    s.username = o.smtpUsername;
    return s;
}

AssistantSetup assistantSetup(const ServerOptions& o)
{
    AssistantSetup setup;
    setup.url = o.assistantUrl;
    setup.model = o.assistantModel;
    // Without the option the key is left as it is by default. With it the key can't end up empty,
    // since secretFromFile() throws first.
    if (!o.assistantKeyFile.isEmpty())
        setup.key = secretFromFile(o.assistantKeyFile, QStringLiteral("assistant key"));
    return setup;
}

VehicleRegistrySetup vehicleRegistrySetup(const ServerOptions& o)
{
    VehicleRegistrySetup setup;
    setup.url = o.vehicleRegistryUrl;
    // As with the assistant's key, a file that is named but can't be used stops with an error
    // instead of leaving the lookup without a key.
    if (!o.vehicleRegistryKeyFile.isEmpty())
        setup.key = secretFromFile(o.vehicleRegistryKeyFile, QStringLiteral("vehicle registry key"));
    return setup;
}

// The static lives inside the function, so it is built on the first call and can be assigned even
// while other static objects are still being initialised. Assigning it takes no lock: do so before
// other threads may call openEngine().
PostgresEngineFactory& postgresEngineFactory()
{
    static PostgresEngineFactory factory;
    return factory;
}

std::shared_ptr<docstore::StorageEngine> openEngine(const ServerOptions& options)
{
    if (!options.postgresConnInfo.isEmpty()) {
        // Calling an empty std::function would throw std::bad_function_call; this gives a
        // StoreError that says what is wrong.
        if (!postgresEngineFactory())
            throw docstore::StoreError(QStringLiteral("unimplemented"), QStringLiteral("PostgreSQL support is not built."));
        return postgresEngineFactory()(options.postgresConnInfo);
    }
    // SQLite creates a missing database file but not the folder it lies in. mkpath() also makes
    // missing parents and accepts a folder that already exists.
    QDir().mkpath(options.dataDirectory);
    return std::make_shared<docstore::SqliteEngine>(QDir(options.dataDirectory).filePath(QStringLiteral("store.db")));
}

} // namespace orvello::server
