/*
 * Checks what happens when the user answers a co-ownership invitation or an update proposal opened
 * from a notification. A test stores the item concerned, sets answer_ before the tap, delivers a
 * notice under a chosen sender and taps it. It then looks at the recorded dialogs and banners, at
 * the notice's read mark, and at the items and contacts in the store. The central rule is that the
 * stored item and the notice's sender decide what an answer may do, not the claims inside the
 * notice.
 */
#include "tests/app/features/notifications/tap_actions_fixture.h"

#include "app/features/net_worth/models/loan_details.h"
#include "app/shared/models/contact.h"
#include "app/shared/services/contact_repository.h"
#include "tests/support/test_support.h"

using namespace orvello;
using docstore::Map;
using docstore::Value;
using testing_support::await;

namespace {

using testing_support::s;

// Two records play opposite parts: netWorthItems/cottage belongs to the owner and invites
// somebody, while netWorthItems/copy belongs to me and names the owner as co-owner. Invitations
// act on the first and proposals on the second.
class TapAnswersTest : public TapActionsTest {
protected:
    // Olive's cottage, with an open invitation for me.
    void putOwnersItem(const QString& coOwner)
    {
        Map item;
        item[s("userId")] = owner_;
        item[s("name")] = s("Cottage");
        item[s("type")] = s("secondProperty");
        item[s("currentValue")] = 1234.4;
        // The owner's 75 leaves 25 for the invited person, which matches coOwnerShare in
        // invitation().
        item[s("ownerShare")] = qint64(75);
        item[s("coOwnerUid")] = coOwner;
        item[s("coOwnerStatus")] = s("pending");
        put(s("netWorthItems/cottage"), item);
    }
    // My own copy of an item co-owned with Olive.
    void putMyCopy()
    {
        Map item;
        item[s("userId")] = me_;
        item[s("name")] = s("Cottage");
        item[s("type")] = s("secondProperty");
        item[s("currentValue")] = qint64(60000);
        item[s("coOwnerUid")] = owner_;
        item[s("coOwnerStatus")] = s("accepted");
        // Ties the copy to the owner's record, yet a proposal for the copy must name copy itself
        // as its itemId.
        item[s("linkedItemId")] = s("cottage");
        put(s("netWorthItems/copy"), item);
    }
    // Tests that leave the profile out exercise the fallback to the details carried by the notice.
    void putProfile(const QString& uid, const QString& name, const QString& email)
    {
        Map profile;
        profile[s("displayName")] = name;
        profile[s("email")] = email;
        put(s("users/") + uid, profile);
    }
    // The owner's name and address differ on purpose from those that putProfile() stores in the
    // tests, so a result shows which source it was taken from.
    static Map invitation(bool withEmail)
    {
        Map data;
        data[s("itemId")] = s("cottage");
        data[s("itemName")] = s("Cottage");
        data[s("currentValue")] = 1234.4;
        data[s("coOwnerShare")] = qint64(25);
        data[s("ownerName")] = s("Olive Owner");
        data[s("ownerUid")] = s("forged-uid"); // never used: the item names its owner
        data[s("coOwnerRelationship")] = s("sibling");
        if (withEmail)
            data[s("ownerEmail")] = s("olive.notice@example.com");
        return data;
    }
    // Changes several fields at once. The two notes are separate: notes replaces the text on the
    // item, while updateNote goes into its history.
    static Map proposal()
    {
        Map data;
        data[s("itemId")] = s("copy");
        data[s("proposerName")] = s("Olive");
        data[s("name")] = s("Sea cottage");
        data[s("type")] = s("mortgageSecondary");
        data[s("currentValue")] = qint64(250000);
        data[s("notes")] = s("Roof redone");
        data[s("updateNote")] = s("Revalued");
        Map loan;
        loan[s("principalAmount")] = qint64(90000);
        loan[s("termMonths")] = qint64(120);
        data[s("loanDetails")] = loan;
        return data;
    }
    std::vector<docstore::DocumentSnapshot> myItems()
    {
        // Filters on the owner of the record, so the cottage, which belongs to the inviting owner,
        // is not found. The result stays empty until an acceptance creates a record of my own.
        const docstore::Query query = store().collection(s("netWorthItems")).where(s("userId"), docstore::Op::Equal, me_);
        return await(query.get()).docs();
    }
    std::vector<Contact> contacts() { return await(ContactRepository().getContacts()); }
};

} // namespace

