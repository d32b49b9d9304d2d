// One device of the multi-process tests: signs in to an orvello-server as
// one account and keeps a DocumentStore over RemoteEngine, its cache and its
// session in the folder it is given, so that a killed client started again
// on the same folder is the same device.
//
//   remote_client --url ws://127.0.0.1:PORT --folder DIR --email E --password P [--create]
//
// Prints "ready <uid>" once signed in (or restored from the kept session,
// with or without the server). Then takes one command a line on stdin,
// "<id> <command> <args…>", runs them one after another and answers each
// "<id> ok [value]" or "<id> error <code> <message>":
//
//   listen <tag> <collection>   snapshots of the collection, as lines
//                               "snapshot <tag> <fromCache 0|1> <pending 0|1> <{path: data} JSON>"
//   set <path> <JSON>           set the document
//   bump <path> <field>         merge {field: increment(1)}
//   delete <path>
//   fill <collection> <n> <counter>
//                               n commits, each a document of a fresh id and
//                               an increment of <counter>'s "count"
//   pending                     ok <commits not yet on the server>
//   sent                        ok once every write made so far is on the server
//
// Stops at "quit" or when stdin closes, so a test that dies leaves none behind.

#include "tests/platform/remote/helpers/command_loop.h"
#include "platform/auth/remote/remote_auth.h"
#include "platform/docstore/document_store.h"
#include "platform/docstore/field_value.h"
#include "platform/docstore/remote/remote_engine.h"
#include "platform/secure_storage/secure_storage.h"
#include "platform/wire/remote/server_connection.h"
#include "platform/wire/wire_codec.h"

#include <QCborValue>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSocketNotifier>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <unistd.h>

namespace {

// The session has to outlive a SIGKILL, as a keyring's would.
class FileSecureStorage final : public platform::SecureStorage {
public:
    explicit FileSecureStorage(QString file)
        : file_(std::move(file))
    {
    }

    QCoro::Task<std::optional<QString>> read(const QString& key) override
    {
        const QJsonObject all = load();
        if (!all.contains(key))
            co_return std::nullopt;
        co_return all.value(key).toString();
    }
    QCoro::Task<> write(const QString& key, const QString& value) override
    {
        QJsonObject all = load();
        all.insert(key, value);
        save(all);
        co_return;
    }
    QCoro::Task<> remove(const QString& key) override
    {
        QJsonObject all = load();
        all.remove(key);
        save(all);
        co_return;
    }

private:
    QJsonObject load() const
    {
        QFile f(file_);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(f.readAll()).object();
    }
    void save(const QJsonObject& all) const
    {
        QSaveFile f(file_);
        if (!f.open(QIODevice::WriteOnly) || f.write(QJsonDocument(all).toJson()) < 0 || !f.commit())
            throw platform::SecureStorageError(QStringLiteral("unavailable"), QStringLiteral("cannot write ") + file_);
    }

    QString file_;
};

using test_client::printLine;

QByteArray snapshotLine(const QByteArray& tag, const docstore::QuerySnapshot& snapshot)
{
    QJsonObject docs;
    for (const auto& d : snapshot.docs())
        docs.insert(d.reference().path(), wire::toCbor(d.data()).toJsonObject());
    return "snapshot " + tag + ' ' + (snapshot.metadata().isFromCache ? "1" : "0") + ' '
        + (snapshot.metadata().hasPendingWrites ? "1" : "0") + ' ' + QJsonDocument(docs).toJson(QJsonDocument::Compact);
}

docstore::Map mapFromJson(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (!doc.isObject())
        throw docstore::StoreError(QStringLiteral("invalid-argument"), QStringLiteral("not a JSON object: ") + error.errorString());
    return wire::mapFromCbor(QCborValue::fromJsonValue(doc.object()));
}

docstore::Map incrementOf(const QString& field)
{
    docstore::Map m;
    m.emplace(field, docstore::FieldValue::increment(1));
    return m;
}

docstore::Map numbered(qint64 n)
{
    docstore::Map m;
    m.emplace(QStringLiteral("n"), docstore::Value(n));
    return m;
}

// What a fill commit adds to its counter.
docstore::Map counterBump() { return incrementOf(QStringLiteral("count")); }

[[noreturn]] void unknownCommand(const QByteArray& command)
{
    throw docstore::StoreError(QStringLiteral("invalid-argument"), QStringLiteral("unknown command ") + QString::fromUtf8(command));
}

class Client : public QObject {
public:
    Client(std::shared_ptr<wire::ServerConnection> connection, std::shared_ptr<docstore::RemoteEngine> engine)
        : connection_(std::move(connection))
        , engine_(std::move(engine))
        , store_(engine_)
        , loop_([this](QList<QByteArray> words) { return run(std::move(words)); })
    {
    }

private:
    QCoro::Task<QByteArray> run(QList<QByteArray> words)
    {
        const QByteArray command = words.value(1);
        const QString a = QString::fromUtf8(words.value(2));
        const QByteArray b = words.value(3);
        if (command == "quit") {
            QCoreApplication::quit();
        } else if (command == "listen") {
            listen(words.value(2), QString::fromUtf8(b));
        } else if (command == "set") {
            co_await store_.doc(a).set(mapFromJson(words.mid(3).join(' ')));
        } else if (command == "bump") {
            co_await store_.doc(a).set(incrementOf(QString::fromUtf8(b)), docstore::SetOptions::merge());
        } else if (command == "delete") {
            co_await store_.doc(a).remove();
        } else if (command == "fill") {
            const qint64 n = b.toLongLong();
            const docstore::DocumentReference counter = store_.doc(QString::fromUtf8(words.value(4)));
            for (qint64 i = 0; i < n; ++i) {
                docstore::WriteBatch batch = store_.batch();
                batch.set(store_.collection(a).doc(), numbered(i));
                batch.set(counter, counterBump(), docstore::SetOptions::merge());
                co_await batch.commit();
            }
        } else if (command == "pending") {
            co_return QByteArray::number(engine_->pendingCommits());
        } else if (command == "sent") {
            while (engine_->pendingCommits() > 0)
                co_await qCoro(engine_.get(), &docstore::RemoteEngine::pendingWritesSent);
        } else {
            unknownCommand(command);
        }
        co_return QByteArray();
    }

