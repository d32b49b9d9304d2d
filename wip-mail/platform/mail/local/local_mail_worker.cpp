/*
 * Delivers the documents of the `mail` collection, by SMTP when that is configured and otherwise
 * as .eml files in an outbox folder, and records the result under each document's `delivery`. A
 * snapshot queues deliverPath() for the documents that are due; that claims one in a transaction,
 * builds the message from it, hands it over and writes SUCCESS or ERROR back. The claim's lease
 * keeps other workers off the document, while `inFlight_` keeps this one from handling an id twice
 * at a time. Deliveries are coroutines that can outlive the worker, so they check `lifetime_`
 * after waiting and before touching members.
 */
#include "platform/mail/local/local_mail_worker.h"

#include "platform/auth/auth.h"
#include "platform/core/app_core.h"
#include "platform/core/service_error.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QSaveFile>
#include <QUrl>
#include <QUuid>
#include <QtConcurrent>

#include <qcoro/qcorofuture.h>

#include <curl/curl.h>

#include <mutex>

namespace platform {

namespace {

using docstore::FieldValue;
using docstore::Map;
using docstore::Timestamp;
using docstore::Value;

// The values of `delivery.state`. SUCCESS and ERROR are final here: isDue() turns down any state
// that is set and is not PENDING.
const QString kPending = QStringLiteral("PENDING");
const QString kSuccess = QStringLiteral("SUCCESS");
const QString kError = QStringLiteral("ERROR");

// Whether a delivery may be started: the document has no state yet, or is PENDING with no lease or
// a lapsed one. With a lease until 12:05 it is not due at 12:04 and due again at 12:06.
// onSnapshot() uses this as a first filter; the check that decides is the one inside claim()'s
// transaction.
bool isDue(const docstore::DocumentSnapshot& doc)
{
    if (!doc.exists())
        return false;
    const Value state = doc.get("delivery.state");
    if (state.isNull())
        return true;
    if (state.toString() != kPending)
        return false;
    // A worker that took it and never finished (its process ended).
    const auto lease = doc.get("delivery.leaseExpireTime").asTimestamp();
    return !lease || *lease < Timestamp::now();
}

bool isLoopback(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// The message and how much of it curl has taken; `offset` stays between 0 and the size of `data`.
struct Upload {
    QByteArray data;
    qsizetype offset = 0;
};

// Called by curl until it returns 0, which means the end of the message. With 100 bytes to send
// and room for 64, the calls return 64, 36 and 0.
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

// Runs on a worker thread: curl blocks until the server has answered.
QString sendWithCurl(const SmtpSettings& settings, const QString& from, const QStringList& recipients,
                     const QByteArray& message)
{
    // The global setup has to come before the first handle and run once, and several deliveries
    // may get here at the same time on different threads.
    static std::once_flag init;
    std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    CURL* curl = curl_easy_init();
    if (!curl)
        return QStringLiteral("cannot start the mail client");
    char errors[CURL_ERROR_SIZE] = {};
    curl_slist* rcpt = nullptr;
    // curl copies the text of each entry, so the temporary may go, but not the list itself, which
    // has to last until the transfer is over.
    for (const QString& r : recipients)
        rcpt = curl_slist_append(rcpt, ("<" + r.toUtf8() + ">").constData());
    Upload upload{message, 0};
    const QByteArray url = settings.url.toUtf8();
    const QByteArray user = settings.username.toUtf8();
    const QByteArray password = settings.password.toUtf8();
    const QByteArray mailFrom = "<" + from.toUtf8() + ">";
    const QUrl parsed(settings.url);
    const bool plainAllowed = settings.tls == QLatin1String("none") && isLoopback(parsed.host());

    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    curl_easy_setopt(curl, CURLOPT_USE_SSL, long(plainAllowed ? CURLUSESSL_NONE : CURLUSESSL_ALL));
    // A URL with another scheme, such as file or http, makes the transfer fail instead of being
    // followed.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, mailFrom.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readUpload);
    // curl keeps just the pointers to `upload` and `errors`, so both must outlive
    // curl_easy_perform().
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errors);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 15L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, long(settings.timeoutSeconds));
    // Keeps curl from using signals for its timeouts, which does not go with running on a worker
    // thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    const CURLcode code = curl_easy_perform(curl);
    curl_slist_free_all(rcpt);
    curl_easy_cleanup(curl);
    // An empty text means success; sendSmtp() turns anything else into an exception.
    if (code == CURLE_OK)
        return {};
    return QStringLiteral("%1 (%2)").arg(QString::fromUtf8(curl_easy_strerror(code)),
                                         errors[0] ? QString::fromUtf8(errors) : QStringLiteral("no detail"));
}

} // namespace

