/*
 * Sends each kind of mail through the email service and inspects the document it leaves in the
 * `mail` collection. The fixture overrides the web, support and sender addresses with local ones,
 * so the expected subjects and HTML can be written out exactly. A local mail worker on the same
 * store then delivers the queued document, which shows that what the service writes is something
 * the worker accepts. The remaining tests cover line breaks in names, the built-in settings, a
 * missing store and the escaping function.
 */
#include "app/shared/services/email_service.h"
#include "platform/core/local/local_app_core.h"
#include "platform/mail/local/local_mail_worker.h"
#include "tests/support/app_fixture.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

using namespace orvello;
using namespace Qt::StringLiterals;
using testing_support::await;
using testing_support::errorCodeOf;

namespace {

const QString kWeb = u"http://127.0.0.1:8080/app"_s;
const QString kSupport = u"help@127.0.0.1.test"_s;
const QString kSender = u"mailer@127.0.0.1.test"_s;
// Markup, an ampersand and both quote characters.
const QString kName = u"<b>Tom & \"Jerry\"</b>'s"_s;
// The escaped form of kName, written out by hand instead of computed, so that a mistake in
// escapeHtml cannot hide in the expected value.
const QString kEscaped = u"&lt;b&gt;Tom &amp; &quot;Jerry&quot;&lt;/b&gt;&#39;s"_s;
const QString kRecipient = u"a+b@example.com"_s;
// The plus must appear as %2B, since a bare plus in a query is commonly decoded as a space and
// would change the recipient's address.
const QString kLink = kWeb + u"?email=a%2Bb%40example.com"_s;

class EmailServiceTest : public AppFixture {
protected:
    // The base class is set up first because dir_ and registry_, both used below, are inherited
    // from it. The settings are overridden on core_ before it is registered.
    void SetUp() override
    {
        AppFixture::SetUp();
        core_ = std::make_shared<platform::LocalAppCore>(dir_.path(), dir_.path(), u"1.0.0"_s);
        core_->overrideSetting(QString::fromLatin1(EmailSettings::kWebAddressKey), kWeb);
        core_->overrideSetting(QString::fromLatin1(EmailSettings::kSupportAddressKey), kSupport);
        core_->overrideSetting(QString::fromLatin1(EmailSettings::kSenderAddressKey), kSender);
        registry_.add<platform::AppCore>(QString::fromLatin1(platform::plugins::kCore), core_);
    }

    // The one document in `mail`.
    docstore::DocumentSnapshot onlyMail()
    {
        // The size check does not stop the test, so an empty collection returns an empty snapshot
        // here instead of calling front() on an empty list.
        const auto docs = await(store().collection(u"mail"_s).get()).docs();
        EXPECT_EQ(docs.size(), 1u);
        return docs.empty() ? docstore::DocumentSnapshot() : docs.front();
    }

