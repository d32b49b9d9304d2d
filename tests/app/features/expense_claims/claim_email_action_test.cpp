// The claim e-mail: the address asked for, checked and remembered before
// the message goes, the sender and subject, and the `mail` document queued
// through the app's e-mail service on a temporary store.
#include "app/features/expense_claims/repositories/expense_repository.h"
#include "app/features/expense_claims/screens/claim_email_action.h"
#include "app/shared/services/email_service.h"
#include "app/shared/utils/clock.h"
#include "platform/core/local/local_app_core.h"
#include "platform/core/plugin_names.h"

#include "tests/support/app_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <stdexcept>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace claim_email_action_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using testing_support::await;
using testing_support::s;

namespace {

// The address the fixture sets as the app's web address. It carries a scheme, port and path, so
// the tests can tell the full address from the bare host, 127.0.0.1.
const QString kClaimEmailWeb = u"http://127.0.0.1:8080/app"_s;

// The title holds the characters that HTML gives a meaning to, so a message body that pasted it in
// raw would show up, while the subject has to keep them unchanged.
ExpenseReport emailReport()
{
    ExpenseReport report;
    report.id = u"r1"_s;
    report.title = u"Trip <Leeds> & \"York\""_s;
    report.year = 2025;
    report.month = 3;
    report.status = ExpenseReportStatus::submitted;
    return report;
}

std::vector<claims::ExpenseItem> emailItems()
{
    claims::ExpenseItem item;
    item.id = u"i1"_s;
    item.categoryId = u"train"_s;
    item.description = u"Return ticket"_s;
    item.date = QDateTime(QDate(2025, 3, 4), QTime(9, 0));
    item.amount = 84.2;
    return {item};
}

// The person's answer and what the action said.
struct EmailPerson {
    // What the faked dialog answers. No value stands for a cancelled dialog, which is different
    // from an empty string typed and confirmed.
    std::optional<QString> typed;
    // One entry for each time the address was asked for, as "remembered | hint", so an empty list
    // proves that the dialog was never opened.
    QStringList asked;
    QStringList banners;

    // The returned callbacks write into this object through the captured pointer, so it has to
    // outlive the action they are passed to.
    ClaimEmailPrompts prompts()
    {
        ClaimEmailPrompts p;
        p.hint = u"accounts@example.com"_s;
        p.askAddress = [this](QString remembered, QString hint) -> QCoro::Task<std::optional<QString>> {
            asked << remembered + u" | "_s + hint;
            // A copy: co_return moves from what it names.
            std::optional<QString> answer = typed;
            co_return answer;
        };
        p.showBanner = [this](QString text) { banners << text; };
        return p;
    }
};

class ClaimEmailActionTest : public AppFixture {
protected:
    // The web address and the field's hint are overridden on the core before it is registered. The
    // hint differs from the one EmailPerson supplies, so a test can tell which of the two was
    // used.
    void SetUp() override
    {
        AppFixture::SetUp();
        core_ = std::make_shared<platform::LocalAppCore>(dir_.path(), dir_.path(), u"1.0.0"_s);
        core_->overrideSetting(QString::fromLatin1(EmailSettings::kWebAddressKey), kClaimEmailWeb);
        core_->overrideSetting(QString::fromLatin1(kClaimEmailHintSetting), u"claims@127.0.0.1.test"_s);
        registry_.add<platform::AppCore>(QString::fromLatin1(platform::plugins::kCore), core_);
        signUp(s("ann@example.com"));
    }

    // Waits for the whole action, so checks after the call see its final state. With the default
    // backend a message really lands in the fixture's store; a test that needs a failure passes
    // its own backend.
    void send(std::vector<claims::ExpenseItem> items = emailItems(), ClaimEmailBackend backend = defaultClaimEmailBackend())
    {
        await(sendClaimEmail(QPointer<QObject>(&screen_), emailReport(), std::move(items),
            ExpenseCategory::builtIn(), std::move(backend), person_.prompts()));
    }
    // Reads the queue collection straight from the store, so the checks do not depend on what the
    // action reported.
    std::vector<docstore::DocumentSnapshot> mail() { return await(store().collection(u"mail"_s).get()).docs(); }

    std::shared_ptr<platform::LocalAppCore> core_;
    // A bare object is enough as the screen, because the action takes only a guarded QObject
    // pointer. It lives as long as the fixture, so in send() the screen never closes.
    QObject screen_;
    EmailPerson person_;
    ExpenseRepository repo_;
};

} // namespace

