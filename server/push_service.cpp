/*
 * Keeps push messages in the document store until a connected device can take them. A device
 * registers under a token with a secret, whose stored hash is compared when the token is
 * registered again or given up. Sending only queues an entry for each recipient device it finds;
 * handing over happens apart from that, in drain, which a registration or a reported change
 * starts. The store is shared between server processes while registrations_ holds this process's
 * connections, so drain first removes an entry by its version and then delivers it. Entries past
 * the keeping time are dropped by drain and by a timed purge.
 */
#include "server/push_service.h"

#include "platform/core/log.h"
#include "platform/core/service_error.h"
#include "platform/docstore/document_store.h"
#include "platform/docstore/errors.h"
#include "platform/docstore/storage_engine.h"
#include "platform/wire/frame.h"
#include "platform/wire/protocol.h"
#include "platform/wire/wire_codec.h"

#include <QCborValue>
#include <QCryptographicHash>
#include <QPointer>
#include <QRegularExpression>
#include <QUuid>

namespace orvello::server {

namespace {

using docstore::Map;
using docstore::Value;

// The bookkeeping under _server, which no client rule reaches.
const QString kDevices = QStringLiteral("_server/push/devices");
const QString kQueue = QStringLiteral("_server/push/queue");

docstore::StoreError invalid(const QString& message) { return docstore::StoreError::invalidArgument(message); }

QString checkedToken(const QCborMap& args, QLatin1String key = QLatin1String("token"))
{
    // The form leaves out '/' and '.', and the paths depend on that: a token is the last segment
    // of its device's path and the part of a queue entry's name before the '.', where changed()
    // cuts it off again. Secrets pass the same check under their own key.
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9_-]{32,200}$"));
    const QString token = wire::textField(args, key);
    if (!form.match(token).hasMatch())
        throw invalid(QStringLiteral("A device %1 is 32 to 200 letters, digits, '-' and '_'.").arg(key));
    return token;
}

// Only the hash is kept: the bookkeeping would otherwise hold what lets
// anyone take a device's messages.
QString secretHash(const QString& secret)
{
    // The hex text of the digest is what registerDevice and unregisterDevice compare. Changing how
    // it is made would shut out installations whose hashes are already stored.
    return QString::fromLatin1(QCryptographicHash::hash(secret.toUtf8(), QCryptographicHash::Sha256).toHex());
}

docstore::StoreError notTheInstallation()
{
    return {QStringLiteral("permission-denied"), QStringLiteral("The token belongs to another installation.")};
}

// The message as it is kept and pushed: only the fields a message has,
// each of its type; whatever else the sender put in is not passed on.
Map messageFields(const QCborMap& message)
{
    Map fields;
    if (message.contains(QLatin1String("notification"))) {
        const QCborMap n = wire::mapField(message, QLatin1String("notification"));
        Map notification;
        for (const QLatin1String key : {QLatin1String("title"), QLatin1String("body")}) {
            const QCborValue v = n.value(key);
            // An absent or null title or body passes and becomes empty text below; a number or a
            // map is refused.
            if (!v.isUndefined() && !v.isNull() && !v.isString())
                throw invalid(QStringLiteral("The notification's %1 is not text.").arg(key));
            notification.insert_or_assign(QString(key), Value(v.toString()));
        }
        fields.insert_or_assign(QStringLiteral("notification"), Value(std::move(notification)));
    }
    Map data;
    if (message.contains(QLatin1String("data"))) {
        const QCborMap d = wire::mapField(message, QLatin1String("data"));
        for (auto it = d.cbegin(); it != d.cend(); ++it) {
            if (!it.key().isString() || !it.value().isString())
                throw invalid(QStringLiteral("A message's data maps text to text."));
            data.insert_or_assign(it.key().toString(), Value(it.value().toString()));
        }
    }
    // Set even when the sender gave no data, so that an entry made by send holds a map here, if
    // only an empty one.
    fields.insert_or_assign(QStringLiteral("data"), Value(std::move(data)));
    // Measured on the sender's whole map as CBOR, so fields that were not copied above count
    // towards the limit too. send calls this before it reads or writes the store, so a refused
    // message leaves no trace there.
    if (QCborValue(message).toCbor().size() > PushService::kMaxMessageBytes)
        throw invalid(QStringLiteral("A message is at most %1 bytes.").arg(PushService::kMaxMessageBytes));
    return fields;
}

// Turns a stored entry into the frame for the device. Token, uid, sender and queuedAt stay behind
// on the server. Missing text goes out empty and a missing time as 0, but a missing notification
// is left out altogether, so that a message with data alone stays distinct from one with an empty
// title.
QCborMap pushFrame(const docstore::StoredDocument& entry)
{
    const Map& d = entry.data;
    QCborMap args;
    args.insert(QLatin1String("messageId"), d.count(QStringLiteral("messageId")) ? d.at(QStringLiteral("messageId")).toString() : QString());
    if (const auto n = d.find(QStringLiteral("notification")); n != d.end() && n->second.isMap()) {
        const Map& m = n->second.toMap();
        QCborMap notification;
        for (const QString& key : {QStringLiteral("title"), QStringLiteral("body")})
            notification.insert(key, m.count(key) ? m.at(key).toString() : QString());
        args.insert(QLatin1String("notification"), notification);
    }
    QCborMap data;
    if (const auto it = d.find(QStringLiteral("data")); it != d.end())
        for (const auto& [key, value] : it->second.toMap())
            data.insert(key, value.toString());
    args.insert(QLatin1String("data"), data);
    args.insert(QLatin1String("sentTime"), d.count(QStringLiteral("sentTime")) ? d.at(QStringLiteral("sentTime")).toInteger() : 0);
    return wire::Push {QString(wire::pushes::kPushMessage), args}.toMap();
}

// A missing field reads as empty text. send relies on this to treat a device record without a uid
// like no device at all.
QString fieldText(const docstore::StoredDocument& doc, const char* key)
{
    const auto it = doc.data.find(QString::fromLatin1(key));
    return it == doc.data.end() ? QString() : it->second.toString();
}

// A missing field reads as 0, which drain's age test takes as the epoch.
qint64 fieldInteger(const docstore::StoredDocument& doc, const char* key)
{
    const auto it = doc.data.find(QString::fromLatin1(key));
    return it == doc.data.end() ? 0 : it->second.toInteger();
}

// Oldest first, and two callers lean on it: drain delivers in this order, and send counts the
// entries it drops from the front.
docstore::QueryDefinition queueOf(const QString& token)
{
    docstore::QueryDefinition q;
    q.collectionPath = kQueue;
    q.filters.push_back(docstore::Filter::field(docstore::FieldPath(QStringLiteral("token")), docstore::Op::Equal, Value(token)));
    q.orderBy.push_back(docstore::OrderBy {docstore::FieldPath(QStringLiteral("queuedAt")), docstore::Direction::Ascending});
    return q;
}

// The limit bounds the work of one send, which runs a queue query and adds a write for each device
// found here.
docstore::QueryDefinition devicesOf(const QString& uid)
{
    docstore::QueryDefinition q;
    q.collectionPath = kDevices;
    q.filters.push_back(docstore::Filter::field(docstore::FieldPath(QStringLiteral("uid")), docstore::Op::Equal, Value(uid)));
    q.limit = PushService::kMaxDevicesPerAccount;
    return q;
}

// Strictly less, to agree with drain's age test: an entry exactly kKeepMilliseconds old is still
// kept by both. The limit caps one purge at 500 deletions; what remains waits for the next run.
docstore::QueryDefinition keptBefore(qint64 ms)
{
    docstore::QueryDefinition q;
    q.collectionPath = kQueue;
    q.filters.push_back(docstore::Filter::field(docstore::FieldPath(QStringLiteral("queuedAt")), docstore::Op::Less, Value(ms)));
    q.limit = 500;
    return q;
}

docstore::WriteOperation setWrite(const QString& path, Map data)
{
    docstore::WriteOperation w;
    w.kind = docstore::WriteOperation::Kind::Set;
    w.path = path;
    w.data = std::move(data);
    return w;
}

docstore::WriteOperation deleteWrite(const QString& path)
{
    docstore::WriteOperation w;
    w.kind = docstore::WriteOperation::Kind::Delete;
    w.path = path;
    return w;
}

// Written on repeated registrations too, so registeredAt is the time of the latest one and uid the
// account that signed in last.
Map deviceRecord(const QString& uid, const QString& secret, qint64 now)
{
    return Map {{QStringLiteral("uid"), Value(uid)}, {QStringLiteral("secret"), Value(secretHash(secret))},
        {QStringLiteral("registeredAt"), Value(now)}};
}

// Takes the message by value because send reuses the same fields for every device, each with its
// own token. sentTime and queuedAt start equal but serve different ends: the device is sent the
// first, while order and expiry go by the second.
Map queueEntry(Map message, const QString& token, const QString& uid, const QString& sender, const QString& messageId, qint64 now)
{
    message.insert_or_assign(QStringLiteral("token"), Value(token));
    message.insert_or_assign(QStringLiteral("uid"), Value(uid));
    message.insert_or_assign(QStringLiteral("sender"), Value(sender));
    message.insert_or_assign(QStringLiteral("messageId"), Value(messageId));
    message.insert_or_assign(QStringLiteral("sentTime"), Value(now));
    message.insert_or_assign(QStringLiteral("queuedAt"), Value(now));
    return message;
}

QCborMap sentAnswer(const QString& messageId) { return QCborMap {{QLatin1String("messageId"), messageId}}; }

// Removes `entry` if it is still as it was read: true for the one caller,
// of however many server processes, that removed it.
QCoro::Task<bool> take(std::shared_ptr<docstore::StorageEngine> engine, docstore::StoredDocument entry)
{
    std::vector<docstore::WriteOperation> writes;
    writes.push_back(deleteWrite(entry.path));
    std::vector<docstore::ReadVersion> expected;
    expected.push_back(docstore::ReadVersion {entry.path, entry.version});
    try {
        co_await engine->commit(std::move(writes), std::move(expected));
    } catch (const docstore::StoreError& e) {
        // Aborted means that the entry no longer has the version that was read, so someone else
        // took or changed it. Other failures go on to the caller, since they do not say that the
        // race was lost.
        if (e.code() == QLatin1String("aborted"))
            co_return false;
        throw;
    }
    co_return true;
}

} // namespace