// ---- Co-ownership invitations --------------------------------------------------------

TEST_F(TapAnswersTest, TheCoOwnershipDialogShowsTheValueAndTheUsersShare)
{
    putOwnersItem(me_);
    Map data = invitation(true);
    data[s("notes")] = s("Keys with the neighbour");
    tap(deliver(s("olive@example.com"), notice(s("co"), s("net_worth_coowner_invite"), data)));
    AppNotification seen = notice(s("seen"), s("net_worth_coowner_invite"), data);
    seen.isRead = true;
    tap(deliver(s("olive@example.com"), seen)); // a read invitation does nothing
    // Carries no data and therefore names no item, so it opens no dialog either. Of the three taps
    // just the first one does.
    tap(deliver(s("olive@example.com"), notice(s("noitem"), s("net_worth_coowner_invite"))));

    ASSERT_EQ(dialogs_.size(), 1u);
    EXPECT_EQ(dialogs_[0].name, s("coOwnershipDialog"));
    EXPECT_EQ(dialogs_[0].title, s("Cottage"));
    EXPECT_EQ(dialogs_[0].message, s("Olive Owner has invited you to co-own this item."));
    // Amounts are rounded to whole pounds: 1234.4 shows as £1,234, and 25% of it is 308.6, shown
    // as £309. The share is taken from the exact value and rounded afterwards.
    EXPECT_EQ(dialogs_[0].rows,
        (QStringList{s("Total value: £1,234"), s("Your share: 25%  (£309)"), s("Notes: Keys with the neighbour")}));
    // No answer was set, so looking at the dialog alone must not add an item.
    EXPECT_TRUE(myItems().empty());
}

TEST_F(TapAnswersTest, NamesAndNotesHoldingMarkupAreShownAsTyped)
{
    putOwnersItem(me_);
    Map data = invitation(false);
    data[s("itemName")] = s("<i>Cottage</i>");
    data[s("ownerName")] = s("<b>Olive</b>");
    // Text of this shape matters because a QLabel left to detect the format itself would treat it
    // as rich text and act on the tags.
    data[s("notes")] = s("<img src=\"/etc/hostname\">");
    tap(deliver(s("olive@example.com"), notice(s("co"), s("net_worth_coowner_invite"), data)));

    ASSERT_EQ(dialogs_.size(), 1u);
    EXPECT_EQ(dialogs_[0].message, s("<b>Olive</b> has invited you to co-own this item."));
    EXPECT_TRUE(dialogs_[0].rows.contains(s("Notes: <img src=\"/etc/hostname\">"))) << dialogs_[0].rows.join(u'|').toStdString();
    // Seeing the tags in the text is not enough, since a label can hold them and still render
    // them, so the labels that would show markup are checked too.
    EXPECT_TRUE(dialogs_[0].markupLabels.isEmpty())
        << "shown as markup: " << dialogs_[0].markupLabels.join(u',').toStdString();
}

TEST_F(TapAnswersTest, AcceptingCoOwnershipTakesTheOwnerFromTheItemAndTheirProfile)
{
    putOwnersItem(me_);
    // The profile has another surname and address than the notice, and the contact below must
    // carry the profile's.
    putProfile(owner_, s("Olive Fenwright"), s("olive@example.com"));
    answer_ = s("Accept");
    tap(deliver(s("olive@example.com"), notice(s("co"), s("net_worth_coowner_invite"), invitation(true))));

    const std::vector<docstore::DocumentSnapshot> mine = myItems();
    ASSERT_EQ(mine.size(), 1u);
    // This is the owner named by the stored item; the notice claims a different ownerUid.
    EXPECT_EQ(mine[0].get("coOwnerUid").toString(), owner_);
    EXPECT_EQ(mine[0].get("coOwnerEmail").toString(), s("olive@example.com"));
    // From my side the shares are turned round: my 25 is the ownerShare of my own record.
    EXPECT_DOUBLE_EQ(mine[0].get("ownerShare").toDouble(), 25);
    // Accepting writes on both sides, a new record for me and the new status on the owner's item.
    EXPECT_EQ(read(s("netWorthItems/cottage")).at(s("coOwnerStatus")).toString(), s("accepted"));

    const std::vector<Contact> book = contacts();
    ASSERT_EQ(book.size(), 1u);
    EXPECT_EQ(book[0].linkedUid, owner_);
    EXPECT_EQ(book[0].displayName, s("Olive Fenwright"));
    EXPECT_EQ(book[0].email, s("olive@example.com"));
    // Comes from coOwnerRelationship in the notice.
    EXPECT_EQ(book[0].relationship, Relationship::sibling);
    EXPECT_TRUE(book[0].tags.isEmpty());
    EXPECT_FALSE(book[0].archived);

    EXPECT_TRUE(isRead(s("co")));
    // The open screen is told as well as the store, so its list can show the notice as read
    // without loading again.
    EXPECT_EQ(host_->shownAsRead, QStringList{s("co")});
    EXPECT_EQ(banners(), QStringList{s("Co-ownership accepted — \"Cottage\" added to your net worth.")});
}

