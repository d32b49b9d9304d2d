// The co-owner dialog's state without widgets: the contact book, the user
// search behind its pause, what can be chosen and the split; and the two
// notices that carry an invitation or a proposal to the other owner.

#include "app/features/net_worth/services/net_worth_update_proposals.h"
#include "app/features/net_worth/widgets/net_worth_co_owner_dialog.h"
#include "app/features/net_worth/widgets/net_worth_co_owner_section.h"
#include "tests/support/test_support.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <qcoro/qcorosignal.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace net_worth_co_owner_dialog_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using testing_support::TestGate;

namespace {

// Builds an entry for the fake contact book. The relationship is set after construction because
// the constructor used here takes only three arguments. Leaving uid empty gives a contact without
// an account, which the dialog lists but does not let anyone choose.
Contact contact(const QString& name, std::optional<QString> uid, std::optional<QString> email,
    std::optional<Relationship> relationship)
{
    Contact c(name, std::move(uid), std::move(email));
    c.relationship = relationship;
    return c;
}

// Builds a search hit. The third constructor argument is the e-mail in lower case. With no name
// given, displayName stays empty, so a test can reach the case where the e-mail is shown in place
// of a name.
User user(const QString& id, const QString& email, std::optional<QString> name = std::nullopt)
{
    User u(id, email, email.toLower());
    u.displayName = std::move(name);
    return u;
}

// Sources that answer from the test: the contact book when its gate opens
// (at once unless held), and searches that are recorded and, when held,
// answered only when the test opens their gate.
struct FakeSources {
    std::vector<Contact> book;
    // Both contact flags are read while the load runs, so a test sets them before open(), which
    // starts that load.
    bool holdContacts = false;
    bool failContacts = false;
    TestGate contactsGate;
    std::vector<User> found;
    bool holdSearches = false;
    TestGate searchGate;
    // Every query handed to searchUsers, in order of arrival. Tests compare the whole list, which
    // also proves that no extra search was sent.
    QStringList asked;

    // Both lambdas hold a pointer to this object, so the fake must outlive the state or dialog
    // that received the sources, including any lookup still suspended at a gate.
    NetWorthCoOwnerSources sources()
    {
        NetWorthCoOwnerSources out;
        out.loadContacts = [this]() -> QCoro::Task<std::vector<Contact>> {
            if (holdContacts)
                co_await qCoro(&contactsGate, &TestGate::opened);
            // Checked after the gate, so a held load can fail as well. The exception travels
            // through the task to whoever awaits it.
            if (failContacts)
                throw std::runtime_error("contacts unavailable");
            // The book is read when the load finishes, not when it starts, so entries changed
            // before the gate opens are part of the answer.
            co_return book;
        };
        // The query is taken by value: a coroutine keeps its own copy of such a parameter, while a
        // reference could dangle once the search is suspended.
        out.searchUsers = [this](QString query) -> QCoro::Task<std::vector<User>> {
            // Recorded before the gate, so a search that is still held already counts as asked.
            asked << query;
            if (holdSearches)
                co_await qCoro(&searchGate, &TestGate::opened);
            co_return found;
        };
        return out;
    }
};

class NetWorthCoOwnerDialogStateTest : public ::testing::Test {
protected:
    // Creates the state over the fixture's fake and starts it. The contact book may still be
    // loading on return, so tests that need it wait for isLoading() to become false. The input is
    // a copy, which lets a caller change its own and open a second state.
    std::unique_ptr<NetWorthCoOwnerDialogState> open(NetWorthCoOwnerDialogInput input = {})
    {
        // "me" is also the id of one of the users found in the search test, which is how leaving
        // out the signed-in user gets checked.
        if (input.signedInUid.isEmpty())
            input.signedInUid = u"me"_s;
        auto state = std::make_unique<NetWorthCoOwnerDialogState>(std::move(input), fake.sources());
        state->start();
        return state;
    }

