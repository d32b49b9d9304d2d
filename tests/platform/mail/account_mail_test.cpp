/*
 * Follows an account e-mail from the auth service through the "mail" collection to a message file.
 * The auth service gets a sender that writes documents to a store, and a worker on the same store
 * turns them into .eml files, since no SMTP server is set. A test asks for a mail, waits for the
 * worker's signal, reads the file and uses the code or link found in it. The last test runs
 * without a worker, to look at the document just as the sender wrote it.
 */
#include "platform/docstore/local/sqlite_engine.h"
#include "platform/mail/local/local_mail_worker.h"
#include "tests/platform/auth/auth_fixture.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using platform::AccountActionLink;
using platform::AccountMail;
using testing_support::await;
using testing_support::errorCodeOf;

const QString kEmail = QStringLiteral("ada@example.com");
const QString kPassword = QStringLiteral("Correct-horse-1");

// The decoded text of every base64 part of a message.
QString bodyText(const QByteArray& eml)
{
    QString out;
    // Matches when the encoding is the last header of a part, directly before the blank line that
    // opens the content.
    const QByteArray marker = "Content-Transfer-Encoding: base64\r\n\r\n";
    for (qsizetype at = eml.indexOf(marker); at >= 0; at = eml.indexOf(marker, at + 1)) {
        const qsizetype start = at + marker.size();
        // The content runs to the next boundary line, or to the end of the message if there is
        // none. Base64 has no hyphen, so the search cannot stop inside the data.
        qsizetype end = eml.indexOf("\r\n--", start);
        if (end < 0)
            end = eml.size();
        out += QString::fromUtf8(QByteArray::fromBase64(eml.mid(start, end - start).replace("\r\n", "")));
    }
    return out;
}

// The account service and the mail worker on one store, as the host wires them.
struct AccountMailFixture {
    // Declared first because its folder holds the database and the outbox; members are destroyed
    // in reverse order, so the folder outlasts the store and the worker.
    AuthFixture auth;
    std::shared_ptr<docstore::DocumentStore> store = std::make_shared<docstore::DocumentStore>(
        std::make_shared<docstore::SqliteEngine>(auth.dir.filePath("orvello.db")));
    // Default settings name no server, which makes the worker write messages to files.
    platform::LocalMailWorker worker{store, platform::SmtpSettings{}, auth.dir.path()};
    // Connected before the constructor body starts the worker, so no delivery goes uncounted.
    QSignalSpy finished{&worker, &platform::MailWorker::deliveryFinished};

    AccountMailFixture()
    {
        auth.auth->setMailSender(platform::LocalMailWorker::accountMailSender(store));
        worker.start();
    }

    // The outbox file of the next delivery, read whole.
    QByteArray nextMessage()
    {
        // Counts from the moment of the call, so call it straight after asking for the mail: a
        // delivery that finished earlier is not returned. A timeout or an unreadable file gives an
        // empty array, which the tests assert against.
        const int before = int(finished.count());
        if (!testing_support::waitUntil([&] { return finished.count() > before; }))
            return {};
        // The signal's first argument is the id of the mail document.
        const QString id = finished.last().at(0).toString();
        const auto doc = await(store->collection("mail").doc(id).get());
        EXPECT_EQ(doc.get("delivery.state").toString(), "SUCCESS") << doc.get("delivery.error").toString().toStdString();
        QFile file(doc.get("delivery.info.path").toString());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

// The orvello:// link a message carries, applied as the app would.
std::optional<AccountActionLink> linkIn(const QString& text)
{
    // The match runs to the next white space and the first one is taken, so it suits a link
    // standing alone in plain text; inside an HTML attribute it would drag the closing quote
    // along.
    static const QRegularExpression link(QStringLiteral(R"(orvello://\S+)"));
    const auto m = link.match(text);
    return m.hasMatch() ? AccountActionLink::parse(QUrl(m.captured(0))) : std::nullopt;
}

TEST(AccountMail, VerificationGoesThroughTheMailCollectionWithCodeAndLink)
{
    AccountMailFixture f;
    // Creating the account also signs it in, which the next call relies on, as it names no
    // address.
    await(f.auth.auth->createUserWithEmailAndPassword(kEmail, kPassword));
    await(f.auth.auth->sendEmailVerification());
    const QByteArray eml = f.nextMessage();
    ASSERT_FALSE(eml.isEmpty());
    EXPECT_TRUE(eml.contains("\r\nTo: ada@example.com\r\n"));
    EXPECT_TRUE(eml.contains("\r\nSubject: Verify your email for Orvello\r\n"));
    // Asked of the service itself, so the mail is compared with a value that did not come from the
    // mail.
    const QString code = f.auth.auth->lastActionCodeForTesting(kEmail, AccountMail::Kind::VerifyEmail);
    const QString body = bodyText(eml);
    EXPECT_TRUE(body.contains("Or enter this code in the app: " + code));
    EXPECT_TRUE(body.contains("<a href=\"orvello://auth/action?")) << "the HTML part has the link to click";

    const auto link = linkIn(body);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->kind, AccountMail::Kind::VerifyEmail);
    EXPECT_EQ(link->code, code);
    // Uses the code parsed from the link, which shows that the mail alone is enough to verify the
    // address.
    await(f.auth.auth->applyActionCode(link->code));
    EXPECT_TRUE(f.auth.auth->currentUser()->emailVerified);
}

TEST(AccountMail, APasswordResetByTheMailedCodeLetsTheNewPasswordSignIn)
{
    AccountMailFixture f;
    await(f.auth.auth->createUserWithEmailAndPassword(kEmail, kPassword));
    // Signed out first, because a reset has to work for someone who cannot sign in.
    await(f.auth.auth->signOut());
    await(f.auth.auth->sendPasswordResetEmail(" Ada@Example.com "));
    const QByteArray eml = f.nextMessage();
    ASSERT_FALSE(eml.isEmpty());
    const auto link = linkIn(bodyText(eml));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->kind, AccountMail::Kind::ResetPassword);
    EXPECT_TRUE(bodyText(eml).contains("Or enter this code in the app: " + link->code));