// The fallback runs from display name to address to a fixed text. A user with neither and no user
// at all both end at the fixed text.
TEST(ClaimEmailRules, TheSenderIsTheNameElseTheAddressElseTeamMember)
{
    platform::AuthUser named;
    named.email = u"ann@example.com"_s;
    named.displayName = u"Ann Lee"_s;
    platform::AuthUser unnamed;
    unnamed.email = u"ann@example.com"_s;
    EXPECT_EQ(claimEmailSenderName(named), u"Ann Lee"_s);
    EXPECT_EQ(claimEmailSenderName(unnamed), u"ann@example.com"_s);
    EXPECT_EQ(claimEmailSenderName(platform::AuthUser {}), u"Team Member"_s);
    EXPECT_EQ(claimEmailSenderName(std::nullopt), u"Team Member"_s);
    // Month 3 of 2025 is written out as "March 2025". The title is not escaped here, since a
    // subject is plain text.
    EXPECT_EQ(claimEmailSubject(emailReport()), u"Expense Claim: Trip <Leeds> & \"York\" — March 2025"_s);
}

// Each control character or line separator becomes one space and runs are not collapsed.
// "Trip\r\nLeeds\r" therefore gets two spaces in the middle, and one at the end before the
// separator's own.
TEST(ClaimEmailRules, ATitleOnSeveralLinesGivesASubjectOnOne)
{
    struct Case {
        QString title;
        QString subject;
    };
    // The string literals carry their length, so the embedded null character does not cut the
    // title short and is replaced like the others.
    const std::vector<Case> cases {
        {u"Trip\nLeeds"_s, u"Expense Claim: Trip Leeds — March 2025"_s},
        {u"Trip\r\nLeeds\r"_s, u"Expense Claim: Trip  Leeds  — March 2025"_s},
        {u"Tab\there"_s, u"Expense Claim: Tab here — March 2025"_s},
        {u"Nul\u0000, delete\u007f, next line\u0085"_s, u"Expense Claim: Nul , delete , next line  — March 2025"_s},
        {u"Line\u2028paragraph\u2029end"_s, u"Expense Claim: Line paragraph end — March 2025"_s},
        // Other text is left as it is.
        {u"Café — 5 €"_s, u"Expense Claim: Café — 5 € — March 2025"_s},
    };
    for (const Case& c : cases) {
        ExpenseReport report = emailReport();
        report.title = c.title;
        const QString subject = claimEmailSubject(report);
        EXPECT_EQ(subject, c.subject) << c.title.toStdString();
    }
}

TEST_F(ClaimEmailActionTest, TheTrimmedAddressIsRememberedAndTheMessageQueued)
{
    await(auth_->updateDisplayName(u"Ann Lee"_s));
    // An address saved beforehand has to come back as the remembered one in the dialog, and then
    // be replaced by the new answer.
    await(repo_.saveSubmissionEmail(u"old@firm.test"_s));
    person_.typed = u"  finance@firm.test "_s;
    send();

    EXPECT_EQ(person_.asked, QStringList {u"old@firm.test | accounts@example.com"_s});
    EXPECT_EQ(await(repo_.getSubmissionEmail()), u"finance@firm.test"_s);
    EXPECT_EQ(person_.banners, QStringList {u"Report emailed to finance@firm.test"_s});

    const std::vector<docstore::DocumentSnapshot> queued = mail();
    ASSERT_EQ(queued.size(), 1u);
    const docstore::Map doc = queued[0].data();
    EXPECT_EQ(strings(doc.at(u"to"_s)), QStringList {u"finance@firm.test"_s});
    // Replies go to the signed-in claimant's own address.
    EXPECT_EQ(doc.at(u"replyTo"_s).toString(), u"ann@example.com"_s);
    const docstore::Map message = doc.at(u"message"_s).toMap();
    EXPECT_EQ(message.at(u"subject"_s).toString(), u"Expense Claim: Trip <Leeds> & \"York\" — March 2025"_s);
    const QString html = message.at(u"html"_s).toString();
    EXPECT_TRUE(html.contains(u"Submitted by Ann Lee"_s)) << html.toStdString();
    // In the HTML body the same title has to appear escaped, and the check below makes sure the
    // raw form is not there as well.
    EXPECT_TRUE(html.contains(u"Trip &lt;Leeds&gt; &amp; &quot;York&quot;"_s));
    EXPECT_FALSE(html.contains(u"<Leeds>"_s));
    EXPECT_TRUE(html.contains(u"Return ticket"_s));
    EXPECT_TRUE(html.contains(kClaimEmailWeb));
    // The angle brackets tie the match to an element's text. The full address has a port after the
    // host, so it could not satisfy this check.
    EXPECT_TRUE(html.contains(u">127.0.0.1<"_s));
}