    // A fixture member is destroyed after the test body's locals, so the sources' pointer to it
    // stays valid for as long as a state made by open() in that body.
    FakeSources fake;
};

// The book is held at its gate so that the loading phase can be observed, then released. Its order
// is friend, spouse, sibling and no relationship, so the family group has to be picked out from
// the middle. Sam before Paper shows that the family is not sorted by name.
TEST_F(NetWorthCoOwnerDialogStateTest, ContactsArriveFamilyFirstAndOnlyLinkedOnesCanBeChosen)
{
    fake.holdContacts = true;
    fake.book = {contact(u"Nina"_s, u"nina"_s, u"nina@example.com"_s, Relationship::friend_),
        contact(u"Sam"_s, u"sam"_s, u"sam@example.com"_s, Relationship::spouse),
        contact(u"Paper"_s, std::nullopt, u"paper@example.com"_s, Relationship::sibling),
        contact(u"Olaf"_s, u"olaf"_s, std::nullopt, std::nullopt)};
    auto state = open();
    EXPECT_EQ(state->title(), u"Add Co-owner"_s);
    EXPECT_TRUE(state->isLoading());
    // An empty list during loading does not yet mean that there are no contacts, so the search
    // field stays hidden until the book has answered.
    EXPECT_FALSE(state->showsSearchField());
    fake.contactsGate.open();
    ASSERT_TRUE(testing_support::waitUntil([&] { return !state->isLoading(); }));

    QStringList family;
    for (const Contact& c : state->familyContacts())
        family << c.displayName;
    QStringList others;
    for (const Contact& c : state->otherContacts())
        others << c.displayName;
    EXPECT_EQ(family, (QStringList {u"Sam"_s, u"Paper"_s}));
    EXPECT_EQ(others, (QStringList {u"Nina"_s, u"Olaf"_s}));
    EXPECT_FALSE(state->showsSearchField());

    // A contact without an account chooses nobody.
    state->selectContact(state->familyContacts()[1]);
    EXPECT_FALSE(state->chosen());
    EXPECT_FALSE(state->canSave());

    state->selectContact(state->familyContacts()[0]);
    // An ASSERT rather than an EXPECT, because the next line dereferences the optional result.
    ASSERT_TRUE(state->canSave());
    const NetWorthCoOwnerResult result = *state->result();
    EXPECT_EQ(result.uid, u"sam"_s);
    EXPECT_EQ(result.email, u"sam@example.com"_s);
    EXPECT_EQ(result.name, u"Sam"_s);
    EXPECT_EQ(result.relationship, Relationship::spouse);
    // Not moving the slider leaves half each.
    EXPECT_EQ(result.share, 50);
    EXPECT_EQ(state->shareLine(), u"Your share: 50%  ·  Sam: 50%"_s);

    // "Change" forgets the person but keeps the relationship and the split.
    state->setShare(70);
    state->clearSelection();
    EXPECT_FALSE(state->canSave());
    EXPECT_EQ(state->relationship(), Relationship::spouse);
    EXPECT_EQ(state->share(), 70);
    // A contact without a relationship is "other".
    state->selectContact(state->otherContacts()[1]);
    EXPECT_EQ(state->relationship(), Relationship::other);
    EXPECT_EQ(state->shareLine(), u"Your share: 70%  ·  Olaf: 30%"_s);
}

// A share goes to the nearest multiple of ten within 10 to 90. For example 44 becomes 40, the
// halfway value 45 goes up to 50, 67.5 becomes 70, and 0 and 100 end at the limits. The rule is
// checked both for the share a dialog opens with and for setShare().
TEST_F(NetWorthCoOwnerDialogStateTest, TheShareTakesOnlyTheSlidersSteps)
{
    struct Case {
        double given;
        double kept;
    };
    const std::vector<Case> cases {{50, 50}, {10, 10}, {90, 90}, {5, 10}, {0, 10}, {95, 90}, {100, 90}, {44, 40},
        {45, 50}, {67.5, 70}};
    for (const Case& c : cases) {
        NetWorthCoOwnerDialogInput input;
        input.share = c.given;
        auto state = open(input);
        EXPECT_EQ(state->share(), c.kept) << "opened with " << c.given;
        state->setShare(c.given);
        EXPECT_EQ(state->share(), c.kept) << "set to " << c.given;
    }
}

// Uses fireSearchTimer() to run the pending search at once, so the rules on length, trimming and
// filtering are tested without waiting for the real pause.
TEST_F(NetWorthCoOwnerDialogStateTest, SearchWaitsForAPauseAndAtLeastTwoCharacters)
{
    fake.found = {user(u"me"_s, u"me@example.com"_s), user(u"abby"_s, u"abby@example.com"_s, u"Abby"_s)};
    auto state = open();
    ASSERT_TRUE(testing_support::waitUntil([&] { return !state->isLoading(); }));
    // No contacts: the search is all there is.
    EXPECT_TRUE(state->showsSearchField());
    EXPECT_EQ(state->searchTimerInterval(), NetWorthCoOwnerDialogState::kSearchDelayMs);
    EXPECT_EQ(NetWorthCoOwnerDialogState::kSearchDelayMs, 450);

    // One character is too short: no timer is started, and the state does not claim to be
    // searching.
    state->onSearchChanged(u"a"_s);
    EXPECT_FALSE(state->searchTimerPending());
    EXPECT_FALSE(state->isSearching());

    state->onSearchChanged(u"ab"_s);
    EXPECT_TRUE(state->searchTimerPending());
    // The state counts as searching from the first valid keystroke, while the pause is still
    // running and nothing has been asked.
    EXPECT_TRUE(state->isSearching());
    // Replaces "ab" before its pause has ended. The single recorded query is "abc", which shows
    // both that the earlier text was dropped and that the surrounding spaces were trimmed.
    state->onSearchChanged(u" abc "_s);
    state->fireSearchTimer();
    ASSERT_TRUE(testing_support::waitUntil([&] { return !state->isSearching(); }));
    EXPECT_EQ(fake.asked, (QStringList {u"abc"_s}));
    // Never the signed-in user.
    ASSERT_EQ(state->results().size(), 1U);
    EXPECT_EQ(state->results()[0].id, u"abby"_s);

    // Back under two characters: the results go and nothing is asked.
    state->onSearchChanged(u"a"_s);
    EXPECT_TRUE(state->results().empty());
    EXPECT_FALSE(state->searchTimerPending());
    EXPECT_EQ(fake.asked.size(), 1);
}

// The counterpart of the test above: here the real timer runs. Two keystrokes in a row must lead
// to one search, for the later text.
TEST_F(NetWorthCoOwnerDialogStateTest, TheSearchTimerRunsOnlyAfterItsPause)
{
    auto state = open();
    ASSERT_TRUE(testing_support::waitUntil([&] { return !state->isLoading(); }));
    state->onSearchChanged(u"ab"_s);
    state->onSearchChanged(u"abc"_s);
    // Well under the pause nothing has been asked; after it, once.
    testing_support::waitUntil([] { return false; }, 150);
    EXPECT_TRUE(fake.asked.isEmpty());
    ASSERT_TRUE(testing_support::waitUntil([&] { return !fake.asked.isEmpty(); }, 2000));
    EXPECT_EQ(fake.asked, (QStringList {u"abc"_s}));
}

// The search for "ol" is held at its gate while the text moves on to "oli". When the old answer
// arrives it has to be ignored, or the list would show matches for text the user has already
// replaced.
TEST_F(NetWorthCoOwnerDialogStateTest, AnAnswerForTextNoLongerInTheFieldIsDropped)
{
    fake.holdSearches = true;
    fake.found = {user(u"old"_s, u"old@example.com"_s)};
    auto state = open();
    ASSERT_TRUE(testing_support::waitUntil([&] { return !state->isLoading(); }));
    state->onSearchChanged(u"ol"_s);
    state->fireSearchTimer();
    // No wait is needed here: firing the timer calls the source directly, and the query is
    // recorded before the search suspends.
    ASSERT_EQ(fake.asked.size(), 1);
    state->onSearchChanged(u"oli"_s);
    fake.searchGate.open();
    // Gives the resumed search its turn. The expected outcome is that nothing appears, so there is
    // no condition to wait for.
    QCoreApplication::processEvents();
    EXPECT_TRUE(state->results().empty());
    // Still searching, because "oli" is waiting for its own pause. The late answer must not end
    // that.
    EXPECT_TRUE(state->isSearching());
}

// A user found by search brings no relationship, so the one picked beforehand stays. Choosing a
// contact differs: there the contact's own relationship is taken over.
TEST_F(NetWorthCoOwnerDialogStateTest, ASearchResultIsChosenWithTheRelationshipKept)
{
    fake.book = {contact(u"Nina"_s, u"nina"_s, u"nina@example.com"_s, Relationship::friend_)};
    fake.found = {user(u"abby"_s, u"abby@example.com"_s)};
    auto state = open();
    ASSERT_TRUE(testing_support::waitUntil([&] { return !state->isLoading(); }));
    state->setRelationship(Relationship::sibling);
    // With a contact in the book the search field is not shown by itself, as it is for an empty
    // book; it takes search mode to bring it up.
    state->setSearchMode(true);
    EXPECT_TRUE(state->showsSearchField());
    state->onSearchChanged(u"abby"_s);
    state->fireSearchTimer();
    ASSERT_TRUE(testing_support::waitUntil([&] { return !state->results().empty(); }));
    state->selectSearchResult(state->results()[0]);
    EXPECT_FALSE(state->isSearchMode());
    EXPECT_TRUE(state->results().empty());
    ASSERT_TRUE(state->result());
    EXPECT_EQ(state->result()->uid, u"abby"_s);
    EXPECT_EQ(state->result()->relationship, Relationship::sibling);
    // Without a name the e-mail stands for them.
    EXPECT_EQ(state->shareLine(), u"Your share: 50%  ·  abby@example.com: 50%"_s);

    // "Back to contacts" empties the search.
    state->clearSelection();
    state->setSearchMode(true);
    // Two characters are enough to start the timer, so leaving search mode has something to
    // cancel. Otherwise a search would still go out for text that is no longer there.
    state->onSearchChanged(u"ab"_s);
    state->setSearchMode(false);
    EXPECT_TRUE(state->searchText().isEmpty());
    EXPECT_FALSE(state->searchTimerPending());
}

// Giving a co-owner uid turns the dialog into an edit. The person is chosen from the input at
// once, so saving is possible before the contacts arrive. The loaded book then supplies the name,
// and a relationship if the input had none.
TEST_F(NetWorthCoOwnerDialogStateTest, AnEditStartsWithTheCurrentCoOwnerNamedFromTheContacts)
{
    fake.book = {contact(u"Sam Jones"_s, u"sam"_s, u"sam@example.com"_s, Relationship::partner)};
    NetWorthCoOwnerDialogInput input;
    input.coOwnerUid = u"sam"_s;
    input.coOwnerEmail = u"sam@example.com"_s;
    input.share = 70;
    auto state = open(input);
    EXPECT_EQ(state->title(), u"Edit Co-owner"_s);
    EXPECT_TRUE(state->canSave());
    ASSERT_TRUE(testing_support::waitUntil([&] { return !state->isLoading(); }));
    EXPECT_EQ(state->chosen()->name, u"Sam Jones"_s);
    // The item had no relationship: the contact's is taken.
    EXPECT_EQ(state->relationship(), Relationship::partner);
    EXPECT_EQ(state->share(), 70);

    // The same contact is still a partner in the book. The item's own relationship has to win over
    // it once the book has loaded.
    input.relationship = Relationship::businessPartner;
    auto kept = open(input);
    ASSERT_TRUE(testing_support::waitUntil([&] { return !kept->isLoading(); }));
    EXPECT_EQ(kept->relationship(), Relationship::businessPartner);
}

// A load that throws ends like one with an empty book: loading stops and the search field appears,
// so a co-owner can still be found.
TEST_F(NetWorthCoOwnerDialogStateTest, AnUnreadableContactBookFallsBackToTheSearch)
{
    fake.failContacts = true;
    auto state = open();
    ASSERT_TRUE(testing_support::waitUntil([&] { return !state->isLoading(); }));
    EXPECT_TRUE(state->showsSearchField());
}

// Runs the real dialog from search to answer. It checks that the widgets and the state stay in
// step, then that pressing Save ends showAppDialog() with the chosen person.
TEST(NetWorthCoOwnerDialogTest, SaveIsEnabledOnlyWithAPersonAndGivesTheResult)
{
    auto fake = std::make_unique<FakeSources>();
    fake->found = {user(u"abby"_s, u"abby@example.com"_s, u"Abby"_s)};
    NetWorthCoOwnerDialogInput input;
    input.signedInUid = u"me"_s;
    // A plain pointer, because the dialog is handed to showAppDialog() below and not deleted here.
    // The next test does not show its dialog that way and owns it through a unique_ptr.
    auto* dialog = new NetWorthCoOwnerDialog(input, fake->sources());
    ASSERT_TRUE(testing_support::waitUntil([&] { return !dialog->state()->isLoading(); }));
    EXPECT_FALSE(dialog->saveButton()->isEnabled());
    // Typed into the widget, not set on the state. The search below finds someone only if the
    // field passes its text on.
    dialog->searchField()->setText(u"abby"_s);
    dialog->state()->fireSearchTimer();
    ASSERT_TRUE(testing_support::waitUntil([&] { return !dialog->state()->results().empty(); }));
    dialog->state()->selectSearchResult(dialog->state()->results()[0]);
    EXPECT_TRUE(dialog->saveButton()->isEnabled());
    // The slider moves only in tens.
    EXPECT_EQ(dialog->shareSlider()->minimum(), 10);
    EXPECT_EQ(dialog->shareSlider()->maximum(), 90);
    EXPECT_EQ(dialog->shareSlider()->singleStep(), 10);
    // 63 is a value that dragging could produce. The state rounds it to 60, and the slider is
    // moved back to match, so the handle and the stored share do not drift apart.
    dialog->shareSlider()->setValue(63);
    EXPECT_EQ(dialog->state()->share(), 60);
    EXPECT_EQ(dialog->shareSlider()->value(), 60);

    std::optional<NetWorthCoOwnerResult> answer;
    // Kept apart from the answer, which is optional: this flag tells that the dialog has finished,
    // and the answer is checked afterwards. It is set last, so the answer is in place once the
    // wait ends.
    bool done = false;
    auto wait = [&]() -> QCoro::Task<> {
        answer = co_await showAppDialog<NetWorthCoOwnerResult>(dialog);
        done = true;
    };
    // Installed before the dialog is shown, so that something presses Save while the coroutine is
    // suspended. The cast holds because this test shows no other kind of dialog.
    setAppDialogResponder([](AppDialog& shown) {
        auto& coOwner = static_cast<NetWorthCoOwnerDialog&>(shown);
        coOwner.saveButton()->click();
    });
    QCoro::Task<> task = wait();
    ASSERT_TRUE(testing_support::waitUntil([&] { return done; }));
    // The responder is set through a free function and is not tied to this dialog. Left in place,
    // it would cast whatever dialog is shown next to this type.
    setAppDialogResponder({});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->uid, u"abby"_s);
    EXPECT_EQ(answer->name, u"Abby"_s);
    EXPECT_EQ(answer->share, 60);
}

