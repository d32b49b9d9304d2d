#include "platform/mail/local/local_mail_worker.h"

#include "platform/core/app_core.h"
#include "platform/core/atomic_file.h"
#include "platform/core/log.h"
#include "platform/core/service_error.h"
#include "platform/mail/local/curl_library.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent>

#include <qcoro/qcorofuture.h>


#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <mutex>

namespace platform {

namespace {

using docstore::FieldValue;
using docstore::Map;
using docstore::Timestamp;
using docstore::Value;

const QString kPending = QStringLiteral("PENDING");
const QString kSuccess = QStringLiteral("SUCCESS");
const QString kError = QStringLiteral("ERROR");
constexpr long kConnectTimeoutSeconds = 15;

// Waits after the first, second, third, fourth and any later temporary
// failure; a day after the first try the last failure is final.
constexpr qint64 kRetryDelaysMs[] = {60 * 1000, 5 * 60 * 1000, 30 * 60 * 1000, 2 * 3600 * 1000};
constexpr qint64 kGiveUpAfterMs = 24 * 3600 * 1000;

qint64 retryDelayMs(qint64 attempt)
{
    constexpr qint64 steps = qint64(std::size(kRetryDelaysMs));
    return kRetryDelaysMs[std::clamp<qint64>(attempt - 1, 0, steps - 1)];
}

// When a PENDING document may next be taken up: when its worker's claim
// lapses, or its retry falls due; none when it may be taken up now.
std::optional<qint64> waitsUntil(const docstore::DocumentSnapshot& doc)
{
    std::optional<qint64> until;
    for (const char* field : {"delivery.leaseExpireTime", "delivery.nextAttemptTime"})
        if (const auto t = doc.get(field).asTimestamp())
            until = std::max(until.value_or(t->toMillis()), t->toMillis());
    return until;
}

bool isDue(const docstore::DocumentSnapshot& doc, qint64 nowMs)
{
    if (!doc.exists())
        return false;
    const Value state = doc.get("delivery.state");
    if (state.isNull())
        return true;
    if (state.toString() != kPending)
        return false;
    // A retry that fell due, or a worker that took it and never finished
    // (its process ended).
    const auto until = waitsUntil(doc);
    return !until || *until <= nowMs;
}

// What one attempt came to; `temporary` when trying again may go better.
struct SendResult {
    QString error;
    bool temporary = false;
};

// RFC 5321 4.2.1: a 4xx reply is a transient failure, 5xx a permanent one.
// Without either (no server, a dropped connection, a time-out) the fault is
// on the way to the server and may pass; a bad address, a refused login or
// a certificate problem will not.
bool isTemporary(CURLcode code, long reply)
{
    if (reply >= 500 && reply < 600)
        return false;
    if (reply >= 400 && reply < 500)
        return true;
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_ABORTED_BY_CALLBACK: // our deadline
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_AGAIN:
        return true;
    default:
        return false;
    }
}

bool isLoopback(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}


QString textOf(const std::exception& e)
{
    // ServiceError's what() is "code: message", which is what the record keeps.
    return QString::fromUtf8(e.what());
}

struct Upload {
    QByteArray data;
    qsizetype offset = 0;
};

// Ends the attempt at its deadline, whatever curl is waiting for: its own
// time-out leaves out the wait for the reply to QUIT. Curl asks at least
// once a second.
int pastDeadline(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* deadline = static_cast<const QDeadlineTimer*>(user);
    return deadline->hasExpired() ? 1 : 0;
}

size_t readUpload(char* buffer, size_t size, size_t count, void* user)
{
    auto* upload = static_cast<Upload*>(user);
    const size_t room = size * count;
    const size_t left = size_t(upload->data.size() - upload->offset);
    const size_t n = std::min(room, left);
    std::memcpy(buffer, upload->data.constData() + upload->offset, n);
    upload->offset += qsizetype(n);
    return n;
}

// One attempt's outcome, and its connection to the server, still open: it
// is closed (QUIT, and the wait for its reply) only once the outcome is
// recorded. A worker that died waiting for that reply left a message the
// server had accepted as PENDING, and it was sent again when the claim
// lapsed.
struct SmtpAttempt {
    SendResult result;
    CURL* connection = nullptr;
};

// Runs on a pool thread with copies of everything: curl blocks until the
// server has answered, and the worker may be gone by then. The transfer
// ends by `deadline`, which was set when the document was claimed (a wait
// for a free pool thread counts): with the server's answer to the end of
// the data when it went well, before QUIT, as curl keeps the connection for
// another message.
SmtpAttempt sendWithCurl(const SmtpSettings& settings, const QDeadlineTimer& deadline, const QString& from,
                         const QStringList& recipients, const QByteArray& message)
{
    const qint64 remainingMs = deadline.remainingTime();
    if (remainingMs <= 0)
        return {{QStringLiteral("no time was left to connect within %1 s").arg(settings.timeoutSeconds), true}};
    const CurlLibrary& lib = CurlLibrary::instance();
    if (!lib.isLoaded())
        return {{QStringLiteral("cannot start the mail client")}};
    static std::once_flag init;
    std::call_once(init, [&lib] { lib.globalInit(CURL_GLOBAL_DEFAULT); });

    CURL* curl = lib.easyInit();
    if (!curl)
        return {{QStringLiteral("cannot start the mail client")}};
    char errors[CURL_ERROR_SIZE] = {};
    curl_slist* rcpt = nullptr;
    // Addresses were parsed before: no line break, space or angle bracket
    // can reach the SMTP commands.
    for (const QString& r : recipients)
        rcpt = lib.slistAppend(rcpt, ("<" + r.toUtf8() + ">").constData());
    Upload upload{message, 0};
    const QByteArray url = settings.url.toUtf8();
    const QByteArray user = settings.username.toUtf8();
    const QByteArray password = settings.password.toUtf8();
    const QByteArray mailFrom = "<" + from.toUtf8() + ">";
    const QUrl parsed(settings.url);
    // Credentials never cross the network in the clear: a plain connection
    // is only for a server on this machine, and only when asked for.
    const bool plainAllowed = settings.tls == QLatin1String("none") && isLoopback(parsed.host());

    lib.easySetopt(curl, CURLOPT_URL, url.constData());
    lib.easySetopt(curl, CURLOPT_USERNAME, user.constData());
    lib.easySetopt(curl, CURLOPT_PASSWORD, password.constData());
    lib.easySetopt(curl, CURLOPT_USE_SSL, long(plainAllowed ? CURLUSESSL_NONE : CURLUSESSL_ALL));
    lib.easySetopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    lib.easySetopt(curl, CURLOPT_MAIL_FROM, mailFrom.constData());
    lib.easySetopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    lib.easySetopt(curl, CURLOPT_READFUNCTION, readUpload);
    lib.easySetopt(curl, CURLOPT_READDATA, &upload);
    lib.easySetopt(curl, CURLOPT_UPLOAD, 1L);
    lib.easySetopt(curl, CURLOPT_ERRORBUFFER, errors);
    lib.easySetopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(std::min<qint64>(kConnectTimeoutSeconds * 1000, remainingMs)));
    lib.easySetopt(curl, CURLOPT_TIMEOUT_MS, long(remainingMs));
    // Also what the connection cache waits for the reply to QUIT when the
    // connection is closed (its own default is two minutes): it takes the
    // time-outs of the last transfer.
    lib.easySetopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, long((remainingMs + 999) / 1000));
    lib.easySetopt(curl, CURLOPT_NOSIGNAL, 1L);
    lib.easySetopt(curl, CURLOPT_NOPROGRESS, 0L);
    lib.easySetopt(curl, CURLOPT_XFERINFOFUNCTION, pastDeadline);
    lib.easySetopt(curl, CURLOPT_XFERINFODATA, &deadline);
    const CURLcode code = lib.easyPerform(curl);
    long reply = 0;
    lib.easyGetinfo(curl, CURLINFO_RESPONSE_CODE, &reply);
    // Nothing that lives on this stack, or in the caller's copies, stays
    // with the handle past here.
    lib.easySetopt(curl, CURLOPT_NOPROGRESS, 1L);
    lib.easySetopt(curl, CURLOPT_XFERINFOFUNCTION, nullptr);
    lib.easySetopt(curl, CURLOPT_XFERINFODATA, nullptr);
    lib.easySetopt(curl, CURLOPT_READDATA, nullptr);
    lib.easySetopt(curl, CURLOPT_MAIL_RCPT, nullptr);
    lib.slistFreeAll(rcpt);
    const QString detail = errors[0] ? QString::fromUtf8(errors) : QStringLiteral("no detail");
    lib.easySetopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    if (code == CURLE_OK)
        return {{}, curl};
    const bool temporary = isTemporary(code, reply);
    if (code == CURLE_ABORTED_BY_CALLBACK)
        return {{QStringLiteral("the server took longer than %1 s").arg(settings.timeoutSeconds), temporary}, curl};
    return {{QStringLiteral("%1 (%2)").arg(QString::fromUtf8(lib.easyStrerror(code)), detail), temporary}, curl};
}