    std::shared_ptr<platform::LocalAppCore> core_;
    EmailService email;
};

// One row per mail kind: how to send it, the exact subject, whether a `from` field is expected,
// and fragments the HTML must contain. The kind only labels failures.
struct Template {
    const char* kind;
    std::function<QCoro::Task<>(const EmailService&)> send;
    QString subject;
    bool hasFrom;
    QStringList htmlParts;
};

// kName fills each name slot, group and household names included, so a template that forgets to
// escape one of them shows up. Subjects expect the raw name, HTML parts the escaped one.
std::vector<Template> templates()
{
    const QString strongName = u"<strong>"_s + kEscaped + u"</strong>"_s;
    return {
        {"group invitation",
            [](const EmailService& e) { return e.sendInvitation(kName, kName, kRecipient); },
            u"You've been invited to join "_s + kName + u" on Orvello"_s, true,
            {u"You've been invited!"_s, u"Your personal productivity &amp; finance companion"_s,
                strongName + u" has added you to the group "_s + strongName + u'.',
                u"<strong>What is Orvello?</strong>"_s,
                u"start collaborating with "_s + kEscaped + u':', u"href=\""_s + kLink + u'"', u">Join on the Web</a>"_s,
                u"Orvello &middot; "_s, u">127.0.0.1</a>"_s, u"#001A4D"_s}},
        {"contact request",
            [](const EmailService& e) { return e.sendContactRequestEmail(kName, kRecipient); },
            kName + u" wants to add you as a contact"_s, false,
            {u"Contact Request"_s, strongName + u" wants to add you as a contact in Orvello."_s,
                u"Open the app and go to <strong>Contacts</strong> to accept or decline the request."_s,
                u"<a href=\""_s + kLink + u"\">Open Orvello</a>"_s}},
        {"household invitation",
            [](const EmailService& e) { return e.sendHouseholdInvitation(kName, kName, kRecipient); },
            kName + u" has invited you to join their household on Orvello"_s, false,
            {u"Household Invitation"_s,
                strongName + u" has invited you to join their household \""_s + strongName + u"\" on Orvello."_s,
                u"Open the app or create a free account to view and manage your shared household:"_s,
                u"<a href=\""_s + kLink + u"\">Open Orvello</a>"_s}},
        {"relationship request",
            [](const EmailService& e) { return e.sendRelationshipRequestEmail(kName, kName, kRecipient); },
            kName + u" has set their relationship with you on Orvello"_s, false,
            {u"Relationship Request"_s,
                strongName + u" has set their relationship with you as "_s + strongName + u" on Orvello."_s,
                u"Open the app to accept or decline."_s, u"<a href=\""_s + kLink + u"\">Open Orvello</a>"_s}},
        {"added to a group",
            [](const EmailService& e) { return e.sendGroupAddedNotification(kName, kRecipient); },
            u"You've been added to "_s + kName + u" on Orvello"_s, false,
            {u"You've been added to a new group!"_s, u"You've been added to "_s + strongName + u" on Orvello."_s,
                u"The group is available the next time you log in."_s,
                u"<a href=\""_s + kLink + u"\">Open Orvello</a>"_s}},
        {"password changed",
            [](const EmailService& e) { return e.sendPasswordChangedNotification(kRecipient); },
            u"Your Orvello password has been changed"_s, true,
            {u"Password Changed"_s, u"Your password for Orvello was successfully changed."_s,
                u"If you made this change, no further action is needed."_s,
                u"please contact us immediately at <a href=\"mailto:"_s + kSupport + u"\">"_s + kSupport + u"</a>."_s,
                u"<a href=\""_s + kWeb + u"\" style=\""_s, u">Sign in to the app</a>"_s}},
    };
}

} // namespace

TEST_F(EmailServiceTest, eachTemplateQueuesOneDocumentWithEscapedNamesAndReachesTheOutbox)
{
    platform::LocalMailWorker worker(store_, platform::SmtpSettings::fromCore(*core_), dir_.path());
    for (const Template& t : templates()) {
        SCOPED_TRACE(t.kind);
        // The mail of the previous template is removed, because onlyMail expects exactly one
        // document.
        const docstore::QuerySnapshot earlier = await(store().collection(u"mail"_s).get());
        for (const docstore::DocumentSnapshot& old : earlier.docs())
            await(old.reference().remove());

        await(t.send(email));
        const docstore::DocumentSnapshot doc = onlyMail();
        const docstore::Map data = doc.data();
        ASSERT_EQ(data.at(u"to"_s).toArray().size(), 1u);
        EXPECT_EQ(data.at(u"to"_s).toArray().front().toString(), kRecipient);
        EXPECT_EQ(doc.get("message.subject").toString(), t.subject) << "subjects carry names as plain text";
        // The field must be missing altogether, not present with an empty value.
        EXPECT_EQ(data.count(u"replyTo"_s), 0u);
        if (t.hasFrom)
            EXPECT_EQ(doc.get("from").toString(), u"Orvello <"_s + kSender + u'>');
        else
            EXPECT_EQ(data.count(u"from"_s), 0u);

        const QString html = doc.get("message.html").toString();
        for (const QString& part : t.htmlParts)
            EXPECT_TRUE(html.contains(part)) << part.toStdString() << "\nin\n" << html.toStdString();
        // The layout's own emphasis is <strong>, so a <b> could come only from an unescaped name;
        // the next check does the same for a bare ampersand.
        EXPECT_FALSE(html.contains(u"<b>"_s)) << "a name never becomes markup";
        EXPECT_FALSE(html.contains(u"Tom & "_s));

        ASSERT_TRUE(await(worker.deliver(doc.reference())));
        const docstore::DocumentSnapshot delivered = await(doc.reference().get());
        EXPECT_EQ(delivered.get("delivery.state").toString(), u"SUCCESS"_s)
            << delivered.get("delivery.error").toString().toStdString();
        const QString path = delivered.get("delivery.info.path").toString();
        EXPECT_TRUE(path.startsWith(worker.outboxDirectory()));
        // QFile reports size 0 for a file that does not exist, so this covers both a missing and
        // an empty outbox file.
        EXPECT_GT(QFile(path).size(), 0);
    }
}

