/*
 * Checks the mail worker, from a document in the "mail" collection to a message in the outbox
 * folder or on a test SMTP server, and the functions that build and parse messages. The tests add
 * a document, call deliver() or start a worker, then read the outcome from the document's
 * "delivery" fields. Those fields also carry the claim, the attempt count and the time of the next
 * try, so workers on separate stores over one database file agree through them. Tests of retries
 * move a clock of their own, since the waits add up to a day.
 */
#include "platform/core/local/local_app_core.h"
#include "platform/core/service_error.h"
#include "platform/docstore/local/sqlite_engine.h"
#include "platform/mail/local/local_mail_worker.h"
#include "tests/support/smtp_test_server.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using docstore::Map;
using docstore::Value;
using platform::LocalMailWorker;
using platform::SmtpSettings;
using testing_support::await;

// Runs `task` to its end or for `ms` at most; true when it ended.
template <typename T>
bool finishesWithin(QCoro::Task<T>&& task, int ms)
{
    // Shared with the coroutine, which may still be running, and may still set the flag, after the
    // wait has given up.
    auto done = std::make_shared<bool>(false);
    // The lambda captures nothing and takes the task and the flag as parameters: the lambda object
    // is gone after this statement, while parameters live on in the coroutine.
    [](QCoro::Task<T> t, std::shared_ptr<bool> flag) -> QCoro::Task<> {
        co_await std::move(t);
        *flag = true;
    }(std::move(task), done);
    return testing_support::waitUntil([done] { return *done; }, ms);
}

// Builds the least a deliverable document needs. It has no "from", so the sender comes from the
// worker's settings.
Map mail(const QString& to, const QString& subject, const QString& html = QStringLiteral("<p>Hello</p>"))
{
    return Map{
        {"to", Value(docstore::Array{Value(to)})},
        {"message", Value(Map{{"subject", Value(subject)}, {"html", Value(html)}})},
    };
}

class MailWorkerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The engine sits on a file and not in memory, so that tests can open a second store on
        // the same data.
        engine = std::make_shared<docstore::SqliteEngine>(data.filePath("orvello.db"));
        store = std::make_shared<docstore::DocumentStore>(engine);
        // No server address is set, which is what sends messages to the outbox.
        outboxSettings.from = "Orvello <noreply@orvello.example>";
    }

    // The worker is not started: it does nothing until a test calls deliver() or start().
    std::unique_ptr<LocalMailWorker> worker(const SmtpSettings& settings)
    {
        return std::make_unique<LocalMailWorker>(store, settings, data.path());
    }

    SmtpSettings smtp(const SmtpTestServer& server) const
    {
        SmtpSettings s;
        s.url = server.url();
        s.username = "mailer";
        s.password = "s3cret-from-settings";
        s.from = "Orvello <noreply@orvello.example>";
        // The test server speaks plain SMTP, so TLS is turned off here; the default is "required".
        s.tls = "none";
        s.timeoutSeconds = 10;
        return s;
    }

    docstore::DocumentSnapshot read(const docstore::DocumentReference& ref) { return await(ref.get()); }

    // Adds the document and has the worker deliver it.
    docstore::DocumentSnapshot deliverOne(LocalMailWorker& w, Map document)
    {
        const auto ref = await(store->collection("mail").add(std::move(document)));
        // True means that this worker took the document and made an attempt, not that the message
        // went out: a refused message gives true as well, and its outcome stands in
        // delivery.state.
        EXPECT_TRUE(await(w.deliver(ref)));
        return read(ref);
    }

    QTemporaryDir data;
    std::shared_ptr<docstore::SqliteEngine> engine;
    std::shared_ptr<docstore::DocumentStore> store;
    SmtpSettings outboxSettings;
};

TEST_F(MailWorkerTest, WithoutAServerWritesTheMessageToTheOutbox)
{
    auto w = worker(outboxSettings);
    const auto doc = deliverOne(*w, mail("sam+test@example.org", "You've been added to Café on Orvello"));
    EXPECT_EQ(doc.get("delivery.state").toString(), "SUCCESS");
    EXPECT_EQ(doc.get("delivery.attempts").toInteger(), 1);
    EXPECT_EQ(doc.get("delivery.info.transport").toString(), "outbox");
    EXPECT_TRUE(doc.get("delivery.endTime").isTimestamp());

    // The file is named after the document id, which lets a test or a person find the message of a
    // document.
    const QString path = QDir(w->outboxDirectory()).filePath(doc.id() + ".eml");
    EXPECT_EQ(doc.get("delivery.info.path").toString(), path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions())
        << "account e-mails in the outbox carry sign-in codes";
    const QByteArray eml = file.readAll();
    EXPECT_TRUE(eml.startsWith("From: \"Orvello\" <noreply@orvello.example>\r\n"));
    EXPECT_TRUE(eml.contains("\r\nTo: sam+test@example.org\r\n"));
    // The é in the subject cannot stand in a header as it is, so the subject goes out as a base64
    // UTF-8 word.
    EXPECT_TRUE(eml.contains("\r\nSubject: =?UTF-8?B?"));
    EXPECT_TRUE(eml.contains("Content-Type: text/html; charset=UTF-8"));
    // The body is short enough for its base64 to fit on one line, so it can be searched for in one
    // piece.
    EXPECT_TRUE(eml.contains(QByteArray("<p>Hello</p>").toBase64()));
}

TEST_F(MailWorkerTest, DeliversOverSmtpWithTheSettingsCredentials)
{
    SmtpTestServer server;
    auto w = worker(smtp(server));
    Map document = mail("jo@example.org", "Your Orvello password has been changed");
    // Both fields are optional; a "from" in the document goes before the one in the settings.
    document.insert({"from", Value("Orvello <support@orvello.example>")});
    document.insert({"replyTo", Value("help@orvello.example")});
    const auto doc = deliverOne(*w, document);
    EXPECT_EQ(doc.get("delivery.state").toString(), "SUCCESS") << doc.get("delivery.error").toString().toStdString();
    EXPECT_EQ(doc.get("delivery.info.transport").toString(), "smtp");
    ASSERT_EQ(server.received.size(), 1);
    const auto& m = server.received[0];
    // The envelope sender is the bare address from the document, without the display name.
    EXPECT_EQ(m.from, "<support@orvello.example>");
    EXPECT_EQ(m.recipients, QList<QByteArray>{"<jo@example.org>"});
    // The PLAIN form: an empty identity, NUL, the user, NUL, the password, so 1 + 6 + 1 + 20 = 28
    // bytes. The length is given because the text starts with a NUL and would otherwise count as
    // empty.
    EXPECT_EQ(m.credentials, QByteArray("\0mailer\0s3cret-from-settings", 28));
    EXPECT_TRUE(m.data.contains("Subject: Your Orvello password has been changed\r\n"));
    EXPECT_TRUE(m.data.contains("Reply-To: help@orvello.example\r\n"));
    // With a server configured, the outbox folder is not even created.
    EXPECT_FALSE(QDir(w->outboxDirectory()).exists());
}