PushService::PushService(Options options, QObject* parent)
    : QObject(parent)
    , options_(std::move(options))
{
    // nowMs() calls the clock without a check, so one has to be in place from here on.
    if (!options_.clock)
        options_.clock = [] { return QDateTime::currentDateTimeUtc(); };
    connect(&purgeTimer_, &QTimer::timeout, this, [this] {
        // The pointer is a parameter, not a capture: parameters are copied into the coroutine's
        // frame, while captures would die with the temporary lambda at the first suspension.
        // Nobody awaits the task, so a failure has to be logged inside it.
        [](QPointer<PushService> self) -> QCoro::Task<> {
            try {
                if (self)
                    co_await self->purge();
            } catch (const std::exception& e) {
                platform::log::logFailure(platform::log::server(), u"PushService.purge", e);
            }
        }(this);
    });
    // With an interval of zero or less the timer never starts, and old entries go only when drain
    // meets them or purge() is called directly.
    if (options_.purgeInterval.count() > 0)
        purgeTimer_.start(options_.purgeInterval);
}

PushService::~PushService() = default;

bool PushService::handles(const QString& op)
{
    return op == wire::ops::kPushRegister || op == wire::ops::kPushUnregister || op == wire::ops::kPushSend;
}

qint64 PushService::nowMs() const { return options_.clock().toMSecsSinceEpoch(); }