TEST_F(TapAnswersTest, WithoutAProfileOrAnAddressTheOwnersNameStandsInForTheirEmail)
{
    putOwnersItem(me_);
    answer_ = s("Accept");
    tap(deliver(s("olive@example.com"), notice(s("co"), s("net_worth_coowner_invite"), invitation(false))));

    const std::vector<docstore::DocumentSnapshot> mine = myItems();
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine[0].get("coOwnerEmail").toString(), s("Olive Owner"));
    const std::vector<Contact> book = contacts();
    ASSERT_EQ(book.size(), 1u);
    EXPECT_EQ(book[0].displayName, s("Olive Owner"));
    // The name stands in for the address on the item alone. The contact keeps an empty email
    // instead of a name that is no address.
    EXPECT_EQ(book[0].email, std::nullopt);
    EXPECT_EQ(book[0].linkedUid, owner_);
}

TEST_F(TapAnswersTest, AnOwnerAlreadyInTheContactBookKeepsTheirContactAsItWas)
{
    putOwnersItem(me_);
    putProfile(owner_, s("Olive Fenwright"), s("olive@example.com"));
    Contact olive(s("Auntie O"), owner_, s("olive@example.com"));
    olive.tags = QStringList{s("family")};
    olive.notes = s("Birthday in May");
    olive.doNotContact.email = true;
    olive.relationship = Relationship::parent;
    // Stored before the invitation is accepted and linked to the owner's uid, so the acceptance
    // finds a contact that already exists.
    const QString id = await(ContactRepository().addContact(olive));

    answer_ = s("Accept");
    tap(deliver(s("olive@example.com"), notice(s("co"), s("net_worth_coowner_invite"), invitation(true))));

    const std::vector<Contact> book = contacts();
    ASSERT_EQ(book.size(), 1u);
    // The same id shows that the contact was kept and not deleted and made anew.
    EXPECT_EQ(book[0].id, id);
    EXPECT_EQ(book[0].displayName, s("Auntie O"));
    EXPECT_EQ(book[0].tags, QStringList{s("family")});
    EXPECT_EQ(book[0].notes, s("Birthday in May"));
    EXPECT_TRUE(book[0].doNotContact.email);
    // The notice says sibling, but the relationship the user had entered wins.
    EXPECT_EQ(book[0].relationship, Relationship::parent);
    // Keeping the old contact does not stop the item from being added.
    EXPECT_EQ(myItems().size(), 1u);
}

TEST_F(TapAnswersTest, AForgedCoOwnershipInvitationIsRefusedAndWritesNothing)
{
    struct Case {
        const char* sender; // who sent the notice
        bool itemNamesMe;
    };
    const Case cases[] = {
        {"mallory@example.com", true}, // not the item's owner
        {"olive@example.com", false}, // the item invites somebody else
        {"me@example.com", true}, // written by the invitee themself
    };
    answer_ = s("Accept");
    for (const Case& c : cases) {
        // Stored again on each pass, so every case starts from a pending item that names the right
        // person.
        putOwnersItem(c.itemNamesMe ? me_ : other_);
        tap(deliver(s(c.sender), notice(s("co"), s("net_worth_coowner_invite"), invitation(true))));
        EXPECT_TRUE(myItems().empty()) << c.sender;
        EXPECT_EQ(read(s("netWorthItems/cottage")).at(s("coOwnerStatus")).toString(), s("pending")) << c.sender;
        EXPECT_FALSE(isRead(s("co"))) << c.sender;
    }
    EXPECT_TRUE(contacts().empty());
    EXPECT_TRUE(host_->shownAsRead.isEmpty());
    // The three cases give the same message, so the text does not reveal which check failed.
    EXPECT_EQ(banners(), QStringList(3, s("Error: Not authorised to accept this co-ownership invitation")));
}