// Walks through the dialog by its buttons: contact list, chosen person, back to the list, search,
// and back again. Widgets are found by object name, so renaming one in the dialog breaks this
// test.
TEST(NetWorthCoOwnerDialogTest, ClickingAContactChoosesThemAndChangeGoesBackToTheList)
{
    auto fake = std::make_unique<FakeSources>();
    fake->book = {contact(u"Sam"_s, u"sam"_s, u"sam@example.com"_s, Relationship::spouse),
        contact(u"Paper"_s, std::nullopt, u"paper@example.com"_s, Relationship::friend_)};
    NetWorthCoOwnerDialogInput input;
    input.signedInUid = u"me"_s;
    auto dialog = std::make_unique<NetWorthCoOwnerDialog>(input, fake->sources());
    ASSERT_TRUE(testing_support::waitUntil([&] { return !dialog->state()->isLoading(); }));
    QList<QPushButton*> tiles = dialog->findChildren<QPushButton*>(u"coOwnerContactTile"_s);
    ASSERT_EQ(tiles.size(), 2);
    // isVisibleTo() asks whether the widget would be visible if the dialog were shown. The dialog
    // is not on screen here, so isVisible() would be false for every child.
    EXPECT_FALSE(dialog->findChild<QWidget*>(u"coOwnerChosenBox"_s)->isVisibleTo(dialog.get()));
    EXPECT_FALSE(dialog->searchField()->isVisibleTo(dialog.get()));

    // The unlinked contact chooses nobody.
    tiles[1]->click();
    EXPECT_FALSE(dialog->saveButton()->isEnabled());
    tiles[0]->click();
    EXPECT_TRUE(dialog->saveButton()->isEnabled());
    EXPECT_TRUE(dialog->findChild<QWidget*>(u"coOwnerChosenBox"_s)->isVisibleTo(dialog.get()));
    EXPECT_EQ(dialog->findChild<QLabel*>(u"coOwnerShareLine"_s)->text(), u"Your share: 50%  ·  Sam: 50%"_s);
    EXPECT_EQ(dialog->relationshipBox()->currentText(), u"Spouse"_s);
    EXPECT_EQ(dialog->relationshipBox()->count(), 10);

    dialog->findChild<QPushButton*>(u"coOwnerChange"_s)->click();
    EXPECT_FALSE(dialog->saveButton()->isEnabled());
    EXPECT_TRUE(dialog->findChild<QWidget*>(u"coOwnerContacts"_s)->isVisibleTo(dialog.get()));
    dialog->findChild<QPushButton*>(u"coOwnerSearchOthers"_s)->click();
    EXPECT_TRUE(dialog->searchField()->isVisibleTo(dialog.get()));
    EXPECT_FALSE(dialog->findChild<QWidget*>(u"coOwnerContacts"_s)->isVisibleTo(dialog.get()));
    // Text is left in the field on purpose, to see that going back clears the widget as well as
    // the state behind it.
    dialog->searchField()->setText(u"xy"_s);
    dialog->findChild<QPushButton*>(u"coOwnerBackToContacts"_s)->click();
    EXPECT_TRUE(dialog->searchField()->text().isEmpty());
    EXPECT_TRUE(dialog->findChild<QWidget*>(u"coOwnerContacts"_s)->isVisibleTo(dialog.get()));
}