TEST_F(MailWorkerTest, ARefusedMessageIsRecordedAsAnErrorAndNeverSentAgain)
{
    SmtpTestServer server;
    server.rejectRecipient = "nobody@";
    auto w = worker(smtp(server));
    const auto doc = deliverOne(*w, mail("nobody@example.org", "Hi"));
    EXPECT_EQ(doc.get("delivery.state").toString(), "ERROR");
    EXPECT_FALSE(doc.get("delivery.error").toString().isEmpty());
    // The error is stored in the document, so the password from the settings must not turn up in
    // it.
    EXPECT_FALSE(doc.get("delivery.error").toString().contains("s3cret"));
    const int sessions = server.sessions;

    // A new worker remembers nothing of the first, so the refusal below has to come from the
    // document.
    w.reset();
    auto restarted = worker(smtp(server));
    EXPECT_FALSE(await(restarted->deliver(doc.reference())));
    // An unchanged count shows that the worker did not even connect.
    EXPECT_EQ(server.sessions, sessions);
    EXPECT_EQ(read(doc.reference()).get("delivery.attempts").toInteger(), 1);
}

TEST_F(MailWorkerTest, RefusesLineBreaksInHeadersAndBadAddresses)
{
    auto w = worker(outboxSettings);
    const struct {
        const char* name;
        Map document;
    } cases[] = {
        {"subject with a header", mail("a@example.org", "Hi\r\nBcc: victim@example.org")},
        {"recipient with a header", mail("a@example.org\nBcc: victim@example.org", "Hi")},
        {"not an address", mail("not an address", "Hi")},
        {"a NUL in the recipient", mail(QStringLiteral("a@example.org") + QChar(0) + QStringLiteral("b.example"), "Hi")},
        {"a NUL in the sender", [] {
             // A function called in place, because the row needs a document changed after mail()
             // has built it.
             Map m = mail("a@example.org", "Hi");
             m.insert({"from", Value(QStringLiteral("x@example.org") + QChar(0) + QStringLiteral("y.example"))});
             return m;
         }()},
        {"no recipient", Map{{"to", Value(docstore::Array{})}, {"message", Value(Map{{"html", Value("x")}})}}},
        {"no subject", mail("a@example.org", "")},
        {"a blank subject", mail("a@example.org", "  ")},
        {"no body", Map{{"to", Value("a@example.org")}, {"message", Value(Map{{"subject", Value("Hi")}})}}},
        {"a message that is not a map", Map{{"to", Value("a@example.org")}, {"message", Value("Hi")}}},
    };
    for (const auto& c : cases) {
        // Refused documents are taken up like others, so deliver() gives true and the document
        // ends with an error instead of staying in the queue.
        const auto doc = deliverOne(*w, c.document);
        EXPECT_EQ(doc.get("delivery.state").toString(), "ERROR") << c.name;
        // The error text begins with the error code, which tells a refusal made here from an
        // answer of a server.
        EXPECT_TRUE(doc.get("delivery.error").toString().startsWith("invalid-argument")) << c.name;
    }
    // Nothing may be written for a refused message, not even a part of it.
    EXPECT_TRUE(QDir(w->outboxDirectory()).entryList(QDir::Files).isEmpty());
}

TEST_F(MailWorkerTest, ALongIdOrSubjectMakesNoLineOver998Characters)
{
    auto w = worker(outboxSettings);
    // Ids of 1,400 and 1,200 bytes; a file name may have 255.
    for (const QString& id : {QString(1400, u'k'), QString(400, QChar(0x6F22))}) {
        const auto ref = store->collection("mail").doc(id);
        // The subject is one run of 5,000 letters with no space at which a header could be folded.
        await(ref.set(mail("a@example.org", QString(5000, u's'))));
        ASSERT_TRUE(await(w->deliver(ref)));
        const auto doc = read(ref);
        ASSERT_EQ(doc.get("delivery.state").toString(), "SUCCESS") << doc.get("delivery.error").toString().toStdString();
        QFile file(doc.get("delivery.info.path").toString());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Splitting at the line feed leaves the carriage return on each line, so the limit of 998
        // shows up as 999.
        for (const QByteArray& line : file.readAll().split('\n'))
            EXPECT_LE(line.size(), 999) << line.left(60).constData();
        // The message id cannot simply repeat a document id of over a thousand bytes, or its
        // header line would pass the limit.
        EXPECT_LE(doc.get("delivery.info.messageId").toString().size(), 100);
    }
}

TEST_F(MailWorkerTest, TwoWorkersOnOneStoreSendEachMessageOnce)
{
    // Has an engine and a connection of its own, as a second process would, so the two workers can
    // meet only in the database file.
    auto secondStore = std::make_shared<docstore::DocumentStore>(
        std::make_shared<docstore::SqliteEngine>(data.filePath("orvello.db")));
    auto first = worker(outboxSettings);
    LocalMailWorker second(secondStore, outboxSettings, data.path());
    QSignalSpy firstSpy(first.get(), &platform::MailWorker::deliveryFinished);
    QSignalSpy secondSpy(&second, &platform::MailWorker::deliveryFinished);
    QList<docstore::DocumentReference> refs;
    for (int i = 0; i < 5; ++i)
        refs << await(store->collection("mail").add(mail(QStringLiteral("p%1@example.org").arg(i), "Hi")));
    // Both take up every document at the same time, as two windows would.
    std::vector<QCoro::Task<bool>> runs;
    // A QCoro task starts running when it is called, so ten deliveries are under way before the
    // first is awaited.
    for (const auto& ref : refs) {
        runs.push_back(first->deliver(ref));
        runs.push_back(second.deliver(secondStore->doc(ref.path())));
    }
    int delivered = 0;
    // Which worker wins a document is left open; the sum must be five, one for each document.
    for (auto& run : runs)
        delivered += await(std::move(run)) ? 1 : 0;
    EXPECT_EQ(delivered, 5);
    EXPECT_EQ(firstSpy.count() + secondSpy.count(), 5);
    EXPECT_EQ(QDir(first->outboxDirectory()).entryList(QDir::Files).size(), 5);
    for (const auto& ref : refs) {
        const auto doc = read(ref);
        EXPECT_EQ(doc.get("delivery.state").toString(), "SUCCESS");
        // One attempt also shows that the losing worker did not count its try.
        EXPECT_EQ(doc.get("delivery.attempts").toInteger(), 1);
    }
}