// Checks the token before choosing the operation. Whatever is neither register nor unregister is
// treated as a send, so callers have to ask handles() first.
QCoro::Task<QCborValue> PushService::handle(PushDevice device, QString uid, QString op, QCborMap args)
{
    const QString token = checkedToken(args);
    if (op == wire::ops::kPushRegister) {
        const QString secret = checkedToken(args, QLatin1String("secret"));
        co_await registerDevice(std::move(device), uid, token, secret);
        co_return QCborMap {};
    }
    if (op == wire::ops::kPushUnregister) {
        const QString secret = checkedToken(args, QLatin1String("secret"));
        co_await unregisterDevice(device.connection, token, secret);
        co_return QCborMap {};
    }
    const QCborMap message = wire::mapField(args, QLatin1String("message"));
    const QString messageId = co_await send(uid, token, message);
    co_return sentAnswer(messageId);
}

QCoro::Task<> PushService::registerDevice(PushDevice device, QString uid, QString token, QString secret)
{
    QPointer<PushService> self(this);
    const auto engine = options_.engine;
    const QString path = kDevices + u'/' + token;
    // The token is no secret (the app keeps it in the user's document);
    // the installation that first registered it proves itself by its secret.
    const auto existing = co_await engine->getDocument(path);
    if (existing && fieldText(*existing, "secret") != secretHash(secret))
        throw notTheInstallation();
    // Whoever signs in on an installation is the one its messages are for.
    std::vector<docstore::WriteOperation> writes;
    writes.push_back(setWrite(path, deviceRecord(uid, secret, nowMs())));
    std::vector<docstore::ReadVersion> expected;
    // Commits against the version just read, or 0 if there was no record. If two installations
    // register the same new token at once, the second commit fails instead of overwriting the
    // first one's secret.
    expected.push_back(docstore::ReadVersion {path, existing ? existing->version : 0});
    co_await engine->commit(std::move(writes), std::move(expected));
    if (!self)
        co_return;
    // Reached only after the commit, so a refused registration gets no messages. The key is the
    // connection, so registering again on it replaces its earlier token and account.
    registrations_.insert(device.connection, Registration {token, uid, std::move(device)});
    // Hands over what was queued while the device was away.
    co_await drain(token);
}