// ---- The notices ---------------------------------------------------------------

NetWorthItem coOwnedHouse()
{
    // The owner's copy of an accepted shared house. Its id is Ada's own item, while linkedItemId
    // is the copy that Bob holds. ownerShare is Ada's part, which leaves Bob 30.
    NetWorthItem item;
    item.id = u"house-ada"_s;
    item.userId = u"ada"_s;
    item.name = u"Mill House"_s;
    item.type = NetWorthItemType::primaryResidence;
    item.currentValue = 320000;
    item.coOwnerUid = u"bob"_s;
    item.coOwnerEmail = u"bob@example.com"_s;
    item.ownerShare = 70;
    item.coOwnerStatus = u"accepted"_s;
    item.coOwnerMirrored = true;
    item.linkedItemId = u"house-bob"_s;
    return item;
}

// The name falls back in steps: display name, then e-mail, then a fixed phrase. A display name of
// spaces counts as missing. The e-mail field is passed on as it is, even when empty, and having no
// account at all gives an empty uid and e-mail.
TEST(NetWorthNoticesTest, TheSenderIsNamedByNameThenEmailThenAColleague)
{
    struct Case {
        const char* displayName;
        const char* email;
        const char* named;
    };
    const std::vector<Case> cases {{"Ada Lovelace", "ada@example.com", "Ada Lovelace"},
        {"   ", "ada@example.com", "ada@example.com"}, {"", "", "A colleague"}};
    for (const Case& c : cases) {
        platform::AuthUser account;
        account.uid = u"ada"_s;
        account.displayName = QString::fromUtf8(c.displayName);
        account.email = QString::fromUtf8(c.email);
        const NetWorthNoticeSender sender = NetWorthNoticeSender::fromAccount(account);
        EXPECT_EQ(sender.name, QString::fromUtf8(c.named));
        EXPECT_EQ(sender.email, QString::fromUtf8(c.email));
        EXPECT_EQ(sender.uid, u"ada"_s);
    }
    const NetWorthNoticeSender nobody = NetWorthNoticeSender::fromAccount(std::nullopt);
    EXPECT_EQ(nobody.name, u"A colleague"_s);
    EXPECT_TRUE(nobody.uid.isEmpty());
    EXPECT_TRUE(nobody.email.isEmpty());
}

