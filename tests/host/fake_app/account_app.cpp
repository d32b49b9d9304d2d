// A stand-in app library that uses the account service and the store the
// host registered, as the real app's login screen and profile page do. Its
// steps come from the environment:
//   FAKE_ACCOUNT_ACTION   signUp, signIn or nothing (a restart: who is kept)
//   FAKE_ACCOUNT_EMAIL, FAKE_ACCOUNT_PASSWORD
//   FAKE_PROFILE_NAME     when set, stored as users/{uid}.displayName
//   FAKE_PROFILE_FIELD    the field of users/{uid} to report (displayName)
//   FAKE_SWITCH_EMAIL     when set, then signs out and in as this account
//                         (same password) and reads the first one's profile
//                         from the cache again
//   FAKE_QUIT_WRITING     when set, creates FAKE_READY_FILE, waits for
//                         FAKE_GO_FILE, then stores this as the profile's
//                         displayName and closes the window without waiting
//                         for the write; how the write ended goes to
//                         FAKE_WRITE_RESULT ("finished" or the error's code)
// It then reads users/{uid} from the server and from this computer's cache,
// writes what happened to FAKE_APP_REPORT and closes the window.

#include "platform/auth/auth.h"
#include "platform/core/host_context.h"
#include "platform/core/plugin_names.h"
#include "platform/core/plugin_registry.h"
#include "platform/docstore/document_store.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include <chrono>

namespace {

QJsonObject gReport;

void writeReport()
{
    QFile file(qEnvironmentVariable("FAKE_APP_REPORT"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QJsonDocument(gReport).toJson());
}

void recordError(const QString& key, const platform::ServiceError& e)
{
    QJsonObject error;
    error.insert(QStringLiteral("code"), e.code());
    error.insert(QStringLiteral("message"), e.message());
    gReport.insert(key, error);
}

docstore::Map profile(const QString& name)
{
    docstore::Map m;
    m.emplace(QStringLiteral("displayName"), docstore::Value(name));
    return m;
}

QCoro::Task<> readProfile(docstore::DocumentReference doc, docstore::Source source, QString key)
{
    try {
        const docstore::DocumentSnapshot snapshot = co_await doc.get(source);
        const QString field = qEnvironmentVariable("FAKE_PROFILE_FIELD", QStringLiteral("displayName"));
        gReport.insert(key, snapshot.exists() ? snapshot.get(field).toString() : QStringLiteral("<missing>"));
    } catch (const docstore::StoreError& e) {
        recordError(key + QStringLiteral("Error"), e);
    }
}

void writeFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text);
}

// Started and not awaited: the program is closed while it is on its way.
QCoro::Task<> writeWhileQuitting(docstore::DocumentReference doc, QString name)
{
    QByteArray result = "finished";
    try {
        const docstore::Map data = profile(name);
        co_await doc.set(data, docstore::SetOptions::merge());
    } catch (const docstore::StoreError& e) {
        result = e.code().toUtf8();
    }
    writeFile(qEnvironmentVariable("FAKE_WRITE_RESULT"), result);
}

// The read the auth listener started, awaited before the report is written.
std::optional<QCoro::Task<>> gListenerRead;

QCoro::Task<> run(platform::PluginRegistry* registry)
{
    const auto auth = registry->get<platform::Auth>(QString::fromLatin1(platform::plugins::kAuth));
    const auto store = registry->get<docstore::DocumentStore>(QString::fromLatin1(platform::plugins::kDocumentStore));
    gReport.insert(QStringLiteral("authStatus"), registry->status(QString::fromLatin1(platform::plugins::kAuth)));
    gReport.insert(QStringLiteral("storeStatus"), registry->status(QString::fromLatin1(platform::plugins::kDocumentStore)));
    if (!auth)
        co_return;
    // As the app's own listeners do: read at once when told of a user, which
    // finds that user's cache only if the store heard of the user first.
    if (store) {
        auth->listenAuthState(auth.get(), [store](const std::optional<platform::AuthUser>& user) {
            if (!user || gListenerRead)
                return;
            gListenerRead = readProfile(store->collection(QStringLiteral("users")).doc(user->uid),
                docstore::Source::Cache, QStringLiteral("listenerCacheProfile"));
        });
    }
    if (!auth->isReady())
        co_await qCoro(auth.get(), &platform::Auth::readyChanged);
    const auto kept = auth->currentUser();
    gReport.insert(QStringLiteral("keptUser"), kept ? kept->uid : QString());

    const QString action = qEnvironmentVariable("FAKE_ACCOUNT_ACTION");
    const QString email = qEnvironmentVariable("FAKE_ACCOUNT_EMAIL");
    const QString password = qEnvironmentVariable("FAKE_ACCOUNT_PASSWORD");
    try {
        if (action == QLatin1String("signUp"))
            co_await auth->createUserWithEmailAndPassword(email, password);
        else if (action == QLatin1String("signIn"))
            co_await auth->signInWithEmailAndPassword(email, password);
    } catch (const platform::AuthError& e) {
        recordError(QStringLiteral("signInError"), e);
    }
    const auto user = auth->currentUser();
    gReport.insert(QStringLiteral("uid"), user ? user->uid : QString());
    if (!user || !store)
        co_return;

    const docstore::DocumentReference doc = store->collection(QStringLiteral("users")).doc(user->uid);
    if (qEnvironmentVariableIsSet("FAKE_PROFILE_NAME")) {
        try {
            co_await doc.set(profile(qEnvironmentVariable("FAKE_PROFILE_NAME")), docstore::SetOptions::merge());
        } catch (const docstore::StoreError& e) {
            recordError(QStringLiteral("writeError"), e);
        }
    }
    co_await readProfile(doc, docstore::Source::Server, QStringLiteral("serverProfile"));
    co_await readProfile(doc, docstore::Source::Cache, QStringLiteral("cacheProfile"));
    if (gListenerRead)
        co_await std::move(*gListenerRead);

    if (qEnvironmentVariableIsSet("FAKE_QUIT_WRITING")) {
        writeFile(qEnvironmentVariable("FAKE_READY_FILE"), "ready");
        while (!QFile::exists(qEnvironmentVariable("FAKE_GO_FILE")))
            co_await QCoro::sleepFor(std::chrono::milliseconds(10));
        writeWhileQuitting(doc, qEnvironmentVariable("FAKE_QUIT_WRITING"));
        co_return;
    }
    if (!qEnvironmentVariableIsSet("FAKE_SWITCH_EMAIL"))
        co_return;
    try {
        co_await auth->signOut();
        co_await auth->signInWithEmailAndPassword(qEnvironmentVariable("FAKE_SWITCH_EMAIL"), password);
    } catch (const platform::AuthError& e) {
        recordError(QStringLiteral("switchError"), e);
        co_return;
    }
    const auto switched = auth->currentUser();
    gReport.insert(QStringLiteral("switchedUid"), switched ? switched->uid : QString());
    co_await readProfile(doc, docstore::Source::Cache, QStringLiteral("switchedCacheOfFirst"));
}

QCoro::Task<> runAndClose(platform::PluginRegistry* registry, QPointer<QWidget> window)
{
    co_await run(registry);
    writeReport();
    if (window)
        window->close();
}

} // namespace

extern "C" __attribute__((visibility("default"))) bool orvello_app_main(platform::HostContext* context)
{
    QPointer<QWidget> top = context->window->window();
    context->firstFrameDrawn();
    // From the event loop: a close before it runs would not end it.
    platform::PluginRegistry* registry = context->registry;
    QTimer::singleShot(0, top, [registry, top] { runAndClose(registry, top); });
    return true;
}