TEST_F(MailWorkerTest, TakesUpAMessageWhoseWorkerDiedButNotOneInProgress)
{
    const auto stale = await(store->collection("mail").add(mail("a@example.org", "Stale")));
    // The state of a document whose worker stopped halfway: pending, tried once, with a claim that
    // ran out one second after the epoch.
    await(stale.update(Map{{"delivery.state", Value("PENDING")},
                           {"delivery.attempts", Value(1)},
                           {"delivery.leaseExpireTime", Value(docstore::Timestamp::fromMillis(1000))}}));
    const auto held = await(store->collection("mail").add(mail("b@example.org", "Held")));
    // The same state with a claim that lasts ten more minutes, so another worker may still be
    // sending it.
    await(held.update(Map{{"delivery.state", Value("PENDING")},
                          {"delivery.leaseExpireTime",
                           Value(docstore::Timestamp::fromMillis(QDateTime::currentMSecsSinceEpoch() + 600000))}}));
    auto w = worker(outboxSettings);
    EXPECT_TRUE(await(w->deliver(stale)));
    EXPECT_FALSE(await(w->deliver(held)));
    EXPECT_EQ(read(stale).get("delivery.state").toString(), "SUCCESS");
    // The try of the worker that died counts, so taking the message up again makes two.
    EXPECT_EQ(read(stale).get("delivery.attempts").toInteger(), 2);
    EXPECT_EQ(read(held).get("delivery.state").toString(), "PENDING");
}

TEST_F(MailWorkerTest, AStartedWorkerDeliversWhatIsWaitingAndWhatArrives)
{
    const auto waiting = await(store->collection("mail").add(mail("early@example.org", "Waiting")));
    auto w = worker(outboxSettings);
    QSignalSpy finished(w.get(), &platform::MailWorker::deliveryFinished);
    // Starting covers both the document that was there before and those added later, without a
    // call to deliver().
    w->start();
    ASSERT_TRUE(testing_support::waitUntil([&] { return finished.count() == 1; }));
    const auto arrived = await(store->collection("mail").add(mail("late@example.org", "Arrived")));
    ASSERT_TRUE(testing_support::waitUntil([&] { return finished.count() == 2; }));
    EXPECT_EQ(read(waiting).get("delivery.state").toString(), "SUCCESS");
    EXPECT_EQ(read(arrived).get("delivery.state").toString(), "SUCCESS");
    // Its own writes, and a change to a sent message, send nothing again.
    await(arrived.update(Map{{"note", Value("seen")}}));
    // Gives a wrong second delivery time to happen, since its absence cannot be waited for.
    QTest::qWait(100);
    EXPECT_EQ(finished.count(), 2);
    EXPECT_EQ(QDir(w->outboxDirectory()).entryList(QDir::Files).size(), 2);

    // Stopped, it leaves new documents for the next worker.
    w->stop();
    const auto later = await(store->collection("mail").add(mail("later@example.org", "Later")));
    QTest::qWait(100);
    // No state at all means that the stopped worker did not even claim the document.
    EXPECT_TRUE(read(later).get("delivery.state").isNull());
}

TEST_F(MailWorkerTest, ADeliveryUnderWayFinishesAndRecordsItsOutcomeWhenTheWorkerGoes)
{
    SmtpTestServer server;
    auto w = worker(smtp(server));
    const auto ref = await(store->collection("mail").add(mail("jo@example.org", "Hello")));
    // The task is running when the worker is destroyed on the next line, so the delivery may not
    // depend on the worker object to finish or to record its outcome.
    auto delivery = w->deliver(ref);
    w.reset();
    EXPECT_TRUE(await(std::move(delivery)));
    EXPECT_EQ(server.received.size(), 1);
    EXPECT_EQ(read(ref).get("delivery.state").toString(), "SUCCESS");

    // A worker started later finds nothing left to send.
    auto next = worker(smtp(server));
    QSignalSpy finished(next.get(), &platform::MailWorker::deliveryFinished);
    next->start();
    // Time enough for a started worker to look through the collection; the counts below must not
    // have moved.
    QTest::qWait(200);
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(server.received.size(), 1);
}

TEST_F(MailWorkerTest, TakesUpAMessageWhenAnotherWorkersClaimLapsesWhileRunning)
{
    const auto held = await(store->collection("mail").add(mail("b@example.org", "Held")));
    // Another worker's claim that runs out in 300 ms of real time. No document changes at that
    // moment, so the started worker has to notice the lapse by itself.
    await(held.update(Map{{"delivery.state", Value("PENDING")},
                          {"delivery.attempts", Value(1)},
                          {"delivery.leaseExpireTime",
                           Value(docstore::Timestamp::fromMillis(QDateTime::currentMSecsSinceEpoch() + 300))}}));
    auto w = worker(outboxSettings);
    QSignalSpy finished(w.get(), &platform::MailWorker::deliveryFinished);
    w->start();
    ASSERT_TRUE(testing_support::waitUntil([&] { return finished.count() == 1; }));
    EXPECT_EQ(read(held).get("delivery.state").toString(), "SUCCESS");
    // One attempt from the earlier worker and one from this.
    EXPECT_EQ(read(held).get("delivery.attempts").toInteger(), 2);
}