TEST(NetWorthNoticesTest, TheInvitationCarriesWhatTheMessageCentreReads)
{
    NetWorthItem item = coOwnedHouse();
    const NetWorthNoticeSender sender {u"ada"_s, u"Ada"_s, u"ada@example.com"_s};
    // The share is passed as 50 although the item says 70. The notice must carry the 50, the split
    // being offered, and derive the co-owner's part as 100 minus it; the later call with 70 gives
    // 30.
    AppNotification notice = netWorthInvitationNotice(item, 50, Relationship::friend_, sender);
    EXPECT_EQ(notice.type, u"net_worth_coowner_invite"_s);
    EXPECT_EQ(notice.title, u"Co-ownership invitation"_s);
    EXPECT_EQ(notice.body, u"Ada has invited you to co-own \"Mill House\"."_s);
    EXPECT_TRUE(notice.id.isEmpty());
    EXPECT_FALSE(notice.isRead);
    const docstore::Map& data = notice.data;
    EXPECT_EQ(data.at(u"itemId"_s).toString(), u"house-ada"_s);
    EXPECT_EQ(data.at(u"itemName"_s).toString(), u"Mill House"_s);
    EXPECT_EQ(data.at(u"itemType"_s).toString(), u"primaryResidence"_s);
    EXPECT_EQ(data.at(u"currentValue"_s).toDouble(), 320000);
    EXPECT_EQ(data.at(u"ownerShare"_s).toDouble(), 50);
    EXPECT_EQ(data.at(u"coOwnerShare"_s).toDouble(), 50);
    EXPECT_EQ(data.at(u"ownerUid"_s).toString(), u"ada"_s);
    EXPECT_EQ(data.at(u"ownerName"_s).toString(), u"Ada"_s);
    EXPECT_EQ(data.at(u"ownerEmail"_s).toString(), u"ada@example.com"_s);
    EXPECT_EQ(data.at(u"coOwnerRelationship"_s).toString(), u"friend"_s);
    // Without notes the key is left out entirely, not stored as null. The empty string further
    // down is treated the same way.
    EXPECT_FALSE(data.count(u"notes"_s));

    item.notes = u"Deeds with the solicitor"_s;
    notice = netWorthInvitationNotice(item, 70, Relationship::spouse, sender);
    EXPECT_EQ(notice.data.at(u"notes"_s).toString(), u"Deeds with the solicitor"_s);
    EXPECT_EQ(notice.data.at(u"coOwnerShare"_s).toDouble(), 30);
    item.notes = QString();
    notice = netWorthInvitationNotice(item, 70, Relationship::spouse, sender);
    EXPECT_FALSE(notice.data.count(u"notes"_s));
}