QCoro::Task<> PushService::unregisterDevice(const void* connection, QString token, QString secret)
{
    QPointer<PushService> self(this);
    const auto engine = options_.engine;
    const QString path = kDevices + u'/' + token;
    const auto device = co_await engine->getDocument(path);
    if (!self)
        co_return;
    // The token is compared because the connection may have registered another one since; that
    // registration stays.
    if (const auto it = registrations_.find(connection); it != registrations_.end() && it->token == token)
        registrations_.erase(it);
    // Unregistering an unknown token ends quietly, so repeating the request is no error.
    if (!device)
        co_return;
    if (fieldText(*device, "secret") != secretHash(secret))
        throw notTheInstallation();
    std::vector<docstore::WriteOperation> writes;
    writes.push_back(deleteWrite(path));
    // The messages still kept for the device go in the same commit as its record.
    auto kept = co_await engine->runQuery(queueOf(token));
    for (const auto& entry : kept)
        writes.push_back(deleteWrite(entry.path));
    std::vector<docstore::ReadVersion> none;
    co_await engine->commit(std::move(writes), std::move(none));
}

// The token only identifies the recipient: the message goes to the devices found for the account
// holding it, not just to the one addressed. Their entries share one message id and are written in
// one commit.
QCoro::Task<QString> PushService::send(QString sender, QString token, QCborMap message)
{
    QPointer<PushService> self(this);
    const auto engine = options_.engine;
    const Map fields = messageFields(message);
    const QString devicePath = kDevices + u'/' + token;
    const auto device = co_await engine->getDocument(devicePath);
    if (!device || fieldText(*device, "uid").isEmpty())
        throw docstore::StoreError::notFound(QStringLiteral("No device holds that token."));
    const QString recipient = fieldText(*device, "uid");
    const auto devices = co_await engine->runQuery(devicesOf(recipient));
    if (!self)
        throw docstore::StoreError::unavailable(QStringLiteral("The server is stopping."));
    const qint64 now = nowMs();
    const QString messageId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    std::vector<docstore::WriteOperation> writes;
    for (const auto& d : devices) {
        const QString deviceToken = d.path.mid(d.path.lastIndexOf(u'/') + 1);
        auto kept = co_await engine->runQuery(queueOf(deviceToken));
        // Makes room for the new entry by dropping the oldest. With a limit of 3 and 5 kept, i
        // runs over 0, 1 and 2, which leaves 2, and the new entry makes 3. Below the limit nothing
        // is dropped.
        for (qsizetype i = 0; i + kMaxKeptPerDevice <= qsizetype(kept.size()); ++i)
            writes.push_back(deleteWrite(kept[size_t(i)].path));
        // Named after the device, so that a change tells whose it is.
        writes.push_back(setWrite(kQueue + u'/' + deviceToken + u'.' + docstore::DocumentStore::generateId(),
            queueEntry(fields, deviceToken, recipient, sender, messageId, now)));
    }
    // No versions are expected, so a drain that takes one of the dropped entries in the meantime
    // does not make this commit abort.
    std::vector<docstore::ReadVersion> none;
    co_await engine->commit(std::move(writes), std::move(none));
    // The change observer hands it to the connected devices.
    co_return messageId;
}

// The device record stays, so messages go on being queued until the device registers again.
void PushService::connectionClosed(const void* connection) { registrations_.remove(connection); }

void PushService::changed(const QStringList& paths)
{
    // Only the tokens whose entries changed; all of them when the engine
    // cannot say what changed.
    QSet<QString> changedTokens;
    const QString prefix = kQueue + u'/';
    for (const QString& p : paths)
        if (p.startsWith(prefix))
            changedTokens.insert(p.mid(prefix.size()).section(u'.', 0, 0));
    // Gathered in a set first: connections sharing a token lead to one drain, and no loop over
    // registrations_ is open while drain runs, which it does at once up to its first suspension.
    QSet<QString> tokens;
    for (const Registration& r : std::as_const(registrations_))
        if (paths.isEmpty() || changedTokens.contains(r.token))
            tokens.insert(r.token);
    for (const QString& token : std::as_const(tokens))
        drain(token);
}