    void listen(const QByteArray& tag, const QString& collection)
    {
        listeners_[tag] = store_.collection(collection).listen(
            [tag](const docstore::QuerySnapshot& snapshot) { printLine(snapshotLine(tag, snapshot)); },
            [tag](const docstore::StoreError& e) { printLine("listen-error " + tag + ' ' + e.code().toUtf8()); });
    }

    std::shared_ptr<wire::ServerConnection> connection_;
    std::shared_ptr<docstore::RemoteEngine> engine_;
    docstore::DocumentStore store_;
    test_client::CommandLoop loop_;
    std::map<QByteArray, docstore::ListenerRegistration> listeners_;
};

struct Arguments {
    QUrl url;
    QString folder;
    QString email;
    QString password;
    bool create = false;
};

struct SignedIn {
    QString uid;
    QString error;
};

SignedIn signedInAs(const platform::RemoteAuth& auth)
{
    return {auth.currentUser() ? auth.currentUser()->uid : QString(), QStringLiteral("not signed in")};
}

// Catches inside: QCoro::waitFor never returns from a task that throws after
// it has suspended.
QCoro::Task<SignedIn> signIn(platform::RemoteAuth& auth, Arguments args)
{
    try {
        co_await auth.restoreSession();
        if (!auth.currentUser()) {
            if (args.create)
                co_await auth.createUserWithEmailAndPassword(args.email, args.password);
            else
                co_await auth.signInWithEmailAndPassword(args.email, args.password);
        }
    } catch (const std::exception& e) {
        co_return SignedIn {{}, QString::fromUtf8(e.what())};
    }
    co_return signedInAs(auth);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption url(QStringLiteral("url"), {}, QStringLiteral("URL"));
    const QCommandLineOption folder(QStringLiteral("folder"), {}, QStringLiteral("DIR"));
    const QCommandLineOption email(QStringLiteral("email"), {}, QStringLiteral("EMAIL"));
    const QCommandLineOption password(QStringLiteral("password"), {}, QStringLiteral("PASSWORD"));
    const QCommandLineOption create(QStringLiteral("create"));
    parser.addOptions({url, folder, email, password, create});
    parser.process(app);
    Arguments args {QUrl(parser.value(url)), parser.value(folder), parser.value(email), parser.value(password), parser.isSet(create)};
    if (!args.url.isValid() || args.folder.isEmpty() || args.email.isEmpty()) {
        std::fprintf(stderr, "usage: remote_client --url URL --folder DIR --email EMAIL --password PASSWORD [--create]\n");
        return 2;
    }
    QDir().mkpath(args.folder);

    int rc = 0;
    {
        wire::ServerConnection::Options co;
        co.url = args.url;
        // Quick to come back once the server does, and patient with a slow
        // (sanitized, two-core) machine.
        co.initialBackoff = std::chrono::milliseconds(20);
        co.maxBackoff = std::chrono::milliseconds(250);
        co.connectTimeout = std::chrono::milliseconds(20000);
        auto connection = std::make_shared<wire::ServerConnection>(co);
        platform::RemoteAuth auth(platform::RemoteAuth::Options {
            connection, std::make_shared<FileSecureStorage>(QDir(args.folder).filePath(QStringLiteral("session.json")))});

        const SignedIn signedIn = QCoro::waitFor(signIn(auth, args));
        if (signedIn.uid.isEmpty()) {
            std::fprintf(stderr, "remote_client: cannot sign in: %s\n", qPrintable(signedIn.error));
            return 1;
        }
        const QString uid = signedIn.uid;

        docstore::RemoteEngine::Options eo;
        eo.connection = connection;
        eo.cacheDirectory = QDir(args.folder).filePath(QStringLiteral("cache"));
        auto engine = std::make_shared<docstore::RemoteEngine>(eo);
        engine->setAccount(uid);
        Client client(connection, engine);
        printLine("ready " + uid.toUtf8());
        rc = QCoreApplication::exec();
    }
    // Requests still on their way when the objects above went are failed
    // from the event loop: let their coroutines finish, so that the process
    // ends with nothing left suspended (which the sanitizers count as leaks).
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return rc;
}