// The notice goes to the other owner, so itemId has to be Bob's "house-bob" and not Ada's
// "house-ada". The values come from the proposed content: 335000, where the item itself still says
// 320000.
TEST(NetWorthNoticesTest, AProposalNamesTheOtherCopyAndAlwaysHoldsLoanDetails)
{
    const NetWorthNoticeSender sender {u"ada"_s, u"Ada"_s, u"ada@example.com"_s};
    NetWorthProposalContent content;
    content.name = u"Mill House"_s;
    content.typeName = u"primaryResidence"_s;
    content.value = 335000;
    AppNotification notice = netWorthProposalNotice(coOwnedHouse(), content, sender);
    EXPECT_EQ(notice.type, u"net_worth_update_proposal"_s);
    EXPECT_EQ(notice.title, u"Update proposed: Mill House"_s);
    EXPECT_EQ(notice.body, u"Ada has updated \"Mill House\"."_s);
    const docstore::Map& data = notice.data;
    EXPECT_EQ(data.at(u"itemId"_s).toString(), u"house-bob"_s);
    EXPECT_EQ(data.at(u"proposerName"_s).toString(), u"Ada"_s);
    EXPECT_EQ(data.at(u"proposerUid"_s).toString(), u"ada"_s);
    EXPECT_EQ(data.at(u"name"_s).toString(), u"Mill House"_s);
    EXPECT_EQ(data.at(u"type"_s).toString(), u"primaryResidence"_s);
    EXPECT_EQ(data.at(u"currentValue"_s).toDouble(), 335000);
    // The key has to exist even without a loan, with null as its value. The update note and the
    // notes follow the other rule and are left out when missing. Asserted first because at()
    // throws for a missing key.
    ASSERT_TRUE(data.count(u"loanDetails"_s));
    EXPECT_TRUE(data.at(u"loanDetails"_s).isNull());
    EXPECT_FALSE(data.count(u"updateNote"_s));
    EXPECT_FALSE(data.count(u"notes"_s));

    docstore::Map loan;
    loan[u"principalAmount"_s] = 150000.0;
    content.loanDetails = loan;
    content.updateNote = u"Revalued"_s;
    content.notes = u"Survey done"_s;
    notice = netWorthProposalNotice(coOwnedHouse(), content, sender);
    EXPECT_EQ(notice.data.at(u"loanDetails"_s).toMap().at(u"principalAmount"_s).toDouble(), 150000);
    EXPECT_EQ(notice.data.at(u"updateNote"_s).toString(), u"Revalued"_s);
    EXPECT_EQ(notice.data.at(u"notes"_s).toString(), u"Survey done"_s);
    content.updateNote = QString();
    notice = netWorthProposalNotice(coOwnedHouse(), content, sender);
    EXPECT_FALSE(notice.data.count(u"updateNote"_s));
}

