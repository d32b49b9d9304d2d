/*
 * Checks the functions that turn contacts, requests and group members into the text, badges,
 * colours and menus of their tiles. They are called directly and return plain content, so no
 * widget or store is needed. Some tests change the default locale, which is shared by the whole
 * process, and put it back to C before they end.
 */
#include "app/features/contacts/widgets/contact_tiles.h"

#include <gtest/gtest.h>

#include <QLocale>

using namespace orvello;
using namespace Qt::StringLiterals;
namespace tiles = orvello::contact_tiles;

namespace {

// Gives the contact a uid made from its name, which makes it a linked one. Only a linked contact
// can show a balance.
Contact linked(const QString& name)
{
    Contact c(name, u"uid-"_s + name);
    c.id = u"c1"_s;
    return c;
}

QStringList texts(const std::vector<tiles::Badge>& badges)
{
    QStringList out;
    for (const tiles::Badge& b : badges)
        out << b.text;
    return out;
}

} // namespace

TEST(ContactTileBalance, ShowsOnlyWhatIsOutstandingWithSignAndTwoDecimals)
{
    struct Case {
        std::optional<double> balance;
        QString text;
    };
    // Anything under a penny either way counts as settled: 0.009 shows nothing, while 0.01 shows
    // +£0.01. The sign comes before the currency symbol, and thousands are not grouped, so 1234.5
    // becomes +£1234.50.
    const Case cases[] = {
        {std::nullopt, QString()},
        {0.0, QString()},
        {0.009, QString()},
        {-0.009, QString()},
        {0.01, u"+£0.01"_s},
        {-0.01, u"-£0.01"_s},
        {12.5, u"+£12.50"_s},
        {-3.05, u"-£3.05"_s},
        {1234.5, u"+£1234.50"_s},
    };
    // A locale with other separators must not change the amount.
    QLocale::setDefault(QLocale(QLocale::German));
    // With German as the default, a locale-aware format would write the last amount as 1.234,50,
    // so any use of the locale shows up as a failed row.
    for (const Case& c : cases) {
        const tiles::ContactTileContent t = tiles::contactTile(linked(u"Bob"_s), c.balance, u"£"_s, false);
        EXPECT_EQ(t.balance, c.text) << (c.balance ? *c.balance : -999);
        if (!c.text.isEmpty()) {
            // The colour follows the sign: green for a positive balance, red for a negative one.
            // Rows without text are skipped, as there is nothing to colour.
            EXPECT_EQ(t.balanceColour, c.text.startsWith(u'+') ? QColor(0x38, 0x8E, 0x3C) : QColor(0xD3, 0x2F, 0x2F));
        }
    }
    QLocale::setDefault(QLocale::c());

    EXPECT_EQ(tiles::contactTile(linked(u"Bob"_s), 5.0, u"€"_s, false).balance, u"+€5.00"_s);
    Contact local(u"Kept by hand"_s);
    EXPECT_EQ(tiles::contactTile(local, 5.0, u"£"_s, false).balance, QString()) << "no linked account, no balance line";
}