TEST_F(EmailServiceTest, theGenericKindStoresTheCallersMessageUnchanged)
{
    // Here the caller supplies finished HTML, so its tags must survive, unlike the names in the
    // templates.
    const QString html = u"<p>Claim <b>#12</b></p>"_s;
    await(email.sendHtml(kRecipient, u"Expense claim: <March>"_s, html, u"boss@example.com"_s));
    docstore::DocumentSnapshot doc = onlyMail();
    EXPECT_EQ(doc.get("message.html").toString(), html);
    EXPECT_EQ(doc.get("message.subject").toString(), u"Expense claim: <March>"_s);
    EXPECT_EQ(doc.get("replyTo").toString(), u"boss@example.com"_s);
    EXPECT_EQ(doc.get("from").toString(), u"Orvello <"_s + kSender + u'>');

    // Clears the first mail so that onlyMail finds just the one sent without a reply address.
    await(doc.reference().remove());
    await(email.sendHtml(kRecipient, u"No reply-to"_s, html));
    doc = onlyMail();
    EXPECT_FALSE(doc.contains("replyTo"));
}

TEST_F(EmailServiceTest, aLineBreakInANameDoesNotReachTheSubject)
{
    await(email.sendContactRequestEmail(u"Eve\r\nBcc: all@example.com"_s, kRecipient));
    const docstore::DocumentSnapshot doc = onlyMail();
    // Carriage return and line feed each become one space, hence the two spaces after "Eve". The
    // text after them stays part of the subject and cannot begin a header line of its own.
    EXPECT_EQ(doc.get("message.subject").toString(), u"Eve  Bcc: all@example.com wants to add you as a contact"_s);
    platform::LocalMailWorker worker(store_, platform::SmtpSettings::fromCore(*core_), dir_.path());
    ASSERT_TRUE(await(worker.deliver(doc.reference())));
    EXPECT_EQ(await(doc.reference().get()).get("delivery.state").toString(), u"SUCCESS"_s);
}

TEST_F(EmailServiceTest, settingsFallBackToTheBuiltInAddressesAndAFailedAddReachesTheCaller)
{
    orvello::PlatformServices::install(nullptr);
    const EmailSettings defaults = EmailSettings::current();
    EXPECT_TRUE(defaults.webAddress.startsWith(u"https://"_s));
    EXPECT_FALSE(defaults.senderAddress.isEmpty());
    EXPECT_FALSE(defaults.supportAddress.isEmpty());
    EXPECT_EQ(errorCodeOf(email.sendPasswordChangedNotification(kRecipient)), u"unavailable"_s)
        << "no store: the failure is the caller's to show";
}

TEST(EmailEscaping, escapesTheFiveHtmlCharactersAndNothingElse)
{
    EXPECT_EQ(EmailService::escapeHtml(kName), kEscaped);
    EXPECT_EQ(EmailService::escapeHtml(u"Zoë – ok"_s), u"Zoë – ok"_s);
    // Text that is already escaped is escaped again, from "&amp;" to "&amp;amp;". Callers must
    // therefore escape a value exactly once.
    EXPECT_EQ(EmailService::escapeHtml(u"&amp;"_s), u"&amp;amp;"_s);
}