// A proposal is due when three things hold together: a co-owner, the status "accepted" and a link
// that is not empty. Each false row lacks at least one of them; the last still has a link but no
// co-owner.
TEST(NetWorthNoticesTest, OnlyAnAcceptedLinkedCoOwnershipIsProposedTo)
{
    struct Case {
        const char* name;
        std::optional<QString> coOwnerUid;
        std::optional<QString> status;
        std::optional<QString> linkedItemId;
        bool due;
    };
    const std::vector<Case> cases {
        {"accepted and linked", u"bob"_s, u"accepted"_s, u"house-bob"_s, true},
        {"pending", u"bob"_s, u"pending"_s, std::nullopt, false},
        {"declined", u"bob"_s, u"rejected"_s, std::nullopt, false},
        {"accepted without a link", u"bob"_s, u"accepted"_s, std::nullopt, false},
        {"accepted with an empty link", u"bob"_s, u"accepted"_s, QString(), false},
        {"no co-owner", std::nullopt, std::nullopt, std::nullopt, false},
        {"removed, link left", std::nullopt, std::nullopt, u"house-bob"_s, false},
    };
    for (const Case& c : cases) {
        NetWorthItem item = coOwnedHouse();
        item.coOwnerUid = c.coOwnerUid;
        item.coOwnerStatus = c.status;
        item.linkedItemId = c.linkedItemId;
        EXPECT_EQ(netWorthProposalDue(item), c.due) << c.name;
    }
}