TEST_F(MailWorkerTest, AnAttemptEndsWithinItsBoundWhenTheServerNeverAnswersQuit)
{
    // Closing waited two minutes for the reply to QUIT, past the claim, and
    // a second worker then sent the message again.
    SmtpTestServer server;
    // An empty reply makes the server stay silent, so the client has to give up by its own time
    // limit.
    server.replies.insert("QUIT", {});
    SmtpSettings settings = smtp(server);
    settings.timeoutSeconds = 1;
    auto w = worker(settings);
    // Asks for 30 seconds between the longest attempt and the end of the claim. If an attempt
    // could outlast its claim, another worker would send the message while the first was still
    // busy.
    EXPECT_LE(w->attemptMilliseconds() + 30000, w->leaseMilliseconds()) << "the claim outlasts any attempt";
    LocalMailWorker second(store, settings, data.path());
    const auto ref = await(store->collection("mail").add(mail("jo@example.org", "Hello")));
    bool secondDelivered = false;
    auto delivery = w->deliver(ref);
    // Once the server has seen QUIT the message is accepted, and the first worker is now waiting
    // for an answer that will not come.
    ASSERT_TRUE(testing_support::waitUntil([&] { return server.quits > 0; }, 10000));
    // Tried during that wait, the moment when a second copy could go out. It is checked further
    // down, after the first delivery has ended.
    secondDelivered = await(second.deliver(ref));
    // A second of waiting for QUIT, then the attempt ends: nowhere near
    // this limit, and nowhere near the claim.
    ASSERT_TRUE(finishesWithin(std::move(delivery), 20000));
    EXPECT_FALSE(secondDelivered);
    // Tried once more after the end, when the document is finished and no longer claimed.
    EXPECT_FALSE(await(second.deliver(ref)));
    EXPECT_EQ(read(ref).get("delivery.state").toString(), "SUCCESS") << read(ref).get("delivery.error").toString().toStdString();
    EXPECT_EQ(server.received.size(), 1);
}

// A worker on a clock the test moves.
struct ClockedWorker {
    // Held by pointer, so that a test can set the time through it and the worker sees the change.
    // Moving it fires no timer: a test has to call deliver() or checkDue() afterwards.
    std::shared_ptr<QDateTime> now = std::make_shared<QDateTime>(QDateTime::fromMSecsSinceEpoch(1800000000000, Qt::UTC));
    std::unique_ptr<LocalMailWorker> worker;

    ClockedWorker(std::shared_ptr<docstore::DocumentStore> store, const SmtpSettings& settings, const QString& dir)
        : worker(std::make_unique<LocalMailWorker>(std::move(store), settings, dir))
    {
        // Captures a copy of the pointer and not of this object, so the clock stays valid for as
        // long as the worker holds the function.
        worker->setClock([now = now] { return *now; });
    }
    void advance(qint64 ms) { *now = now->addMSecs(ms); }
    qint64 nowMs() const { return now->toMSecsSinceEpoch(); }
};

qint64 millisOf(const docstore::DocumentSnapshot& doc, const char* field)
{
    // Gives -1 for a field that is missing or not a timestamp, which equals none of the times
    // compared here.
    const auto t = doc.get(field).asTimestamp();
    return t ? t->toMillis() : -1;
}

// A port nothing listens on.
QString closedPortUrl()
{
    QTcpServer probe;
    // Listening without a port number gets a free one from the system; once closed, it refuses
    // connections.
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("smtp://127.0.0.1:%1").arg(port);
}

// The server has the message once it answers the end of the data; a worker
// that died while it waited for the reply to QUIT left the document
// PENDING, and the next worker sent it again when the claim lapsed.
TEST_F(MailWorkerTest, AMessageTheServerAcceptedIsRecordedBeforeQuitAndNeverSentAgain)
{
    SmtpTestServer server;
    server.replies.insert("QUIT", {});
    SmtpSettings settings = smtp(server);
    settings.timeoutSeconds = 2;
    auto w = worker(settings);
    const auto ref = await(store->collection("mail").add(mail("jo@example.org", "Hello")));
    auto delivery = w->deliver(ref);
    ASSERT_TRUE(testing_support::waitUntil([&] { return server.quits > 0; }, 10000));

    // What a worker killed now would leave, as another process reads it.
    auto otherStore = std::make_shared<docstore::DocumentStore>(
        std::make_shared<docstore::SqliteEngine>(data.filePath("orvello.db")));
    // Read through a separate store on the same file, so it shows what has reached the database
    // and not what the first worker holds in memory.
    const auto recorded = await(otherStore->doc(ref.path()).get());
    EXPECT_EQ(recorded.get("delivery.state").toString().toStdString(), "SUCCESS") << "recorded before QUIT is answered";
    EXPECT_FALSE(recorded.get("delivery.info.messageId").toString().isEmpty());
    // The claim goes away with the outcome. A pending document with a claim would be taken up
    // again after it lapses.
    EXPECT_FALSE(recorded.contains("delivery.leaseExpireTime"));

    // This worker's clock is set one second past the longest claim the first could hold, which
    // stands for waiting without doing so.
    ClockedWorker later(otherStore, settings, data.path());
    *later.now = QDateTime::currentDateTimeUtc().addMSecs(later.worker->leaseMilliseconds() + 1000);
    EXPECT_FALSE(await(later.worker->deliver(otherStore->doc(ref.path())))) << "past the claim, nothing to send";
    EXPECT_EQ(server.received.size(), 1);
    // One session in total: the later worker read the document and did not connect.
    EXPECT_EQ(server.sessions, 1);

    ASSERT_TRUE(finishesWithin(std::move(delivery), 20000));
    EXPECT_EQ(read(ref).get("delivery.attempts").toInteger(), 1);
}