    // Checking the code does not use it up: the same code confirms the reset on the next line.
    EXPECT_EQ(await(f.auth.auth->verifyPasswordResetCode(link->code)), kEmail);
    await(f.auth.auth->confirmPasswordReset(link->code, "A-new-password-2"));
    EXPECT_EQ(errorCodeOf(f.auth.auth->signInWithEmailAndPassword(kEmail, kPassword)), "invalid-credential");
    EXPECT_EQ(await(f.auth.auth->signInWithEmailAndPassword(kEmail, "A-new-password-2")).email, kEmail);

    // An unknown address gets no mail at all.
    await(f.auth.auth->sendPasswordResetEmail("nobody@example.com"));
    QTest::qWait(100);
    // The one document is the reset mail from above, so neither creating the account nor the
    // unknown address added another.
    EXPECT_EQ(await(f.store->collection("mail").get()).size(), 1);
}

// Every text anywhere in a stored value.
void collectTexts(const docstore::Value& value, QStringList& out)
{
    // Walks maps and arrays to the bottom. Map keys, numbers and timestamps are passed over, as
    // the search is for a code inside a text.
    if (value.isString())
        out << value.toString();
    else if (value.isMap())
        for (const auto& [key, v] : value.toMap())
            collectTexts(v, out);
    else if (value.isArray())
        for (const auto& v : value.toArray())
            collectTexts(v, out);
}

TEST(AccountMail, TheStoredMailKeepsNoCodeOnceItIsSent)
{
    AccountMailFixture f;
    await(f.auth.auth->createUserWithEmailAndPassword(kEmail, kPassword));
    // The sends are functions and not tasks, so each mail is asked for when its row is reached and
    // not when the table is built.
    const struct {
        const char* name;
        AccountMail::Kind kind;
        std::function<QCoro::Task<>()> send;
    } cases[] = {
        {"verification", AccountMail::Kind::VerifyEmail, [&] { return f.auth.auth->sendEmailVerification(); }},
        {"password reset", AccountMail::Kind::ResetPassword, [&] { return f.auth.auth->sendPasswordResetEmail(kEmail); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        await(c.send());
        const QByteArray eml = f.nextMessage();
        const QString code = f.auth.auth->lastActionCodeForTesting(kEmail, c.kind);
        ASSERT_FALSE(code.isEmpty());
        EXPECT_TRUE(bodyText(eml).contains(code)) << "the message itself carries it";
        // The last signal belongs to the delivery nextMessage() just waited for, so this is the
        // document of the message above.
        const auto doc = await(f.store->collection("mail").doc(f.finished.last().at(0).toString()).get());
        QStringList texts;
        // Searches the whole document and not just the body, since a code left in some other field
        // would be kept just the same.
        collectTexts(docstore::Value(doc.data()), texts);
        for (const QString& text : texts)
            EXPECT_FALSE(text.contains(code)) << text.toStdString();
        // The record still says what was sent to whom, and how it went.
        EXPECT_EQ(doc.get("to").toArray().at(0).toString(), kEmail);
        EXPECT_FALSE(doc.get("message.subject").toString().isEmpty());
        EXPECT_EQ(doc.get("delivery.state").toString(), "SUCCESS");
        EXPECT_TRUE(doc.get("delivery.endTime").isTimestamp());
    }
}

TEST(AccountMail, TheSenderHoldsItsStoreAndWritesOneDocumentPerMail)
{
    // There is no worker in this test, so the document is not changed after the sender writes it.
    AuthFixture f;
    auto store = std::make_shared<docstore::DocumentStore>(
        std::make_shared<docstore::SqliteEngine>(f.dir.filePath("orvello.db")));
    f.auth->setMailSender(platform::LocalMailWorker::accountMailSender(store));
    await(f.auth->createUserWithEmailAndPassword(kEmail, kPassword));
    store.reset();
    // The store is still held by the sender, so the write goes through.
    await(f.auth->sendEmailVerification());
    // A second store on the same file shows that the mail reached the database and not just the
    // memory of the first store.
    auto check = std::make_shared<docstore::DocumentStore>(
        std::make_shared<docstore::SqliteEngine>(f.dir.filePath("orvello.db")));
    const auto mails = await(check->collection("mail").get());
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(mails.docs()[0].get("message.subject").toString(), "Verify your email for Orvello");
    // One address in "to", matching the one document: nothing is gathered into a shared mail.
    EXPECT_EQ(mails.docs()[0].get("to").toArray().size(), 1u);
}

} // namespace