TEST(ContactTileContent, TitleSubtitleAndMenuFollowTheContact)
{
    // The default locale is fixed so that the date in the invitation badge does not depend on the
    // machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    // This contact sets many fields at once to show which of them win. Invitation badges go beside
    // the name and the relationship state goes into the status badges, while the company takes the
    // single detail line from the e-mail.
    Contact guest = linked(u"Gail Guest"_s);
    guest.contactStatus = ContactRequestStatus::pending;
    guest.invitedAt = QDateTime(QDate(2025, 3, 5), QTime(12, 0));
    guest.company = u"Acme"_s;
    guest.email = u"gail@acme.test"_s;
    guest.relationship = Relationship::spouse;
    guest.doNotContact.whatsapp = true;
    guest.relationshipRequestStatus = u"pending"_s;
    const tiles::ContactTileContent t = tiles::contactTile(guest, std::nullopt, u"£"_s, false);
    EXPECT_EQ(texts(t.titleBadges), (QStringList{u"Guest"_s, u"Invited 5 Mar"_s}));
    EXPECT_TRUE(t.nameBold);
    EXPECT_EQ(t.relationshipLabel, u"Spouse"_s);
    EXPECT_TRUE(t.familyChip);
    EXPECT_EQ(t.detailLine, u"Acme"_s) << "the company wins over the e-mail";
    EXPECT_TRUE(t.doNotContact);
    EXPECT_EQ(texts(t.statusBadges), QStringList{u"Relationship pending"_s});
    EXPECT_EQ(t.initials, u"GG"_s);
    ASSERT_EQ(t.menu.size(), 2u);
    EXPECT_EQ(t.menu[0].title, u"Archive"_s);
    EXPECT_EQ(t.menu[0].subtitle, u"Hide but keep history"_s);
    EXPECT_EQ(t.menu[1].title, u"Delete"_s);
    EXPECT_EQ(t.menu[1].subtitle, u"Requires zero balance"_s);

    Contact friendly = linked(u"Fred"_s);
    // The counterpart to the guest: a friend gets a relationship label but no family chip, and
    // without a company the e-mail moves up into the detail line.
    friendly.relationship = Relationship::friend_;
    friendly.email = u"fred@x.test"_s;
    friendly.contactStatus = ContactRequestStatus::rejected;
    // The last argument marks the tile as archived, which swaps Archive for Restore in the menu.
    // The rejected request appears as a status badge and adds nothing beside the name.
    const tiles::ContactTileContent f = tiles::contactTile(friendly, std::nullopt, u"£"_s, true);
    EXPECT_FALSE(f.nameBold);
    EXPECT_FALSE(f.familyChip);
    EXPECT_EQ(f.relationshipLabel, u"Friend"_s);
    EXPECT_EQ(f.detailLine, u"fred@x.test"_s);
    EXPECT_TRUE(f.titleBadges.empty());
    EXPECT_EQ(texts(f.statusBadges), QStringList{u"Request declined"_s});
    ASSERT_EQ(f.menu.size(), 2u) << "an archived tile offers Restore and Delete, not Archive";
    EXPECT_EQ(f.menu[0].title, u"Restore"_s);
    EXPECT_EQ(f.menu[1].title, u"Delete"_s);

    // With nothing but a name there is no line below it, so the subtitle count must be zero.
    const tiles::ContactTileContent bare = tiles::contactTile(Contact(u"Nobody"_s), std::nullopt, u"£"_s, false);
    EXPECT_TRUE(bare.detailLine.isEmpty());
    EXPECT_EQ(bare.subtitleLines(), 0);
    QLocale::setDefault(QLocale::c());
}

TEST(RequestTiles, InitialsAndLinesFollowTheRequester)
{
    struct Case {
        QString name;
        QString initials;
    };
    // Initials come from the first and the last word, so Mary Ann Smith gives MS and skips Ann. A
    // single word gives one capital letter, and an empty name gives a question mark.
    for (const Case& c : {Case{u"Mary Ann Smith"_s, u"MS"_s}, Case{u"cher"_s, u"C"_s}, Case{QString(), u"?"_s}}) {
        const ContactRequest request(u"r"_s, u"uid"_s, c.name, u"m@x.test"_s, u"c"_s);
        EXPECT_EQ(tiles::contactRequestTile(request).initials, c.initials) << c.name.toStdString();
    }
    const tiles::RequestTileContent contact
        = tiles::contactRequestTile(ContactRequest(u"r"_s, u"uid"_s, u"Ann"_s, u"ann@x.test"_s, u"c"_s));
    EXPECT_EQ(contact.firstLine, u"ann@x.test"_s);
    EXPECT_EQ(contact.secondLine, u"Wants to add you as a contact"_s);
    const tiles::RequestTileContent relation = tiles::relationshipRequestTile(
        RelationshipRequest(u"r"_s, u"uid"_s, u"Ann"_s, u"c"_s, Relationship::civilPartner));
    EXPECT_EQ(relation.firstLine, u"Set their relationship with you as Civil Partner"_s);
    EXPECT_EQ(relation.secondLine, u"Accept this relationship?"_s);
}

TEST(GroupMemberTile, NameFallsBackToTheEmailWithoutASubtitle)
{
    // The display name repeats the e-mail, which counts as having no name. The address then serves
    // as the title, and showing it again as a subtitle would be redundant.
    User noName(u"u1"_s, u"zed@x.test"_s, u"zed@x.test"_s);
    noName.isPending = true;
    const tiles::GroupMemberTileContent a = tiles::groupMemberTile(noName);
    EXPECT_EQ(a.name, u"zed@x.test"_s);
    EXPECT_EQ(a.letter, u"Z"_s);
    EXPECT_EQ(texts(a.titleBadges), QStringList{u"Guest"_s});
    EXPECT_TRUE(a.subtitle.isEmpty());

    // Each user below is a copy of the one before with a small change. An empty display name
    // differs from the e-mail, so the subtitle returns.
    User emptyName = noName;
    emptyName.displayName = QString();
    emptyName.isPending = false;
    EXPECT_EQ(tiles::groupMemberTile(emptyName).subtitle, u"zed@x.test"_s) << "a name set, even empty, shows the e-mail";

    User named = emptyName;
    named.displayName = u"Zed"_s;
    EXPECT_EQ(tiles::groupMemberTile(named).name, u"Zed"_s);
}