// A message sent again, after an attempt whose answer never came back,
// carries the Message-ID of the first, so the receiving side can tell it
// for the same message; another document has another.
TEST_F(MailWorkerTest, EveryAttemptAtADocumentCarriesTheSameWellFormedMessageId)
{
    // "a b.c" and "abc" would become alike if punctuation were just dropped, and the two long ids
    // would break the length limit if copied. Each must still give an id of its own. The last row
    // needs the sender's domain in its ASCII form, as the header cannot hold the letter ü.
    const struct {
        const char* name;
        QString id; // the store's own when empty
        QString from;
        QString domain;
    } cases[] = {
        {"an id of the store's", {}, "Orvello <noreply@orvello.example>", "orvello.example"},
        {"an id of punctuation", "a b.c", "Orvello <noreply@orvello.example>", "orvello.example"},
        {"an id alike without its punctuation", "abc", "Orvello <noreply@orvello.example>", "orvello.example"},
        {"a long id", QString(1400, u'k'), "noreply@orvello.example", "orvello.example"},
        {"an id of other letters", QString(400, QChar(0x6F22)), "noreply@orvello.example", "orvello.example"},
        {"a sender's domain of other letters", "idn", QStringLiteral("Orvello <noreply@b\u00fccher.example>"),
         "xn--bcher-kva.example"},
    };
    // RFC 5322 3.6.4: "<" dot-atom-text "@" a domain ">".
    static const QRegularExpression wellFormed(QStringLiteral(
        R"(^<[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*@([A-Za-z0-9-]+(\.[A-Za-z0-9-]+)*)>$)"));
    static const QRegularExpression header(QStringLiteral("\r\nMessage-ID: ([^\r\n]*)\r\n"));
    QSet<QString> seen;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each row, so that dataSeen holds the two attempts of this document
        // alone.
        SmtpTestServer server;
        // "." stands for the end of the data. The server has read the message by then and turns it
        // down for now, so the first attempt leaves a copy to compare.
        server.replies.insert(".", "451 4.3.0 Try again later");
        ClockedWorker w(store, smtp(server), data.path());
        Map document = mail("jo@example.org", "Hello");
        document.insert({"from", Value(c.from)});
        docstore::DocumentReference ref = store->collection("mail").doc();
        if (!c.id.isEmpty())
            ref = store->collection("mail").doc(c.id);
        await(ref.set(document));

        ASSERT_TRUE(await(w.worker->deliver(ref)));
        ASSERT_EQ(read(ref).get("delivery.state").toString(), "PENDING");
        server.replies.clear();
        // The first retry falls due exactly a minute after the failure; any less and deliver()
        // would give false.
        w.advance(60 * 1000);
        ASSERT_TRUE(await(w.worker->deliver(ref)));
        const auto doc = read(ref);
        ASSERT_EQ(doc.get("delivery.state").toString(), "SUCCESS") << doc.get("delivery.error").toString().toStdString();

        // Both attempts are counted here, the refused one too, while received holds accepted
        // messages.
        ASSERT_EQ(server.dataSeen.size(), 2);
        QStringList ids;
        for (const QByteArray& data : server.dataSeen) {
            const auto m = header.match(QString::fromLatin1(data));
            ASSERT_TRUE(m.hasMatch()) << "every message has one";
            ids << m.captured(1);
        }
        EXPECT_EQ(ids[0].toStdString(), ids[1].toStdString());
        // The document stores the id without its angle brackets.
        EXPECT_EQ(ids[1].toStdString(), ("<" + doc.get("delivery.info.messageId").toString() + ">").toStdString());
        const auto parts = wellFormed.match(ids[1]);
        EXPECT_TRUE(parts.hasMatch()) << ids[1].toStdString();
        // The second group is the whole domain; the first belongs to the repeated part before the
        // @.
        EXPECT_EQ(parts.captured(2).toStdString(), c.domain.toStdString());
        EXPECT_LE(ids[1].size(), 100);
        // The set outlives the rows, so each id is compared with those of the documents before it.
        EXPECT_FALSE(seen.contains(ids[1])) << "the same as another document's";
        seen.insert(ids[1]);
    }
}

