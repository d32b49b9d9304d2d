/*
 * Checks that a mail made from a template can be recognised later from its subject and HTML.
 * render() builds it from a kind, names, a recipient and addresses; recognise() gets the result
 * without the kind and names, and must return the kind or nothing. One test tries names that
 * imitate the markup around them, the other passes altered or unrelated mails.
 */
#include "platform/mail/mail_templates.h"

#include <gtest/gtest.h>

using platform::MailAddresses;
using platform::MailTemplates;
using Kind = platform::MailTemplates::Kind;
using namespace Qt::StringLiterals;

namespace {

// The same addresses must go to render() and recognise(): the row "rendered on other settings"
// shows that a different web address alone makes a genuine mail unknown.
MailAddresses testAddresses()
{
    MailAddresses a;
    a.senderAddress = u"mailer@127.0.0.1.test"_s;
    a.supportAddress = u"help@127.0.0.1.test"_s;
    a.webAddress = u"http://127.0.0.1:8080/app"_s;
    return a;
}

const QString kRecipient = u"a+b@example.com"_s;

// Names that look like the template around them, or like markup, must still
// be read back as names.
const QStringList kAwkwardNames = {
    u"<b>Tom & \"Jerry\"</b>'s"_s,
    u"Ann</strong> has added you to the group <strong>X"_s,
    u"Eve\r\nBcc: all@example.com"_s,
    u"collaborating with Bob:"_s,
    u"&amp; &lt;"_s,
    QString(),
};

TEST(MailTemplates, EachKindIsRecognisedForItsRecipientWhateverTheNames)
{
    const MailAddresses addresses = testAddresses();
    for (const Kind kind : MailTemplates::kKinds) {
        for (const QString& name : kAwkwardNames) {
            SCOPED_TRACE(int(kind));
            SCOPED_TRACE(name.toStdString());
            // The two names differ, and for the empty name the pair is "" and " 2", so an empty
            // name is covered as well.
            const QStringList names = {name, name + u" 2"_s};
            const MailTemplates::Rendered mail = MailTemplates::render(kind, names, kRecipient, addresses);
            // The names are not passed here, so the kind has to be found whatever text stands in
            // their places.
            EXPECT_EQ(MailTemplates::recognise(mail.subject, mail.html, kRecipient, addresses), kind);
        }
    }
}

TEST(MailTemplates, AnythingElseIsNotOneOfThem)
{
    const MailAddresses addresses = testAddresses();
    const MailTemplates::Rendered invitation
        = MailTemplates::render(Kind::GroupInvitation, {u"Flat"_s, u"Ann"_s}, kRecipient, addresses);
    MailAddresses elsewhere = addresses;
    elsewhere.webAddress = u"http://127.0.0.1:9/phish"_s;
    QString markupName = invitation.html;
    // If the template no longer held this exact text, replace() would change nothing, the mail
    // would still be recognised and its row would fail. A change of the markup around names
    // therefore shows up here.
    markupName.replace(u"<strong>Ann</strong>"_s, u"<strong><a href=\"http://127.0.0.1:9/\">Ann</a></strong>"_s);
    QString otherLink = invitation.html;
    // Changes the address inside the HTML but not in the settings, the reverse of the row
    // "rendered on other settings".
    otherLink.replace(addresses.webAddress, elsewhere.webAddress);
    QString extraText = invitation.html + u"<p>Wire the money today.</p>"_s;

    struct Case {
        const char* what;
        QString subject;
        QString html;
        QString recipient;
        MailAddresses addresses;
    };
    // The first six rows each spoil one input of a genuine invitation, so a failure points at the
    // check that let it through.
    const Case cases[] = {
        {"a tag where a name goes", invitation.subject, markupName, kRecipient, addresses},
        {"another call-to-action address", invitation.subject, otherLink, kRecipient, addresses},
        {"a paragraph added", invitation.subject, extraText, kRecipient, addresses},
        {"another subject", u"Your account is locked"_s, invitation.html, kRecipient, addresses},
        {"the link of another recipient", invitation.subject, invitation.html, u"c@example.com"_s, addresses},
        {"rendered on other settings", invitation.subject, invitation.html, kRecipient, elsewhere},
        {"arbitrary HTML", u"Hello"_s, u"<p>Hello</p>"_s, kRecipient, addresses},
        {"nothing", QString(), QString(), kRecipient, addresses},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MailTemplates::recognise(c.subject, c.html, c.recipient, c.addresses), std::nullopt);
    }
}

} // namespace