// Saving a co-owner must not overwrite what the user wrote about a contact. The link and the
// relationship come from the choice, while the id, name, tags, notes and contact preferences stay.
// The known contact has no linked uid, so it can be matched only by e-mail.
TEST(NetWorthCoOwnerContactTest, AKnownContactKeepsWhatItsOwnerGaveIt)
{
    Contact known = contact(u"Sam J."_s, std::nullopt, u"sam@example.com"_s, Relationship::friend_);
    known.id = u"c1"_s;
    known.tags = QStringList {u"climbing"_s};
    known.notes = u"Met at the wall"_s;
    known.doNotContact.email = true;
    const std::vector<Contact> book {contact(u"Other"_s, u"x"_s, u"x@example.com"_s, std::nullopt), known};

    NetWorthCoOwnerResult chosen;
    chosen.uid = u"sam"_s;
    chosen.email = u"sam@example.com"_s;
    chosen.name = u"Samuel"_s;
    chosen.relationship = Relationship::partner;
    const Contact kept = netWorthCoOwnerContact(book, chosen);
    EXPECT_EQ(kept.id, u"c1"_s);
    EXPECT_EQ(kept.displayName, u"Sam J."_s);
    EXPECT_EQ(kept.linkedUid, u"sam"_s);
    EXPECT_EQ(kept.relationship, Relationship::partner);
    EXPECT_EQ(kept.tags, QStringList {u"climbing"_s});
    EXPECT_EQ(kept.notes, u"Met at the wall"_s);
    EXPECT_TRUE(kept.doNotContact.email);

    // The linked user wins over an e-mail match.
    std::vector<Contact> linked = book;
    // Added behind the e-mail match and with a different address. Finding it shows that the whole
    // book is checked for the uid before an e-mail match is accepted.
    linked.push_back(contact(u"Sam (linked)"_s, u"sam"_s, u"other@example.com"_s, std::nullopt));
    EXPECT_EQ(netWorthCoOwnerContact(linked, chosen).displayName, u"Sam (linked)"_s);

    // Nobody known: a new contact of the chosen person.
    const Contact added = netWorthCoOwnerContact({}, chosen);
    EXPECT_TRUE(added.id.isEmpty());
    EXPECT_EQ(added.displayName, u"Samuel"_s);
    EXPECT_EQ(added.email, u"sam@example.com"_s);
    EXPECT_EQ(added.linkedUid, u"sam"_s);
    EXPECT_EQ(added.relationship, Relationship::partner);
    EXPECT_TRUE(added.tags.isEmpty());
    // Without a name the e-mail becomes the display name, so the new contact still has something
    // to be listed under.
    chosen.name.reset();
    EXPECT_EQ(netWorthCoOwnerContact({}, chosen).displayName, u"sam@example.com"_s);
}

} // namespace

} // namespace net_worth_co_owner_dialog_test