QCoro::Task<> PushService::drain(QString token)
{
    // One pass per token at a time, so that two passes do not mix up the order of delivery. The
    // second caller only leaves a mark and returns without waiting for the messages.
    if (draining_.contains(token)) {
        drainAgain_.insert(token);
        co_return;
    }
    draining_.insert(token);
    QPointer<PushService> self(this);
    const auto engine = options_.engine;
    do {
        // Cleared before the query, not after it: a change arriving while the query or a delivery
        // is under way sets the mark again and brings another pass. Clearing it later could lose
        // that change.
        drainAgain_.remove(token);
        std::vector<docstore::StoredDocument> kept;
        try {
            kept = co_await engine->runQuery(queueOf(token));
        } catch (const std::exception& e) {
            platform::log::logFailure(platform::log::server(), u"PushService.drain", e);
            // The entries stay queued, and the next change or registration tries again. Leaving
            // the loop still frees the token below; otherwise it would never be drained again.
            break;
        }
        if (!self)
            co_return;
        for (const auto& entry : kept) {
            const qint64 now = nowMs();
            const bool expired = now - fieldInteger(entry, "queuedAt") > kKeepMilliseconds;
            const QString uid = fieldText(entry, "uid");
            // The connections of this device signed in as the recipient now.
            std::vector<PushDevice> targets;
            // Both checks on the user are needed: r.uid is who registered, while currentUser()
            // tells who is signed in on the connection at this moment. The devices are copied out
            // because registrations_ can change while take is awaited.
            for (const Registration& r : std::as_const(registrations_))
                if (r.token == token && r.uid == uid && r.device.currentUser && r.device.currentUser() == uid)
                    targets.push_back(r.device);
            // Nobody here can receive it yet, so it stays queued. An expired entry goes on without
            // targets, because it is to be removed anyway.
            if (!expired && targets.empty())
                continue;
            bool taken = false;
            try {
                taken = co_await take(engine, entry);
            } catch (const std::exception& e) {
                platform::log::logFailure(platform::log::server(), u"PushService.drain", e);
            }
            if (!self)
                co_return;
            // Only the process that removed the entry delivers it, so two processes connected to
            // the same device do not both send it. An expired entry has been removed by now and is
            // not delivered.
            if (!taken || expired)
                continue;
            const QCborMap frame = pushFrame(entry);
            for (const PushDevice& t : targets)
                t.deliver(frame);
        }
    } while (drainAgain_.contains(token));
    draining_.remove(token);
}

QCoro::Task<> PushService::forgetAccount(QString uid)
{
    // An empty uid would otherwise match records whose uid is empty.
    if (uid.isEmpty())
        co_return;
    const auto engine = options_.engine;
    std::vector<docstore::WriteOperation> writes;
    QStringList collections;
    collections << kDevices << kQueue;
    for (const QString& collection : std::as_const(collections)) {
        docstore::QueryDefinition q;
        q.collectionPath = collection;
        // In a queue entry uid is the recipient, so this finds the messages waiting for the
        // account as well as its devices.
        q.filters.push_back(docstore::Filter::field(docstore::FieldPath(QStringLiteral("uid")), docstore::Op::Equal, Value(uid)));
        auto docs = co_await engine->runQuery(std::move(q));
        for (const auto& d : docs)
            writes.push_back(deleteWrite(d.path));
    }
    if (writes.empty())
        co_return;
    std::vector<docstore::ReadVersion> none;
    co_await engine->commit(std::move(writes), std::move(none));
}

// Removes entries that drain does not reach because their device stays away. Returns how many were
// deleted, or 0 if there were none or the service is gone.
QCoro::Task<int> PushService::purge()
{
    QPointer<PushService> self(this);
    const auto engine = options_.engine;
    const qint64 before = nowMs() - kKeepMilliseconds;
    auto old = co_await engine->runQuery(keptBefore(before));
    if (!self || old.empty())
        co_return 0;
    std::vector<docstore::WriteOperation> writes;
    for (const auto& entry : old)
        writes.push_back(deleteWrite(entry.path));
    std::vector<docstore::ReadVersion> none;
    co_await engine->commit(std::move(writes), std::move(none));
    co_return int(old.size());
}

} // namespace orvello::server