// Covers an empty answer, one that is empty once trimmed, and one with text but no at sign. The
// store is shared by all three rounds, so the two checks after the loop speak for each of them.
TEST_F(ClaimEmailActionTest, AnAddressWithoutAnAtSignIsRefusedAndNothingIsRememberedOrSent)
{
    for (const char* typed : {"", "   ", "finance.firm.test"}) {
        // Banners pile up across rounds, and the comparison below expects exactly one.
        person_.banners.clear();
        person_.typed = s(typed);
        send();
        EXPECT_EQ(person_.banners, QStringList {u"Please enter a valid email address"_s}) << typed;
    }
    EXPECT_FALSE(await(repo_.getSubmissionEmail()));
    EXPECT_TRUE(mail().empty());
}

TEST_F(ClaimEmailActionTest, NoItemsOrACancelledDialogEndTheActionEarly)
{
    // An empty claim is turned away before the dialog, so the person is not asked for an address
    // that could not be used.
    send({});
    EXPECT_EQ(person_.banners, QStringList {u"No expenses to send"_s});
    EXPECT_TRUE(person_.asked.isEmpty());

    person_.banners.clear();
    person_.typed.reset();
    send();
    // Nothing has been saved in this test, so the remembered part is empty. Cancelling is silent:
    // no banner and no message.
    EXPECT_EQ(person_.asked, QStringList {u" | accounts@example.com"_s});
    EXPECT_TRUE(person_.banners.isEmpty());
    EXPECT_TRUE(mail().empty());
}

TEST_F(ClaimEmailActionTest, AFailedSendSaysWhyAndAFailedRememberSendsNothing)
{
    person_.typed = u"finance@firm.test"_s;
    ClaimEmailBackend refusing = defaultClaimEmailBackend();
    // The co_return after the throw is never reached, but it makes the lambda a coroutine. The
    // exception is then kept in the task and surfaces when the action awaits it, as a real failed
    // send would.
    refusing.sendHtml = [](QString, QString, QString, std::optional<QString>) -> QCoro::Task<> {
        throw std::runtime_error("the outbox is full");
        co_return;
    };
    send(emailItems(), refusing);
    EXPECT_EQ(person_.banners, QStringList {u"Failed to send: the outbox is full"_s});
    // The address was remembered before the send was tried.
    EXPECT_EQ(await(repo_.getSubmissionEmail()), u"finance@firm.test"_s);

    person_.banners.clear();
    ClaimEmailBackend forgetful = defaultClaimEmailBackend();
    forgetful.saveSubmissionEmail = [](QString) -> QCoro::Task<> {
        throw std::runtime_error("offline");
        co_return;
    };
    send(emailItems(), forgetful);
    // A failed save of the address ends the action without a banner, unlike a failed send, whose
    // reason is shown.
    EXPECT_TRUE(person_.banners.isEmpty());
    // Neither backend may leave a message: the first failed in its send, the second before
    // reaching it.
    EXPECT_TRUE(mail().empty());
}

TEST_F(ClaimEmailActionTest, AScreenClosedWhileTheDialogIsOpenSendsNothing)
{
    // Allocated on the heap because the faked dialog deletes it while the action is waiting for
    // the address.
    auto* screen = new QObject;
    ClaimEmailPrompts prompts = person_.prompts();
    prompts.askAddress = [screen](QString, QString) -> QCoro::Task<std::optional<QString>> {
        delete screen;
        co_return u"finance@firm.test"_s;
    };
    // Called directly, since send() is tied to the fixture's own screen. The guarded pointer turns
    // null on the delete, and the action has to notice that before it saves or sends, even though
    // a valid address came back.
    await(sendClaimEmail(QPointer<QObject>(screen), emailReport(), emailItems(), ExpenseCategory::builtIn(),
        defaultClaimEmailBackend(), prompts));
    EXPECT_TRUE(person_.banners.isEmpty());
    EXPECT_FALSE(await(repo_.getSubmissionEmail()));
    EXPECT_TRUE(mail().empty());
}

TEST_F(ClaimEmailActionTest, TheFieldsHintComesFromTheSetting)
{
    EXPECT_EQ(defaultClaimEmailPrompts(nullptr).hint, u"claims@127.0.0.1.test"_s);
    const ClaimEmailBackend backend = defaultClaimEmailBackend();
    EXPECT_EQ(backend.webAddress, kClaimEmailWeb);
    EXPECT_EQ(backend.webDomain, u"127.0.0.1"_s);
}

} // namespace claim_email_action_test