TEST_F(MailWorkerTest, TemporaryFailuresAreRetriedInAMinuteAndPermanentOnesAreFinal)
{
    // Replies are set per command, with "." for the end of the data and an empty reply for
    // silence; dropAt names the command at which the connection breaks. Codes starting with 4,
    // broken connections and silence are temporary, and codes starting with 5 are final.
    const struct {
        const char* name;
        QMap<QByteArray, QByteArray> replies;
        QByteArray dropAt;
        bool noServer;
        bool temporary;
    } cases[] = {
        {"451 to a recipient", {{"RCPT", "451 4.3.0 Try again later"}}, {}, false, true},
        {"452 after the data", {{".", "452 4.3.1 Insufficient system storage"}}, {}, false, true},
        {"421 to the sender", {{"MAIL", "421 4.7.0 Closing"}}, {}, false, true},
        {"454 to the credentials", {{"AUTH", "454 4.7.0 Temporary authentication failure"}}, {}, false, true},
        {"the connection dropped", {}, "MAIL", false, true},
        {"the connection dropped after the data", {}, ".", false, true},
        {"no server", {}, {}, true, true},
        {"no answer to the data", {{"DATA", {}}}, {}, false, true},
        {"550 to a recipient", {{"RCPT", "550 5.1.1 No such user"}}, {}, false, false},
        {"554 after the data", {{".", "554 5.7.1 Rejected as spam"}}, {}, false, false},
        {"535 to the credentials", {{"AUTH", "535 5.7.8 Bad credentials"}}, {}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SmtpTestServer server;
        server.replies = c.replies;
        server.dropAt = c.dropAt;
        SmtpSettings settings = smtp(server);
        // The row without an answer has to wait out this limit, so it is kept at one second.
        settings.timeoutSeconds = 1;
        if (c.noServer)
            settings.url = closedPortUrl();
        ClockedWorker w(store, settings, data.path());
        const auto ref = await(store->collection("mail").add(mail("jo@example.org", "Hello", "<p>Your code: 123456</p>")));
        ASSERT_TRUE(await(w.worker->deliver(ref)));
        const auto doc = read(ref);
        const QString error = doc.get("delivery.error").toString();
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(error.contains("s3cret"));
        EXPECT_EQ(doc.get("delivery.attempts").toInteger(), 1);
        // The server accepted none of these, also where the failure came after the data.
        EXPECT_TRUE(server.received.isEmpty());
        if (c.temporary) {
            EXPECT_EQ(doc.get("delivery.state").toString(), "PENDING") << error.toStdString();
            // The comparison can be exact because the test clock stands still during the attempt.
            EXPECT_EQ(millisOf(doc, "delivery.nextAttemptTime"), w.nowMs() + 60 * 1000);
            EXPECT_FALSE(doc.contains("delivery.leaseExpireTime")) << "no worker holds it while it waits";
            // The body has to stay for the next try; it is removed once a message is finished.
            EXPECT_EQ(doc.get("message.html").toString(), "<p>Your code: 123456</p>") << "still deliverable";
            // Not before its time, also for another worker.
            w.advance(59 * 1000);
            EXPECT_FALSE(await(w.worker->deliver(ref)));
            // Shows that the due time is read from the document and not from the memory of the
            // worker that failed.
            ClockedWorker other(store, settings, data.path());
            *other.now = *w.now;
            EXPECT_FALSE(await(other.worker->deliver(ref)));
        } else {
            EXPECT_EQ(doc.get("delivery.state").toString(), "ERROR") << error.toStdString();
            EXPECT_FALSE(doc.contains("delivery.nextAttemptTime"));
            // A whole day covers the entire retry period, so a final error is not just a long
            // wait.
            w.advance(24 * 3600 * 1000);
            EXPECT_FALSE(await(w.worker->deliver(ref)));
        }
        // Neither the calls that came too early nor those after a final error may count as
        // attempts.
        EXPECT_EQ(read(ref).get("delivery.attempts").toInteger(), 1);
    }
}

TEST_F(MailWorkerTest, RetriesBackOffToEveryTwoHoursAndGiveUpADayAfterTheFirstTry)
{
    SmtpTestServer server;
    server.replies.insert("RCPT", "451 4.3.0 Try again later");
    ClockedWorker w(store, smtp(server), data.path());
    const qint64 first = w.nowMs();
    const auto ref = await(store->collection("mail").add(mail("jo@example.org", "Hello")));
    QList<qint64> waits; // minutes between tries
    int tries = 0;
    // The limit ends the loop should the worker go on retrying forever; the expected run takes 16
    // tries.
    while (tries < 100) {
        const qint64 before = w.nowMs();
        ASSERT_TRUE(await(w.worker->deliver(ref)));
        ++tries;
        const auto doc = read(ref);
        if (doc.get("delivery.state").toString() != "PENDING")
            break;
        const qint64 next = millisOf(doc, "delivery.nextAttemptTime");
        waits << (next - before) / 60000;
        // Stops one millisecond short of the due time, to catch a retry that comes early, and then
        // goes the last step.
        w.advance(next - before - 1);
        ASSERT_FALSE(await(w.worker->deliver(ref))) << "a millisecond early";
        w.advance(1);
    }
    // 1 + 5 + 30 minutes and eleven times 120 make 1,356, which leaves 84 of the 1,440 minutes in
    // a day. The last wait is cut to that, so the final try falls on the limit instead of past it.
    const QList<qint64> expected{1, 5, 30, 120, 120, 120, 120, 120, 120, 120, 120, 120, 120, 120, 84};
    EXPECT_EQ(waits, expected);
    EXPECT_EQ(w.nowMs() - first, 24 * 3600 * 1000) << "the last try is a day after the first";
    const auto doc = read(ref);
    EXPECT_EQ(doc.get("delivery.state").toString(), "ERROR");
    // The last answer of the server is kept, so the record tells why the message was given up.
    EXPECT_TRUE(doc.get("delivery.error").toString().contains("451")) << doc.get("delivery.error").toString().toStdString();
    EXPECT_EQ(doc.get("delivery.attempts").toInteger(), tries);
    EXPECT_FALSE(doc.contains("message.html")) << "kept while the retries needed it, not after";
    // One session for each try: the early calls in between did not connect.
    EXPECT_EQ(server.sessions, tries);
    EXPECT_TRUE(server.received.isEmpty());
}

TEST_F(MailWorkerTest, ARetryFallsDueInTheWorkerThatFailedAndInOneStartedLater)
{
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "a worker started later" : "the same worker");
        SmtpTestServer server;
        server.replies.insert(".", "451 4.3.0 Try again later");
        auto w = std::make_unique<ClockedWorker>(store, smtp(server), data.path());
        QSignalSpy finished(w->worker.get(), &platform::MailWorker::deliveryFinished);
        w->worker->start();
        const auto ref = await(store->collection("mail").add(mail("jo@example.org", "Hello")));
        ASSERT_TRUE(testing_support::waitUntil([&] { return finished.count() == 1; }));
        // The signal also comes after an attempt that will be repeated; its second argument gives
        // the state, so a listener has to look at that before taking the message as done.
        EXPECT_EQ(finished.last().at(1).toString(), "PENDING");
        server.replies.clear();
        if (restart) {
            // Kept because the clock belongs to the worker about to be replaced, and the new one
            // must go on from the same time.
            const QDateTime at = *w->now;
            w = std::make_unique<ClockedWorker>(
                std::make_shared<docstore::DocumentStore>(std::make_shared<docstore::SqliteEngine>(data.filePath("orvello.db"))),
                smtp(server), data.path());
            *w->now = at;
            w->worker->start();
        }
        // Made after a possible restart, so it watches the worker now in use and does not count
        // the first attempt.
        QSignalSpy retried(w->worker.get(), &platform::MailWorker::deliveryFinished);
        QTest::qWait(50);
        w->advance(30 * 1000);
        // Called by hand because the worker's real timers know nothing of the moved clock. At 30
        // seconds the retry is not due; after another 30 it is.
        w->worker->checkDue();
        QTest::qWait(50);
        EXPECT_EQ(retried.count(), 0) << "not due yet";
        w->advance(30 * 1000);
        w->worker->checkDue();
        ASSERT_TRUE(testing_support::waitUntil([&] { return retried.count() == 1; }));
        EXPECT_EQ(retried.last().at(1).toString(), "SUCCESS");
        EXPECT_EQ(server.received.size(), 1);
        // The count carries over to a worker that was started later, as it is kept in the
        // document.
        EXPECT_EQ(read(ref).get("delivery.attempts").toInteger(), 2);
        // Leaves the collection empty for the next round, which uses the same database.
        await(ref.remove());
    }
}