// Says QUIT on a connection curl kept and waits for the reply; on a pool
// thread, as it blocks.
void closeSmtpConnection(CURL* curl)
{
    CurlLibrary::instance().easyCleanup(curl);
}

// Synchronous on purpose: a local file, written whole or not at all.
QString writeToOutbox(const QString& directory, const QString& id, const QByteArray& message)
{
    const QDir outbox(directory);
    if (!QDir().mkpath(outbox.path()))
        throw ServiceError(QStringLiteral("unavailable"), QStringLiteral("cannot make %1").arg(outbox.path()));
    // Account e-mails carry sign-in codes: the outbox is the owner's alone.
    QFile::setPermissions(outbox.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Well inside the 255 bytes a file name may have, at three bytes a
    // character and with a suffix.
    const QString base = safeFileName(id.left(60), QStringLiteral("message"));
    QString path = outbox.filePath(base + QStringLiteral(".eml"));
    for (int n = 2; QFile::exists(path); ++n)
        path = outbox.filePath(QStringLiteral("%1-%2.eml").arg(base).arg(n));
    const QString error = writeFileAtomically(path, message, {.permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner});
    if (!error.isEmpty())
        throw ServiceError(QStringLiteral("unavailable"), QStringLiteral("cannot write %1: %2").arg(path, error));
    return path;
}

// The same for every attempt at one document, so that a message sent again
// (its first attempt reached the server, but not its answer) can be known
// for the same one: the document's id, with a digest of its path so that
// ids made alike by the letters kept stay apart, at the sender's domain.
QString messageIdFor(const QString& documentPath, const QString& documentId, const QString& senderAddress)
{
    QString local;
    for (const QChar c : documentId)
        if ((c.isLetterOrNumber() && c.unicode() < 128) || c == u'-' || c == u'_')
            local += c;
    // An id may be 1,500 bytes; a message id is one unbreakable header word.
    local.truncate(48);
    if (local.isEmpty())
        local = QStringLiteral("message");
    const QByteArray digest = QCryptographicHash::hash(documentPath.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    // The address was parsed: one "@", no spaces or brackets. A domain that
    // is not plain letters, digits, hyphens and dots (an IDN) goes as ASCII.
    QString domain = QString::fromLatin1(QUrl::toAce(senderAddress.section(u'@', -1)));
    static const QRegularExpression dotAtom(QStringLiteral("^[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)*$"));
    if (!dotAtom.match(domain).hasMatch())
        domain = QStringLiteral("orvello.local");
    return QStringLiteral("%1.%2@%3").arg(local, QString::fromLatin1(digest), domain);
}

// The maps are built here, outside the coroutines, where this compiler
// handles braced initialisers.
Map claimFields(qint64 nowMs, qint64 leaseMs, bool firstTry)
{
    Map fields{
        {QStringLiteral("delivery.state"), Value(kPending)},
        {QStringLiteral("delivery.attempts"), FieldValue::increment(1)},
        {QStringLiteral("delivery.startTime"), FieldValue::serverTimestamp()},
        {QStringLiteral("delivery.leaseExpireTime"), Value(Timestamp::fromMillis(nowMs + leaseMs))},
        {QStringLiteral("delivery.nextAttemptTime"), FieldValue::deleteField()},
        {QStringLiteral("delivery.error"), Value(nullptr)},
    };
    // The retries end a day after this, by the worker's clock.
    if (firstTry)
        fields.insert_or_assign(QStringLiteral("delivery.firstAttemptTime"), Value(Timestamp::fromMillis(nowMs)));
    return fields;
}

// Back to waiting, claimed by no one, with the failure that sent it back.
Map retryFields(const QString& error, qint64 nextMs)
{
    return Map{
        {QStringLiteral("delivery.state"), Value(kPending)},
        {QStringLiteral("delivery.error"), Value(error)},
        {QStringLiteral("delivery.nextAttemptTime"), Value(Timestamp::fromMillis(nextMs))},
        {QStringLiteral("delivery.leaseExpireTime"), FieldValue::deleteField()},
    };
}

Map successFields(Map info)
{
    return Map{
        {QStringLiteral("delivery.state"), Value(kSuccess)},
        {QStringLiteral("delivery.endTime"), FieldValue::serverTimestamp()},
        {QStringLiteral("delivery.leaseExpireTime"), FieldValue::deleteField()},
        {QStringLiteral("delivery.info"), Value(std::move(info))},
    };
}

Map errorFields(const QString& error)
{
    return Map{
        {QStringLiteral("delivery.state"), Value(kError)},
        {QStringLiteral("delivery.error"), Value(error)},
        {QStringLiteral("delivery.endTime"), FieldValue::serverTimestamp()},
        {QStringLiteral("delivery.leaseExpireTime"), FieldValue::deleteField()},
    };
}

// A finished message keeps its record (to whom, the subject, how it went)
// but not its body: account e-mails carry sign-in and reset codes, which
// the store need hold only while a delivery may still need them.
Map bodyRemoval(const docstore::DocumentSnapshot& doc)
{
    Map fields;
    if (!doc.get("message").isMap())
        return fields;
    for (const char* field : {"message.text", "message.html"})
        if (doc.contains(field))
            fields.insert_or_assign(QString::fromLatin1(field), FieldValue::deleteField());
    return fields;
}

bool isFinished(const docstore::DocumentSnapshot& doc)
{
    const QString state = doc.get("delivery.state").toString();
    return state == kSuccess || state == kError;
}

QCoro::Task<> removeBody(docstore::DocumentReference document, Map fields)
{
    try {
        co_await document.update(std::move(fields));
    } catch (const std::exception& e) {
        log::logFailure(log::mail(), u"LocalMailWorker.removeBody", textOf(e));
    }
}

Map infoFields(const MailContent& content, const QString& messageId)
{
    docstore::Array accepted;
    for (const MailAddress& a : content.to)
        accepted.push_back(Value(a.address));
    return Map{{QStringLiteral("messageId"), Value(messageId)}, {QStringLiteral("accepted"), Value(accepted)}};
}

// The document as it was claimed, or none when it is not due.
QCoro::Task<docstore::DocumentSnapshot> claimIn(docstore::Transaction& tx, const docstore::DocumentReference& document,
                                                qint64 nowMs, qint64 leaseMs)
{
    const docstore::DocumentSnapshot snapshot = co_await tx.get(document);
    if (!isDue(snapshot, nowMs))
        co_return docstore::DocumentSnapshot();
    tx.update(document, claimFields(nowMs, leaseMs, !snapshot.get("delivery.firstAttemptTime").isTimestamp()));
    co_return snapshot;
}

QCoro::Task<> addAccountMail(std::shared_ptr<docstore::DocumentStore> store, Map document)
{
    const docstore::CollectionReference mail = store->collection(QStringLiteral("mail"));
    co_await mail.add(std::move(document));
}

} // namespace

SmtpSettings SmtpSettings::fromCore(const AppCore& core)
{
    const auto text = [&core](const char* key) { return core.setting(QString::fromLatin1(key)).toString().trimmed(); };
    SmtpSettings s;
    s.tls = text("smtp.tls");
    if (s.tls.isEmpty())
        s.tls = QStringLiteral("required");
    s.url = text("smtp.url");
    if (s.url.isEmpty() && !text("smtp.host").isEmpty()) {
        // "implicit" is TLS from the first byte (port 465); otherwise the
        // session starts plain and must switch to TLS (STARTTLS, port 587).
        const bool implicit = s.tls == QLatin1String("implicit");
        QUrl url;
        url.setScheme(implicit ? QStringLiteral("smtps") : QStringLiteral("smtp"));
        url.setHost(text("smtp.host"));
        const int port = core.setting(QStringLiteral("smtp.port")).toInt();
        url.setPort(port > 0 && port < 65536 ? port : (implicit ? 465 : 587));
        s.url = url.toString();
    }
    s.username = text("smtp.username");
    s.password = core.setting(QStringLiteral("smtp.password")).toString();
    if (const QString from = text("smtp.from"); !from.isEmpty())
        s.from = from;
    else if (const QString address = text("mail.senderAddress"); !address.isEmpty())
        s.from = QStringLiteral("Orvello <%1>").arg(address);
    s.timeoutSeconds = core.setting(QStringLiteral("smtp.timeoutSeconds"), 60).toInt();
    if (s.timeoutSeconds <= 0)
        s.timeoutSeconds = 60;
    return s;
}

LocalMailWorker::LocalMailWorker(std::shared_ptr<docstore::DocumentStore> store, SmtpSettings settings,
                                 QString dataDirectory, QObject* parent)
    : MailWorker(parent)
    , store_(std::move(store))
    , settings_(std::move(settings))
    , dataDir_(std::move(dataDirectory))
    , clock_([] { return QDateTime::currentDateTimeUtc(); })
{
    wakeTimer_.setSingleShot(true);
    connect(&wakeTimer_, &QTimer::timeout, this, &LocalMailWorker::checkDue);
}

LocalMailWorker::~LocalMailWorker()
{
    // Before the sets the callback reads are gone.
    stop();
}

QString LocalMailWorker::outboxDirectory() const
{
    return QDir(dataDir_).filePath(QStringLiteral("outbox"));
}

qint64 LocalMailWorker::attemptMilliseconds() const
{
    // The time-out, and the second curl may take to notice it has passed.
    return qint64(settings_.timeoutSeconds) * 1000 + 1000;
}

qint64 LocalMailWorker::leaseMilliseconds() const
{
    return std::max<qint64>(qint64(kLeaseSeconds) * 1000, attemptMilliseconds() + qint64(kLeaseMarginSeconds) * 1000);
}

void LocalMailWorker::start()
{
    if (listener_.isActive())
        return;
    const docstore::CollectionReference mail = store_->collection(QStringLiteral("mail"));
    listener_ = mail.listen([this](const docstore::QuerySnapshot& snapshot) { onSnapshot(snapshot); },
        [](const docstore::StoreError& error) { log::logFailure(log::mail(), u"LocalMailWorker.start", error); });
}

void LocalMailWorker::stop()
{
    listener_.remove();
    wakeTimer_.stop();
    waiting_.clear();
}

void LocalMailWorker::setClock(std::function<QDateTime()> now)
{
    clock_ = std::move(now);
    armWakeTimer();
}

qint64 LocalMailWorker::nowMs() const
{
    return clock_().toMSecsSinceEpoch();
}

void LocalMailWorker::checkDue()
{
    if (!listener_.isActive())
        return;
    const qint64 now = nowMs();
    QStringList due;
    for (auto it = waiting_.cbegin(); it != waiting_.cend(); ++it)
        if (it.value() <= now)
            due << it.key();
    for (const QString& path : due) {
        waiting_.remove(path);
        deliver(store_->doc(path));
    }
    armWakeTimer();
}

void LocalMailWorker::armWakeTimer()
{
    if (waiting_.isEmpty()) {
        wakeTimer_.stop();
        return;
    }
    const qint64 earliest = *std::min_element(waiting_.cbegin(), waiting_.cend());
    // A little after, so that the time has passed by then.
    const qint64 wait = std::clamp<qint64>(earliest - nowMs() + 1000, 0, std::numeric_limits<int>::max());
    wakeTimer_.start(std::chrono::milliseconds(wait));
}

void LocalMailWorker::waitFor(const QString& path, qint64 untilMs)
{
    waiting_.insert(path, untilMs);
    armWakeTimer();
}

void LocalMailWorker::onSnapshot(const docstore::QuerySnapshot& snapshot)
{
    for (const docstore::DocumentChange& change : snapshot.docChanges()) {
        if (change.type == docstore::DocumentChange::Type::Removed)
            continue;
        const docstore::DocumentSnapshot& doc = change.document;
        const QString path = doc.reference().path();
        if (inFlight_.contains(path))
            continue;
        waiting_.remove(path);
        if (isFinished(doc)) {
            // Finished by a version that kept the body.
            if (Map fields = bodyRemoval(doc); !fields.empty())
                QMetaObject::invokeMethod(
                    this, [ref = doc.reference(), fields] { removeBody(ref, fields); }, Qt::QueuedConnection);
            continue;
        }
        if (!isDue(doc, nowMs())) {
            // Another worker holds it, or its retry is not due. If that
            // worker's process ends without a word, nothing changes in the
            // store to wake this one: look again when the time comes.
            if (doc.get("delivery.state").toString() == kPending)
                if (const auto until = waitsUntil(doc))
                    waiting_.insert(path, *until);
            continue;
        }
        // Started from the event loop, not inside the store's callback: a
        // delivery writes to the documents this snapshot describes.
        QMetaObject::invokeMethod(
            this, [this, path] { deliver(store_->doc(path)); }, Qt::QueuedConnection);
    }
    armWakeTimer();
}

QCoro::Task<bool> LocalMailWorker::deliver(const docstore::DocumentReference& document)
{
    // Everything the delivery needs is copied before the first wait; after
    // it, the worker is reached only through `self`.
    const QString path = document.path();
    const QString id = document.id();
    if (inFlight_.contains(path))
        co_return false;
    inFlight_.insert(path);
    const QPointer<LocalMailWorker> self(this);
    const std::shared_ptr<docstore::DocumentStore> store = store_;
    const SmtpSettings settings = settings_;
    const QString outbox = outboxDirectory();
    const qint64 leaseMs = leaseMilliseconds();
    const docstore::DocumentReference ref = store->doc(path);

    const qint64 attemptMs = attemptMilliseconds();
    const std::function<QDateTime()> clock = clock_;
    const qint64 claimedAt = nowMs();

    bool claimed = false;
    CURL* connection = nullptr;
    docstore::DocumentSnapshot snapshot;
    Map outcome;
    qint64 retryAt = 0;
    QStringList outboxEntry;
    try {
        const std::function<QCoro::Task<docstore::DocumentSnapshot>(docstore::Transaction&)> body
            = [ref, leaseMs, clock](docstore::Transaction& tx) {
                  return claimIn(tx, ref, clock().toMSecsSinceEpoch(), leaseMs);
              };
        // Claimed just before sending, with nothing to wait for in between:
        // the message is built from the document as the claim read it.
        snapshot = co_await store->runTransaction<docstore::DocumentSnapshot>(body);
        claimed = snapshot.exists();
        if (claimed) {
            // Less than the claim, by the margin, however long the sending
            // waits to start.
            const QDeadlineTimer deadline(attemptMs - 1000);
            const MailContent content = contentOf(snapshot, settings.from);
            const QString messageId = messageIdFor(path, id, content.from.address);
            const QByteArray message = buildMailMessage(content, messageId, QDateTime::currentDateTimeUtc());
            Map info = infoFields(content, messageId);
            if (settings.isConfigured()) {
                QStringList recipients;
                for (const MailAddress& a : content.to)
                    recipients << a.address;
                auto sending
                    = QtConcurrent::run(sendWithCurl, settings, deadline, content.from.address, recipients, message);
                const SmtpAttempt attempt = co_await sending;
                connection = attempt.connection;
                const SendResult& sent = attempt.result;
                if (!sent.error.isEmpty()) {
                    const QString error = QStringLiteral("unavailable: SMTP delivery failed: %1").arg(sent.error);
                    const qint64 now = clock().toMSecsSinceEpoch();
                    const auto firstTry = snapshot.get("delivery.firstAttemptTime").asTimestamp();
                    const qint64 giveUpAt = (firstTry ? firstTry->toMillis() : claimedAt) + kGiveUpAfterMs;
                    if (!sent.temporary || now >= giveUpAt) {
                        outcome = errorFields(error);
                    } else {
                        // This try is attempts + 1; the last comes a day after the first.
                        retryAt = std::min(now + retryDelayMs(snapshot.get("delivery.attempts").toInteger() + 1), giveUpAt);
                        outcome = retryFields(error, retryAt);
                    }
                } else {
                    info.insert_or_assign(QStringLiteral("transport"), Value(QStringLiteral("smtp")));
                    outcome = successFields(std::move(info));
                }
            } else {
                const QString file = writeToOutbox(outbox, id, message);
                info.insert_or_assign(QStringLiteral("transport"), Value(QStringLiteral("outbox")));
                info.insert_or_assign(QStringLiteral("path"), Value(file));
                outcome = successFields(std::move(info));
                QStringList recipients;
                for (const MailAddress& a : content.to)
                    recipients << a.address;
                outboxEntry = {recipients.join(QStringLiteral(", ")), content.subject, file};
            }
        }
    } catch (const std::exception& e) {
        if (claimed)
            outcome = errorFields(textOf(e));
        else
            log::logFailure(log::mail(), u"LocalMailWorker.deliver", textOf(e));
    }
    QString state;
    if (claimed) {
        state = outcome.at(QStringLiteral("delivery.state")).toString();
        if (state != kPending)
            outcome.merge(bodyRemoval(snapshot));
        try {
            co_await ref.update(outcome);
        } catch (const std::exception& e) {
            // The message went (or failed) but its record did not; the claim
            // lapses and another attempt follows.
            log::logFailure(log::mail(), u"LocalMailWorker.deliver", textOf(e));
        }
    }
    if (connection)
        co_await QtConcurrent::run(closeSmtpConnection, connection);
    if (self) {
        self->inFlight_.remove(path);
        if (retryAt > 0)
            self->waitFor(path, retryAt);
        if (!outboxEntry.isEmpty())
            emit self->writtenToOutbox(outboxEntry.at(0), outboxEntry.at(1), outboxEntry.at(2));
        if (claimed)
            emit self->deliveryFinished(id, state);
    }
    co_return claimed;
}

MailContent LocalMailWorker::contentOf(const docstore::DocumentSnapshot& document, const QString& defaultFrom)
{
    const auto invalid = [](const QString& why) { return ServiceError(QStringLiteral("invalid-argument"), why); };
    MailContent content;
    const Value from = document.get("from");
    const QString fromText = from.isString() && !from.toString().trimmed().isEmpty() ? from.toString() : defaultFrom;
    if (fromText.trimmed().isEmpty())
        throw invalid(QStringLiteral("the message names no sender and no sender is set (smtp.from)"));
    content.from = parseMailAddress(fromText);

    const Value to = document.get("to");
    if (to.isString()) {
        content.to << parseMailAddress(to.toString());
    } else if (to.isArray()) {
        for (const Value& v : to.toArray()) {
            if (!v.isString())
                throw invalid(QStringLiteral("a recipient is not text"));
            content.to << parseMailAddress(v.toString());
        }
    }
    if (content.to.isEmpty())
        throw invalid(QStringLiteral("the message has no recipient"));
    if (const Value replyTo = document.get("replyTo"); replyTo.isString() && !replyTo.toString().isEmpty())
        content.replyTo = parseMailAddress(replyTo.toString());
    const Value subject = document.get("message.subject");
    content.subject = subject.isString() ? subject.toString() : QString();
    if (content.subject.trimmed().isEmpty())
        throw invalid(QStringLiteral("the message has no subject"));
    const Value html = document.get("message.html");
    const Value text = document.get("message.text");
    content.html = html.isString() ? html.toString() : QString();
    content.text = text.isString() ? text.toString() : QString();
    if (content.html.isEmpty() && content.text.isEmpty())
        throw invalid(QStringLiteral("the message has no body"));
    return content;
}

docstore::Map LocalMailWorker::accountMailDocument(const AccountMail& mail)
{
    QString html;
    for (const QString& paragraph : mail.text.split(QStringLiteral("\n\n"), Qt::SkipEmptyParts)) {
        QString escaped = paragraph.trimmed().toHtmlEscaped();
        // The link stands alone in its paragraph of the text: make it one to click.
        if (!mail.link.isEmpty() && paragraph.trimmed() == mail.link)
            escaped = QStringLiteral("<a href=\"%1\">%1</a>").arg(mail.link.toHtmlEscaped());
        escaped.replace(u'\n', QStringLiteral("<br>"));
        html += QStringLiteral("<p>") + escaped + QStringLiteral("</p>");
    }
    const Map message{{QStringLiteral("subject"), Value(mail.subject)},
                      {QStringLiteral("text"), Value(mail.text)},
                      {QStringLiteral("html"), Value(html)}};
    return Map{
        {QStringLiteral("to"), Value(docstore::Array{Value(mail.recipient)})},
        {QStringLiteral("message"), Value(message)},
    };
}

AccountMailSender LocalMailWorker::accountMailSender(std::shared_ptr<docstore::DocumentStore> store)
{
    return [store = std::move(store)](AccountMail mail) { return addAccountMail(store, accountMailDocument(mail)); };
}

} // namespace platform