TEST_F(TapAnswersTest, DecliningCoOwnershipRejectsOnlyTheOwnersInvitationOfTheUser)
{
    putOwnersItem(me_);
    answer_ = s("Decline");
    tap(deliver(s("olive@example.com"), notice(s("co"), s("net_worth_coowner_invite"), invitation(true))));
    EXPECT_EQ(read(s("netWorthItems/cottage")).at(s("coOwnerStatus")).toString(), s("rejected"));
    EXPECT_TRUE(isRead(s("co")));

    // Olive's item invites somebody else; Mallory's notice names Olive's
    // real invitation of me, which only Olive's own notice may turn down.
    const struct {
        const char* id;
        const char* sender;
        bool itemNamesMe;
    } refused[] = {
        {"co2", "olive@example.com", false},
        {"co3", "mallory@example.com", true},
    };
    for (const auto& c : refused) {
        // Puts the item back to pending; it was rejected by the first part of the test, and a
        // refused answer could not be told from that.
        putOwnersItem(c.itemNamesMe ? me_ : other_);
        tap(deliver(s(c.sender), notice(s(c.id), s("net_worth_coowner_invite"), invitation(true))));
        EXPECT_EQ(read(s("netWorthItems/cottage")).at(s("coOwnerStatus")).toString(), s("pending")) << c.id;
        EXPECT_FALSE(isRead(s(c.id))) << c.id;
    }
    // Banners pile up over the whole test: one for the genuine decline, then one for each refusal.
    EXPECT_EQ(banners(),
        (QStringList{s("Invitation declined."), s("Error: Not authorised to decline this co-ownership invitation"),
            s("Error: Not authorised to decline this co-ownership invitation")}));
    EXPECT_TRUE(myItems().empty());
}

// ---- Update proposals ------------------------------------------------------------

TEST_F(TapAnswersTest, AcceptingTheCoOwnersProposalUpdatesMyCopy)
{
    putMyCopy();
    AppNotification n = notice(s("up"), s("net_worth_update_proposal"), proposal());
    n.isRead = true; // a read proposal still opens
    answer_ = s("Accept");
    tap(deliver(s("olive@example.com"), n));

    ASSERT_EQ(dialogs_.size(), 1u);
    EXPECT_EQ(dialogs_[0].title, s("Update: Sea cottage"));
    EXPECT_EQ(dialogs_[0].message, s("Olive has proposed an update."));
    // The new type and the loan are applied but not listed in the dialog.
    EXPECT_EQ(dialogs_[0].rows,
        (QStringList{s("New value: £250,000"), s("Notes: Roof redone"), s("Update note: Revalued")}));
    const Map item = read(s("netWorthItems/copy"));
    EXPECT_EQ(item.at(s("name")).toString(), s("Sea cottage"));
    EXPECT_EQ(item.at(s("type")).toString(), s("mortgageSecondary"));
    EXPECT_DOUBLE_EQ(item.at(s("currentValue")).toDouble(), 250000);
    EXPECT_EQ(item.at(s("notes")).toString(), s("Roof redone"));
    EXPECT_EQ(LoanDetails::fromJson(item.at(s("loanDetails")).toMap()).termMonths, 120);
    // The update also adds an entry to the history below the item, and its text is the update
    // note, not the item's notes.
    const auto history = await(store().doc(s("netWorthItems/copy")).collection(s("history")).get()).docs();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].get("notes").toString(), s("Revalued"));
    EXPECT_EQ(banners(), QStringList{s("Update applied to your record.")});
}