SmtpSettings SmtpSettings::fromCore(const AppCore& core)
{
    SmtpSettings s;
    s.url = core.setting(QStringLiteral("smtp.url")).toString();
    s.username = core.setting(QStringLiteral("smtp.username")).toString();
    s.password = core.setting(QStringLiteral("smtp.password")).toString();
    s.from = core.setting(QStringLiteral("smtp.from"), QStringLiteral("Orvello <noreply@localhost>")).toString();
    s.tls = core.setting(QStringLiteral("smtp.tls"), QStringLiteral("required")).toString();
    s.timeoutSeconds = core.setting(QStringLiteral("smtp.timeoutSeconds"), 60).toInt();
    // Also catches a setting that is not a number, which toInt() reads as 0. curl takes 0 as no
    // limit at all, and a delivery could then wait forever.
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
{
}

LocalMailWorker::~LocalMailWorker() = default;

QString LocalMailWorker::outboxDirectory() const
{
    return QDir(dataDir_).filePath(QStringLiteral("outbox"));
}

void LocalMailWorker::start()
{
    // A second start() while listening changes nothing, so there is one listener at most.
    if (listener_.isActive())
        return;
    listener_ = store_->collection(QStringLiteral("mail"))
                    .listen([this](const docstore::QuerySnapshot& snapshot) { onSnapshot(snapshot); },
                            [](const docstore::StoreError& error) {
                                qDebug().noquote() << "LocalMailWorker.start: " + QString::fromUtf8(error.what());
                            });
}

// Ends the listening alone; deliveries already queued or running go on to their end.
void LocalMailWorker::stop()
{
    listener_.remove();
}

void LocalMailWorker::onSnapshot(const docstore::QuerySnapshot& snapshot)
{
    // Started from the event loop, not inside the store's callback: a
    // delivery writes to the documents this snapshot describes.
    for (const docstore::DocumentChange& change : snapshot.docChanges()) {
        // The worker's own writes come back as changes too. They are dropped here, as a claimed
        // document has a running lease and a finished one a final state.
        if (change.type == docstore::DocumentChange::Type::Removed || !isDue(change.document))
            continue;
        if (inFlight_.contains(change.document.id()))
            continue;
        // With `this` as the context the call is dropped if the worker goes first. The id is not
        // in `inFlight_` until deliverPath() runs, so two snapshots can queue the same document;
        // deliverPath() checks again for that reason.
        QMetaObject::invokeMethod(
            this, [this, path = change.document.reference().path()] { deliverPath(path); }, Qt::QueuedConnection);
    }
}

// Paths, not references, cross into these coroutines: this compiler
// destroys a by-value class parameter of a coroutine twice.
QCoro::Task<bool> LocalMailWorker::claim(QString documentPath)
{
    const docstore::DocumentReference document = store_->doc(documentPath);
    co_return co_await store_->runTransaction<bool>([document](docstore::Transaction& tx) -> QCoro::Task<bool> {
        const docstore::DocumentSnapshot snapshot = co_await tx.get(document);
        // Read again inside the transaction, because another worker may have claimed the document
        // since the snapshot.
        if (!isDue(snapshot))
            co_return false;
        // The lease is the present time in milliseconds plus kLeaseSeconds * 1000: were that
        // constant 60, a claim at 1,000,000 would lapse at 1,060,000. The error of an earlier
        // attempt is cleared, and the attempt is counted even if it fails later.
        tx.update(document, Map{
                                {QStringLiteral("delivery.state"), Value(kPending)},
                                {QStringLiteral("delivery.attempts"), FieldValue::increment(1)},
                                {QStringLiteral("delivery.startTime"), FieldValue::serverTimestamp()},
                                {QStringLiteral("delivery.leaseExpireTime"),
                                 Value(Timestamp::fromMillis(QDateTime::currentMSecsSinceEpoch() + kLeaseSeconds * 1000LL))},
                                {QStringLiteral("delivery.error"), Value(nullptr)},
                            });
        co_return true;
    });
}

// Builds the mail from a claimed document. What it throws ends up as the text of `delivery.error`,
// so the messages are worded for whoever reads the document.
MailContent LocalMailWorker::contentOf(const docstore::DocumentSnapshot& document, const QString& defaultFrom)
{
    MailContent content;
    const Value from = document.get("from");
    // A `from` that is missing, not text or blank falls back to the configured sender.
    const QString fromText = from.isString() && !from.toString().trimmed().isEmpty() ? from.toString() : defaultFrom;
    if (fromText.trimmed().isEmpty())
        throw ServiceError(QStringLiteral("invalid-argument"),
                           QStringLiteral("the message names no sender and no sender is set (smtp.from)"));
    content.from = parseMailAddress(fromText);

    const Value to = document.get("to");
    // `to` may be one text, parsed as one address, or a list of texts. One entry of another type
    // fails the whole message, so nobody receives a part delivery.
    if (to.isString()) {
        content.to << parseMailAddress(to.toString());
    } else if (to.isArray()) {
        for (const Value& v : to.toArray()) {
            if (!v.isString())
                throw ServiceError(QStringLiteral("invalid-argument"), QStringLiteral("a recipient is not text"));
            content.to << parseMailAddress(v.toString());
        }
    }
    // Reached with a missing `to`, one of another type and an empty list alike.
    if (content.to.isEmpty())
        throw ServiceError(QStringLiteral("invalid-argument"), QStringLiteral("the message has no recipient"));
    if (const Value replyTo = document.get("replyTo"); replyTo.isString() && !replyTo.toString().isEmpty())
        content.replyTo = parseMailAddress(replyTo.toString());
    content.subject = document.get("message.subject").toString();
    content.html = document.get("message.html").toString();
    content.text = document.get("message.text").toString();
    // Either body will do; a message with just one of them is accepted.
    if (content.html.isEmpty() && content.text.isEmpty())
        throw ServiceError(QStringLiteral("invalid-argument"), QStringLiteral("the message has no body"));
    return content;
}

// Turns an account mail into a document contentOf() can read. It sets no `from`, so the configured
// sender applies, and no `delivery`, so it is due as soon as it is stored.
docstore::Map LocalMailWorker::accountMailDocument(const AccountMail& mail)
{
    QString html;
    for (const QString& paragraph : mail.text.split(QStringLiteral("\n\n"))) {
        // Escaping comes first; the other way round the inserted line breaks would be escaped as
        // well. A blank line splits paragraphs: "Hi\nAda\n\nBye" becomes two, the first with one
        // break inside.
        QString escaped = paragraph.toHtmlEscaped();
        escaped.replace(u'\n', QStringLiteral("<br>"));
        html += QStringLiteral("<p>") + escaped + QStringLiteral("</p>");
    }
    // The link is added to the HTML alone; the text part is `mail.text` as it stands.
    if (!mail.link.isEmpty())
        html += QStringLiteral("<p><a href=\"%1\">%1</a></p>").arg(mail.link.toHtmlEscaped());
    return Map{
        {QStringLiteral("to"), Value(docstore::Array{Value(mail.recipient)})},
        {QStringLiteral("message"),
         Value(Map{{QStringLiteral("subject"), Value(mail.subject)},
                   {QStringLiteral("text"), Value(mail.text)},
                   {QStringLiteral("html"), Value(html)}})},
    };
}

// True when this call claimed the document and saw the attempt through, whether it ended in
// SUCCESS or ERROR. False when the id was in flight, the claim was not won, or the worker went
// away before there was an outcome to store.
QCoro::Task<bool> LocalMailWorker::deliverPath(QString documentPath)
{
    const docstore::DocumentReference document = store_->doc(documentPath);
    const QString id = document.id();
    if (inFlight_.contains(id))
        co_return false;
    // Nothing is awaited between the check and this line, so no other delivery on this thread can
    // slip in. Each way out with the worker still alive has to remove the id, or the document
    // would be skipped from then on.
    inFlight_.insert(id);
    // Held weakly, so it tells after a wait whether the worker still exists without keeping it
    // alive.
    const std::weak_ptr<int> alive = lifetime_;
    bool claimed = false;
    Map outcome;
    try {
        claimed = co_await claim(documentPath);
        if (alive.expired())
            co_return false;
        if (claimed) {
            // Read after the claim, so what is sent is the document as it stands once it is ours.
            const docstore::DocumentSnapshot snapshot = co_await document.get();
            if (alive.expired())
                co_return false;
            const MailContent content = contentOf(snapshot, settings_.from);
            const QString messageId = QStringLiteral("%1.%2@orvello.local")
                                          .arg(safeFileName(id, QStringLiteral("message")),
                                               QUuid::createUuid().toString(QUuid::Id128).left(12));
            const QByteArray message = buildMailMessage(content, messageId, QDateTime::currentDateTimeUtc());
            // Lists all recipients: by default curl fails the whole transfer when the server
            // refuses one, and then this is not stored.
            docstore::Array accepted;
            for (const MailAddress& a : content.to)
                accepted.push_back(Value(a.address));
            Map info{{QStringLiteral("messageId"), Value(messageId)}, {QStringLiteral("accepted"), Value(accepted)}};
            if (settings_.isConfigured()) {
                co_await sendSmtp(content, message);
                info.insert({QStringLiteral("transport"), Value(QStringLiteral("smtp"))});
            } else {
                const QString path = co_await writeToOutbox(id, message);
                info.insert({QStringLiteral("transport"), Value(QStringLiteral("outbox"))});
                info.insert({QStringLiteral("path"), Value(path)});
            }
            if (alive.expired())
                co_return false;
            outcome = Map{
                {QStringLiteral("delivery.state"), Value(kSuccess)},
                {QStringLiteral("delivery.endTime"), FieldValue::serverTimestamp()},
                {QStringLiteral("delivery.leaseExpireTime"), FieldValue::deleteField()},
                {QStringLiteral("delivery.info"), Value(info)},
            };
        }
    } catch (const std::exception& e) {
        if (alive.expired())
            co_return false;
        // The claim itself failed, so there is no attempt to record; the failure is logged and the
        // id let go for a later snapshot.
        if (!claimed) {
            inFlight_.remove(id);
            qDebug().noquote() << "LocalMailWorker.deliver: " + QString::fromUtf8(e.what());
            co_return false;
        }
        // Prepared here and stored below, because a coroutine cannot co_await inside a catch
        // block.
        outcome = Map{
            {QStringLiteral("delivery.state"), Value(kError)},
            {QStringLiteral("delivery.error"), Value(QString::fromUtf8(e.what()))},
            {QStringLiteral("delivery.endTime"), FieldValue::serverTimestamp()},
            {QStringLiteral("delivery.leaseExpireTime"), FieldValue::deleteField()},
        };
    }
    // Another worker holds the document, or it is no longer due.
    if (!claimed) {
        inFlight_.remove(id);
        co_return false;
    }
    const QString state = outcome.at(QStringLiteral("delivery.state")).toString();
    try {
        co_await document.update(outcome);
    } catch (const std::exception& e) {
        // The message went (or failed) but its record did not; the claim
        // lapses and the state stays PENDING until someone looks.
        qDebug().noquote() << "LocalMailWorker.deliver: " + QString::fromUtf8(e.what());
    }
    // The outcome has been dealt with, but the members are gone, so there is no clean-up and no
    // signal.
    if (alive.expired())
        co_return true;
    // Removed before the signal, so a slot may ask for the same document again. The signal also
    // comes when storing the outcome failed, and `state` then tells how the sending went.
    inFlight_.remove(id);
    emit deliveryFinished(id, state);
    co_return true;
}

// Awaits nothing, so it runs to its end on the caller's thread. Returns the path of the file it
// wrote.
QCoro::Task<QString> LocalMailWorker::writeToOutbox(QString id, QByteArray message)
{
    const QDir outbox(outboxDirectory());
    if (!QDir().mkpath(outbox.path()))
        throw ServiceError(QStringLiteral("unavailable"), QStringLiteral("cannot make %1").arg(outbox.path()));
    const QString base = safeFileName(id, QStringLiteral("message"));
    QString path = outbox.filePath(base + QStringLiteral(".eml"));
    // Keeps earlier files: when abc.eml exists the next is abc-2.eml, then abc-3.eml.
    for (int n = 2; QFile::exists(path); ++n)
        path = outbox.filePath(QStringLiteral("%1-%2.eml").arg(base).arg(n));
    // Written under a temporary name and renamed by commit(), so a half-written message never
    // appears under the final name.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(message) != message.size() || !file.commit())
        throw ServiceError(QStringLiteral("unavailable"), QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    co_return path;
}

QCoro::Task<void> LocalMailWorker::sendSmtp(MailContent content, QByteArray message)
{
    QStringList recipients;
    for (const MailAddress& a : content.to)
        recipients << a.address;
    // The blocking transfer gets copies of its arguments, the settings included, so it needs
    // nothing of the worker while it runs on the thread pool.
    const QString error = co_await QtConcurrent::run(sendWithCurl, settings_, content.from.address, recipients, message);
    if (!error.isEmpty())
        throw ServiceError(QStringLiteral("unavailable"), QStringLiteral("SMTP delivery failed: %1").arg(error));
}

} // namespace platform