TEST_F(MailWorkerTest, AFinishedMessageKeepsItsRecordButNotItsBody)
{
    SmtpTestServer server;
    SmtpTestServer refusing;
    refusing.rejectRecipient = "jo@";
    // Adds a plain text body next to the HTML, so that both are seen to be removed.
    const auto withText = [](Map m) {
        Map message = m.at("message").toMap();
        // The map is a copy, so it has to be put back into the document; insert_or_assign does
        // that, where insert would keep the old "message".
        message.insert_or_assign("text", Value("Your code: 123456"));
        m.insert_or_assign("message", Value(message));
        return m;
    };
    // One row for each way a message can finish: written to a file, sent, refused by the server,
    // and refused before sending for its bad address.
    const struct {
        const char* name;
        SmtpSettings settings;
        Map document;
        const char* state;
    } cases[] = {
        {"to the outbox", outboxSettings, withText(mail("jo@example.org", "Code")), "SUCCESS"},
        {"over SMTP", smtp(server), withText(mail("jo@example.org", "Code")), "SUCCESS"},
        {"refused by the server", smtp(refusing), withText(mail("jo@example.org", "Code")), "ERROR"},
        {"refused here", outboxSettings, withText(mail("jo\r\n@example.org", "Code")), "ERROR"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = worker(c.settings);
        const auto doc = deliverOne(*w, c.document);
        EXPECT_EQ(doc.get("delivery.state").toString(), c.state) << doc.get("delivery.error").toString().toStdString();
        EXPECT_FALSE(doc.contains("message.html"));
        EXPECT_FALSE(doc.contains("message.text"));
        // The record of what was sent to whom remains; the bodies, which may hold codes, do not.
        EXPECT_EQ(doc.get("message.subject").toString(), "Code");
        EXPECT_EQ(doc.get("to").toArray().size(), 1u);
        EXPECT_TRUE(doc.get("delivery.endTime").isTimestamp());
    }
    // One message from the second row; the refusing server is a separate one.
    EXPECT_EQ(server.received.size(), 1);
}

TEST_F(MailWorkerTest, AStartedWorkerClearsTheBodiesOfMessagesFinishedBefore)
{
    // Left by a version that kept them.
    Map old = mail("jo@example.org", "Code", "<p>Your code: 123456</p>");
    // A finished document that still has its body, a state this worker's own deliveries do not
    // leave.
    old.insert({"delivery", Value(Map{{"state", Value("SUCCESS")}, {"attempts", Value(1)}})});
    const auto sent = await(store->collection("mail").add(old));
    const auto waiting = await(store->collection("mail").add(mail("ann@example.org", "Waiting")));
    auto w = worker(outboxSettings);
    QSignalSpy finished(w.get(), &platform::MailWorker::deliveryFinished);
    w->start();
    // There is no signal to wait for when a body is cleared, so the document itself is read until
    // the field is gone.
    ASSERT_TRUE(testing_support::waitUntil([&] { return !read(sent).contains("message.html"); }));
    ASSERT_TRUE(testing_support::waitUntil([&] { return finished.count() == 1; }));
    EXPECT_EQ(read(sent).get("message.subject").toString(), "Code");
    EXPECT_EQ(read(sent).get("delivery.state").toString(), "SUCCESS");
    EXPECT_EQ(read(waiting).get("delivery.state").toString(), "SUCCESS");
    QTest::qWait(50);
    // The one signal belongs to the waiting message.
    EXPECT_EQ(finished.count(), 1) << "nothing is sent again";
}

TEST(SmtpSettings, ComeFromTheSettingsFile)
{
    QTemporaryDir dir;
    platform::LocalAppCore core(dir.path(), dir.path(), "1.0.0");
    // Nothing has been set yet, so these are the defaults: no server, hence the outbox, and TLS
    // required as soon as there is one.
    const SmtpSettings none = SmtpSettings::fromCore(core);
    EXPECT_FALSE(none.isConfigured());
    EXPECT_EQ(none.from, "Orvello <noreply@orvello.app>");
    EXPECT_EQ(none.tls, "required");
    EXPECT_EQ(platform::parseMailAddress(none.from).address, "noreply@orvello.app") << "the default sender is usable";

    // An empty TLS setting gives the smtp scheme and port 587, and "implicit" gives smtps and 465.
    // A port of its own is used as given, but 70000 is above 65535 and falls back to the default.
    const struct {
        const char* tls;
        QVariant port;
        const char* url;
    } cases[] = {
        {"", {}, "smtp://mail.example.org:587"},
        {"implicit", {}, "smtps://mail.example.org:465"},
        {"required", 2525, "smtp://mail.example.org:2525"},
        {"required", 70000, "smtp://mail.example.org:587"},
    };
    for (const auto& c : cases) {
        platform::LocalAppCore configured(dir.path(), dir.path(), "1.0.0");
        configured.overrideSetting("smtp.host", "mail.example.org");
        configured.overrideSetting("smtp.tls", c.tls);
        if (c.port.isValid())
            configured.overrideSetting("smtp.port", c.port);
        configured.overrideSetting("smtp.username", "mailer");
        configured.overrideSetting("smtp.password", "pw");
        configured.overrideSetting("mail.senderAddress", "hello@orvello.example");
        const SmtpSettings s = SmtpSettings::fromCore(configured);
        EXPECT_EQ(s.url, c.url) << c.tls;
        EXPECT_TRUE(s.isConfigured());
        // The setting holds the bare address; the display name is added to it.
        EXPECT_EQ(s.from, "Orvello <hello@orvello.example>");
    }
}

TEST(MailMessage, FileNamesFromIdsStayInsideTheOutbox)
{
    // An id with a slash, the id ".." and an empty one are replaced whole by the fallback instead
    // of being stripped, so no part of a path remains. Spaces, dots, hyphens and underscores
    // inside a name are kept.
    const struct {
        const char* id;
        const char* name;
    } cases[] = {
        {"a1B2c3", "a1B2c3"}, {"../../etc/passwd", "message"}, {"x/../y", "message"},
        {"..", "message"},    {"", "message"},                  {"re port_1-2.v", "re port_1-2.v"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::safeFileName(c.id, "message"), c.name) << c.id;
}

TEST(MailMessage, ParsesAddressesWithAndWithoutNames)
{
    const auto named = platform::parseMailAddress("Orvello <noreply@orvello.example>");
    EXPECT_EQ(named.name, "Orvello");
    EXPECT_EQ(named.address, "noreply@orvello.example");
    // Spaces around an address are dropped, while the plus sign belongs to it.
    EXPECT_EQ(platform::parseMailAddress(" jo+x@example.org ").address, "jo+x@example.org");
    // In order: nothing, no @, a domain without a dot, a space inside, a bracket left open, and a
    // line break that would start a new header.
    for (const char* bad : {"", "jo", "a@b", "a b@example.org", "A <a@example.org", "x\r\n@example.org"})
        EXPECT_THROW(platform::parseMailAddress(bad), platform::ServiceError) << bad;
}

TEST(MailMessage, RefusesControlCharactersAnywhereInAnAddress)
{
    // A NUL cut the SMTP envelope short: "jo@example.org\0@evil.example"
    // reached curl as "jo@example.org".
    const QString withNul = QStringLiteral("jo@example.org") + QChar(0) + QStringLiteral("x.evil.example");
    const QString nulInName = QStringLiteral("Jo") + QChar(0) + QStringLiteral(" <jo@example.org>");
    // Covers the address and the display name, with NUL, other control characters, DEL, a tab and
    // an escape character. A tab is refused even though it is white space.
    const QString cases[] = {withNul, nulInName, QStringLiteral("jo\u0001@example.org"), QStringLiteral("jo@exa\u007fmple.org"),
                             QStringLiteral("Jo\tDoe <jo@example.org>"), QStringLiteral("Jo\u001b[31m <jo@example.org>")};
    for (const QString& bad : cases) {
        try {
            platform::parseMailAddress(bad);
            // Percent encoding makes the control characters visible in the test output.
            ADD_FAILURE() << "accepted " << bad.toUtf8().toPercentEncoding().constData();
        } catch (const platform::ServiceError& e) {
            EXPECT_EQ(e.code(), "invalid-argument");
            // The reason is checked too, since some of these could fail as plain bad addresses
            // without the control character being noticed.
            EXPECT_TRUE(e.message().contains("control character")) << e.message().toStdString();
        }
    }
    // Past what SMTP carries (a 254-character address) it is no address.
    EXPECT_THROW(platform::parseMailAddress(QString(300, u'a') + "@example.org"), platform::ServiceError);
    // The longest local part SMTP allows: 64 letters and the 12 characters of "@example.org" make
    // 76.
    EXPECT_EQ(platform::parseMailAddress(QString(64, u'a') + "@example.org").address.size(), 76);
}

// The header lines of a message, each still folded.
QList<QByteArray> headerLines(const QByteArray& eml)
{
    // Cuts after the carriage return of the last header, so that each line keeps its own and no
    // empty line follows: "A: 1\r\nB: 2\r\n\r\n" gives "A: 1\r" and "B: 2\r".
    return eml.left(eml.indexOf("\r\n\r\n") + 1).split('\n');
}

// The value of a header with its folds undone (RFC 5322 3.2.2).
QByteArray unfolded(const QByteArray& eml, const QByteArray& name)
{
    // Keeps the full line end of the last header, so that this header too ends in a carriage
    // return for chopped(1) to remove.
    QByteArray headers = eml.left(eml.indexOf("\r\n\r\n") + 2);
    // Takes out the line break and leaves the space or tab after it, which belongs to the value.
    headers.replace("\r\n ", " ").replace("\r\n\t", "\t");
    for (const QByteArray& line : headers.split('\n'))
        if (line.startsWith(name + ": "))
            return line.mid(name.size() + 2).chopped(1);
    return {};
}

// The text of a run of RFC 2047 words.
QString decodedWords(const QByteArray& value)
{
    // The bytes are joined first and decoded together at the end, so the result does not depend on
    // where the words were split.
    QByteArray bytes;
    for (const QByteArray& word : value.split(' ')) {
        EXPECT_TRUE(word.startsWith("=?UTF-8?B?") && word.endsWith("?=")) << word.constData();
        // The opening "=?UTF-8?B?" has 10 characters and the closing "?=" has 2, hence the 12.
        bytes += QByteArray::fromBase64(word.mid(10, word.size() - 12));
    }
    return QString::fromUtf8(bytes);
}

TEST(MailMessage, FoldsLongHeadersSoNoLineIsOver998Characters)
{
    QString words;
    for (int i = 0; i < 1000; ++i)
        words += QStringLiteral("word%1 ").arg(i);
    words = words.trimmed();
    platform::MailContent many;
    many.from = platform::parseMailAddress("Orvello <noreply@orvello.example>");
    // Three hundred recipients make the To header far longer than one line, so folding is tested
    // there in each row.
    for (int i = 0; i < 300; ++i)
        many.to << platform::parseMailAddress(QStringLiteral("Person %1 <p%1@example.org>").arg(i));
    many.html = "<p>x</p>";
    // A subject of short ASCII words can be folded at its spaces and stays readable. One unbroken
    // word has no such place and has to become encoded words, as do letters outside ASCII.
    const struct {
        const char* name;
        QString subject;
        QString fromName;
        bool encoded; // the subject becomes encoded words
    } cases[] = {
        {"ten thousand characters of words", words, "Orvello", false},
        {"one word of ten thousand characters", QString(10000, u'x'), "Orvello", true},
        {"non-ASCII", QString(3000, QChar(0xE9)) + " " + QString(2000, QChar(0x1F600)), "Orvello", true},
        {"a long display name", "Hi", QString(2000, u'N'), false},
        {"a long display name with spaces", "Hi", words, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, so that the subject and sender of one row do not reach the next.
        platform::MailContent content = many;
        content.subject = c.subject;
        content.from.name = c.fromName;
        const QByteArray eml = platform::buildMailMessage(content, "id@orvello.local", QDateTime::currentDateTimeUtc());
        for (const QByteArray& line : eml.split('\n'))
            ASSERT_LE(line.size(), 999) << line.left(60).constData(); // 998 and the CR
        for (const QByteArray& line : headerLines(eml)) {
            EXPECT_TRUE(line.endsWith('\r'));
            EXPECT_FALSE(line.trimmed().isEmpty()) << "a fold never leaves a line of only spaces";
        }
        const QByteArray subject = unfolded(eml, "Subject");
        if (c.encoded)
            EXPECT_EQ(decodedWords(subject), c.subject);
        else
            EXPECT_EQ(subject, c.subject.toUtf8());
        const QByteArray to = unfolded(eml, "To");
        // The ends of the list are compared after unfolding, to show that folding neither lost nor
        // split a recipient there.
        EXPECT_TRUE(to.startsWith("\"Person 0\" <p0@example.org>, \"Person 1\" <p1@example.org>"));
        EXPECT_TRUE(to.endsWith("\"Person 299\" <p299@example.org>"));
        const QByteArray from = unfolded(eml, "From");
        EXPECT_TRUE(from.endsWith(" <noreply@orvello.example>"));
        if (from.startsWith("=?"))
            EXPECT_EQ(decodedWords(from.chopped(26)), c.fromName);
        else
            EXPECT_EQ(from, "\"" + c.fromName.toUtf8() + "\" <noreply@orvello.example>");
    }
}

} // namespace