TEST_F(TapAnswersTest, AProposalWithoutNotesOrLoanShowsOnlyTheValueAndKeepsTheLoan)
{
    putMyCopy();
    // Name, type and proposer are missing too, so the title and message fall back to "an item" and
    // "Your co-owner".
    Map data;
    data[s("itemId")] = s("copy");
    data[s("currentValue")] = 61000.4;
    data[s("loanDetails")] = Value(); // the proposal's "no loan details"
    answer_ = s("Accept");
    tap(deliver(s("olive@example.com"), notice(s("up"), s("net_worth_update_proposal"), data)));

    ASSERT_EQ(dialogs_.size(), 1u);
    EXPECT_EQ(dialogs_[0].title, s("Update: an item"));
    EXPECT_EQ(dialogs_[0].message, s("Your co-owner has proposed an update."));
    // 61000.4 is shown rounded to whole pounds, and the missing notes leave no empty rows behind.
    EXPECT_EQ(dialogs_[0].rows, QStringList{s("New value: £61,000")});
    const Map item = read(s("netWorthItems/copy"));
    // Without a type in the proposal the copy becomes otherAsset, in place of the secondProperty
    // it held.
    EXPECT_EQ(item.at(s("type")).toString(), s("otherAsset"));
    // My copy had no loan details, and the null in the proposal must not create the field.
    EXPECT_EQ(item.count(s("loanDetails")), 0u);
    const auto history = await(store().doc(s("netWorthItems/copy")).collection(s("history")).get()).docs();
    ASSERT_EQ(history.size(), 1u);
    // The standard text used when the proposal brings no update note.
    EXPECT_EQ(history[0].get("notes").toString(), s("Accepted update from co-owner"));
}

TEST_F(TapAnswersTest, AProposalNotFromTheCoOwnerOfMyOwnItemIsRefused)
{
    putMyCopy();
    // This item does name me as co-owner, so the second case shows that being invited to a record
    // gives no right to change it.
    putOwnersItem(me_); // Olive's own record, which I may not change
    struct Case {
        const char* sender;
        const char* item;
    };
    const Case cases[] = {
        {"mallory@example.com", "copy"}, // my item, but not my co-owner
        {"olive@example.com", "cottage"}, // Olive's item, not mine
        {"me@example.com", "copy"},
    };
    answer_ = s("Accept");
    for (const Case& c : cases) {
        Map data = proposal();
        // Replaces the itemId that proposal() sets, so the same changes can be aimed at either
        // record.
        data[s("itemId")] = s(c.item);
        tap(deliver(s(c.sender), notice(s("up"), s("net_worth_update_proposal"), data)));
        EXPECT_FALSE(isRead(s("up"))) << c.sender;
    }
    EXPECT_EQ(read(s("netWorthItems/copy")).at(s("name")).toString(), s("Cottage"));
    EXPECT_EQ(read(s("netWorthItems/cottage")).at(s("name")).toString(), s("Cottage"));
    EXPECT_EQ(banners(), QStringList(3, s("Error: Not authorised to apply this update")));
}

TEST_F(TapAnswersTest, DecliningAProposalWritesNothingToTheItem)
{
    putMyCopy();
    // The whole document is kept for comparison, so a field added by the decline would be noticed
    // as well as a changed one.
    const Map before = read(s("netWorthItems/copy"));
    answer_ = s("Decline");
    tap(deliver(s("olive@example.com"), notice(s("up"), s("net_worth_update_proposal"), proposal())));
    EXPECT_EQ(read(s("netWorthItems/copy")), before);
    EXPECT_TRUE(isRead(s("up")));
    EXPECT_EQ(banners(), QStringList{s("Update declined — your record unchanged.")});
}

TEST_F(TapAnswersTest, AnAnswerGivenAsTheScreenClosesIsWrittenButShowsNothing)
{
    putMyCopy();
    answer_ = s("Decline");
    // Destroys the host once the answer has been given, as if the screen closed before the answer
    // was written.
    afterAnswer_ = [this] { host_.reset(); };
    tap(deliver(s("olive@example.com"), notice(s("up"), s("net_worth_update_proposal"), proposal())));
    // The answer is still carried out without a host, while the banner, which needs a screen to
    // appear on, is dropped.
    EXPECT_TRUE(isRead(s("up")));
    EXPECT_TRUE(banners().isEmpty());
}
