/*
 * Tests the screen that adds people to a group, from the lists it offers to the documents it
 * writes. The fixture fills the store with a group and some profiles; a test adds contacts, calls
 * open(), then acts through the widgets or straight through the screen's state object. Results are
 * read back from three sides: the group and user documents, the mail collection, and the banners
 * and finished signal that were recorded. Contacts must be stored before open(), which waits for
 * the known users to load. The banner queue and the dialog responder are shared beyond a test, so
 * TearDown() resets both.
 */
#include "app/features/groups/screens/add_members_screen.h"
#include "app/shared/models/document_fields.h"
#include "app/shared/services/store_access.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/card.h"

#include "tests/support/app_fixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

#include <functional>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace add_members_screen_test {

using namespace orvello;
using testing_support::await;
using testing_support::waitUntil;

namespace {

// Builds the array form in which the group document stores its user ids, keeping the order given.
docstore::Array ids(const QStringList& list)
{
    docstore::Array out;
    for (const QString& id : list)
        out.emplace_back(id);
    return out;
}

// The parts of a stored mail document that the tests compare. Several recipients would be joined
// with commas in the first field.
struct Mail {
    QString to;
    QString subject;
    QString html;
};

// Ana adds people to her group "Flat". Bea and Ben are registered; Cal is
// already a member and Bex an archived one.
class AddMembersScreenTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        me_ = signUp(QStringLiteral("ana@example.org")).uid;
        // The signed-in user needs a profile with a display name, because invitations are expected
        // to name the inviter.
        put(QStringLiteral("users/") + me_,
            fieldsOf(QStringLiteral("displayName"), QStringLiteral("Ana"), QStringLiteral("email"),
                QStringLiteral("ana@example.org"), QStringLiteral("emailNormalised"), QStringLiteral("ana@example.org")));
        profile(QStringLiteral("u_bea"), QStringLiteral("Bea"), QStringLiteral("bea@example.org"));
        // The empty name makes profile() leave displayName out, which gives a user who can only be
        // shown by address.
        profile(QStringLiteral("u_ben"), QString(), QStringLiteral("ben@example.org"));
        profile(QStringLiteral("u_cal"), QStringLiteral("Cal"), QStringLiteral("cal@example.org"));
        profile(QStringLiteral("u_bex"), QStringLiteral("Bex"), QStringLiteral("bex@example.org"));
        // Current and archived members are kept in separate arrays. Both kinds must stay out of
        // the lists, but only the first kind counts in members().
        put(QStringLiteral("groups/flat"),
            fieldsOf(QStringLiteral("name"), QStringLiteral("Flat"), QStringLiteral("members"),
                ids({me_, QStringLiteral("u_cal")}), QStringLiteral("archivedMembers"), ids({QStringLiteral("u_bex")}),
                QStringLiteral("admins"), ids({me_})));
        BannerQueue::instance().attach(&window_);
        // The queue outlives the test, so window_ is given as context: the connection ends with it
        // and the lambda cannot run on a destroyed fixture.
        QObject::connect(&BannerQueue::instance(), &BannerQueue::shown, &window_, [this](const QString& t) { banners_ << t; });
    }
    void TearDown() override
    {
        // The screen is a child of window_, but goes first, before the services it uses are torn
        // down. Deleting is harmless if no screen was opened, since the pointer is then null.
        delete screen_;
        // A responder may capture a test's local variables by reference, so it must not be left in
        // place for a later dialog.
        setAppDialogResponder({});
        BannerQueue::instance().clear();
        // The shared queue must let go of window_, which is destroyed together with the fixture.
        BannerQueue::instance().attach(nullptr);
        AppFixture::TearDown();
    }

    void profile(const QString& id, const QString& name, const QString& email)
    {
        // The address is stored twice, as given and in lower case, the second under
        // emailNormalised.
        docstore::Map data = fieldsOf(QStringLiteral("email"), email, QStringLiteral("emailNormalised"), email.toLower());
        if (!name.isEmpty())
            data[QStringLiteral("displayName")] = name;
        put(QStringLiteral("users/") + id, std::move(data));
    }
    void contact(const QString& id, const QString& name, const QString& linkedUid)
    {
        docstore::Map data = fieldsOf(QStringLiteral("displayName"), name);
        // A contact without an account has no linkedUid field at all, as opposed to an empty one.
        if (!linkedUid.isEmpty())
            data[QStringLiteral("linkedUid")] = linkedUid;
        put(QStringLiteral("users/%1/contacts/%2").arg(me_, id), std::move(data));
    }

    void open()
    {
        // The ids passed in include the archived member u_bex, so the screen leaves that user out
        // just like the current members.
        screen_ = new AddMembersScreen(QStringLiteral("flat"), QStringLiteral("Flat"),
            QStringList{me_, QStringLiteral("u_cal"), QStringLiteral("u_bex")}, &window_);
        // The spy is attached before the event loop gets a chance to run, so an early finished
        // signal would be counted too.
        finished_ = std::make_unique<QSignalSpy>(&screen_->state(), &AddMembersScreenState::finished);
        window_.resize(480, 800);
        screen_->resize(480, 800);
        window_.show();
        screen_->show();
        // Waits for the load of known users to end, whether it succeeded or failed. As this is a
        // helper, a failed assertion here leaves open() but does not by itself stop the calling
        // test.
        ASSERT_TRUE(waitUntil([this] { return !state().isLoadingKnown(); }));
    }
    AddMembersScreenState& state() { return screen_->state(); }
    QStringList listedIds() const
    {
        QStringList out;
        for (const User& u : screen_->state().listedUsers())
            out << u.id;
        return out;
    }
    void search(const QString& text)
    {
        // Setting the text marks the state as searching at once, so the wait below cannot pass
        // before the search has begun. Text made of spaces starts none and the wait returns
        // immediately.
        screen_->searchField()->setText(text);
        ASSERT_TRUE(waitUntil([this] { return !state().isSearching(); }));
    }
    // Reads the group from the store again on every call, so it shows what was written and not
    // what the screen believes.
    QStringList members() { return strings(read(QStringLiteral("groups/flat"))[QStringLiteral("members")]); }
    std::vector<Mail> mails()
    {
        std::vector<Mail> out;
        const docstore::CollectionReference mail = store().collection(QStringLiteral("mail"));
        // No order is requested from the query, so tests that expect several mails should compare
        // recipients without relying on their order.
        const docstore::QuerySnapshot snapshot = await(mail.get());
        for (const docstore::DocumentSnapshot& doc : snapshot.docs()) {
            const docstore::Map data = doc.data();
            const docstore::Map message = data.at(QStringLiteral("message")).toMap();
            out.push_back(Mail{strings(data.at(QStringLiteral("to"))).join(u','),
                message.at(QStringLiteral("subject")).toString(), message.at(QStringLiteral("html")).toString()});
        }
        return out;
    }
    // The guest profiles written so far, by name.
    std::map<QString, docstore::Map> guests()
    {
        std::map<QString, docstore::Map> out;
        const docstore::CollectionReference users = store().collection(QStringLiteral("users"));
        const docstore::QuerySnapshot snapshot = await(users.get());
        for (const docstore::DocumentSnapshot& doc : snapshot.docs()) {
            const docstore::Map data = doc.data();
            // The isPending flag is what separates a guest from a registered profile. Two guests
            // of the same name would share one entry, so tests use distinct names.
            if (fields::boolean(data, "isPending"))
                out[fields::string(data, "displayName")] = data;
        }
        return out;
    }
    QString me_;
    QWidget window_;
    // A QPointer turns null when the screen is deleted, so a test may delete it midway and
    // TearDown() can still delete without harm.
    QPointer<AddMembersScreen> screen_;
    std::unique_ptr<QSignalSpy> finished_;
    QStringList banners_;
};

TEST_F(AddMembersScreenTest, KnownUsersComeFromLinkedContactsAndLeaveOutTheGroupsMembers)
{
    // Of these four contacts only the first can be offered: the second is a member, the third is
    // archived and the fourth has no account to add.
    contact(QStringLiteral("c1"), QStringLiteral("Bea"), QStringLiteral("u_bea"));
    contact(QStringLiteral("c2"), QStringLiteral("Cal"), QStringLiteral("u_cal"));
    contact(QStringLiteral("c3"), QStringLiteral("Bex"), QStringLiteral("u_bex"));
    contact(QStringLiteral("c4"), QStringLiteral("Dora without an account"), QString());
    open();

    EXPECT_EQ(state().listArea(), AddMembersScreenState::ListArea::known);
    EXPECT_EQ(listedIds(), QStringList{QStringLiteral("u_bea")});
    auto* row = screen_->findChild<Card*>(QStringLiteral("userRow_u_bea"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("rowSubtitle"))->text(), QStringLiteral("bea@example.org"));
    EXPECT_EQ(screen_->findChild<Card*>(QStringLiteral("userRow_u_cal")), nullptr);
    EXPECT_FALSE(screen_->addButton()->isEnabled());
    EXPECT_EQ(screen_->addButton()->text(), QStringLiteral("Select members to add"));

    // Emits the card's signal directly, which tests the selection without depending on the row's
    // position or on mouse events.
    emit row->clicked();
    EXPECT_TRUE(row->findChild<QCheckBox*>(QStringLiteral("userCheck"))->isChecked());
    EXPECT_TRUE(screen_->addButton()->isEnabled());
    EXPECT_EQ(screen_->addButton()->text(), QStringLiteral("Add selected (1)"));
}

TEST_F(AddMembersScreenTest, WithoutLinkedContactsOrWhenTheyCannotBeReadTheAreaSaysSo)
{
    contact(QStringLiteral("c4"), QStringLiteral("Dora"), QString());
    open();
    EXPECT_EQ(state().listArea(), AddMembersScreenState::ListArea::noKnown);
    EXPECT_EQ(screen_->messageLabel()->text(), QStringLiteral("No known users found.\nType an email to search all users."));
    // open() overwrites screen_, and TearDown() deletes only the latest one, so the first screen
    // has to go before the second is made.
    delete screen_;

    contact(QStringLiteral("c1"), QStringLiteral("Bea"), QStringLiteral("u_bea"));
    // Bea is linked by now and would be listed if the read worked, so an empty area proves that
    // the failure itself was handled. Reads are switched back on as soon as the load has ended.
    setReadsFail(true);
    open();
    setReadsFail(false);
    EXPECT_EQ(state().listArea(), AddMembersScreenState::ListArea::noKnown);
}

TEST_F(AddMembersScreenTest, SearchWaitsForTheDebounceAndNeverOffersMembers)
{
    open();
    struct Case {
        const char* text;
        QStringList found;
        const char* message; // the no-match message, when nothing is listed
    };
    const std::vector<Case> cases{
        {"be", {QStringLiteral("u_bea"), QStringLiteral("u_ben")}, nullptr}, // Bex is an archived member
        {"  BEN ", {QStringLiteral("u_ben")}, nullptr},
        {"b", {}, "No users found matching \"b\""},
        {"   ", {}, "No users found matching \"   \""},
        {"cal@", {}, "No users found matching \"cal@\""}, // a member
    };
    for (const Case& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        // Sets the field directly and not through search(), because the next check has to see the
        // state before the wait.
        screen_->searchField()->setText(text);
        // Spaces alone start no search at all.
        EXPECT_EQ(state().isSearching(), !text.trimmed().isEmpty()) << c.text;
        ASSERT_TRUE(waitUntil([this] { return !state().isSearching(); })) << c.text;
        EXPECT_EQ(listedIds(), c.found) << c.text;
        if (c.message) {
            EXPECT_EQ(state().listArea(), AddMembersScreenState::ListArea::noMatches) << c.text;
            EXPECT_EQ(screen_->messageLabel()->text(), QString::fromLatin1(c.message)) << c.text;
        }
    }
    // A guest found by the search carries its tag.
    put(QStringLiteral("users/u_bet"),
        fieldsOf(QStringLiteral("displayName"), QStringLiteral("Betty"), QStringLiteral("email"), QStringLiteral("bet@example.org"),
            QStringLiteral("emailNormalised"), QStringLiteral("bet@example.org"), QStringLiteral("isPending"), true));
    search(QStringLiteral("bet"));
    auto* guest = screen_->findChild<Card*>(QStringLiteral("userRow_u_bet"));
    ASSERT_NE(guest, nullptr);
    EXPECT_NE(guest->findChild<QLabel*>(QStringLiteral("guestTag")), nullptr);
    // Bea was listed for "be" earlier in this test; her row has to be gone once newer results
    // replace it.
    EXPECT_EQ(screen_->findChild<Card*>(QStringLiteral("userRow_u_bea")), nullptr);
    // The row of a user without a display name shows the address as its
    // title, no second line and no tag.
    search(QStringLiteral("ben"));
    auto* row = screen_->findChild<Card*>(QStringLiteral("userRow_u_ben"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("rowTitle"))->text(), QStringLiteral("ben@example.org"));
    EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("rowSubtitle")), nullptr);
    EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("guestTag")), nullptr);

    // Clearing ends the search without a wait and returns to the known users. This test stores no
    // contacts, so that list is empty and its own message area shows.
    screen_->searchField()->clear();
    EXPECT_FALSE(state().isSearching());
    EXPECT_EQ(state().listArea(), AddMembersScreenState::ListArea::noKnown);
}

// A user ticked among earlier results stays ticked and is added; only the
// ones still found get the e-mail. Their profiles are not written.
TEST_F(AddMembersScreenTest, AddsEveryTickedUserAndMailsThoseStillListed)
{
    contact(QStringLiteral("c1"), QStringLiteral("Bea"), QStringLiteral("u_bea"));
    open();
    // Kept for the comparison at the end, which proves that being added leaves a registered user's
    // profile untouched.
    const docstore::Map beaBefore = read(QStringLiteral("users/u_bea"));
    state().setSelected(QStringLiteral("u_bea"), true);
    search(QStringLiteral("ben"));
    state().setSelected(QStringLiteral("u_ben"), true);
    // Finds nobody, so Ben drops out of the results. Bea remains reachable through her linked
    // contact, which is why she alone gets a mail below while both are added.
    search(QStringLiteral("zz"));
    EXPECT_EQ(screen_->addButton()->text(), QStringLiteral("Add selected (2)"));

    screen_->addButton()->click();
    ASSERT_TRUE(waitUntil([this] { return finished_->count() == 1; }));
    // Both lists are sorted before comparing, since the order in which members are appended is not
    // part of the promise.
    QStringList now = members();
    now.sort();
    QStringList expected{me_, QStringLiteral("u_cal"), QStringLiteral("u_bea"), QStringLiteral("u_ben")};
    expected.sort();
    EXPECT_EQ(now, expected);
    const std::vector<Mail> sent = mails();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].to, QStringLiteral("bea@example.org"));
    EXPECT_EQ(sent[0].subject, QStringLiteral("You've been added to Flat on Orvello"));
    EXPECT_EQ(banners_, QStringList{QStringLiteral("2 members added")});
    EXPECT_EQ(read(QStringLiteral("users/u_bea")), beaBefore);
}

TEST_F(AddMembersScreenTest, AFailedAddKeepsTheScreenAndItsSelection)
{
    contact(QStringLiteral("c1"), QStringLiteral("Bea"), QStringLiteral("u_bea"));
    open();
    // With the group's document gone the add has nothing to update and fails. It is removed only
    // after open(), so the screen itself has loaded normally.
    await(store().doc(QStringLiteral("groups/flat")).remove());
    state().setSelected(QStringLiteral("u_bea"), true);
    screen_->addButton()->click();
    // Waits for the banner because a failed add emits no finished signal that could be waited for.
    ASSERT_TRUE(waitUntil([this] { return !banners_.isEmpty(); }));
    EXPECT_TRUE(banners_.first().startsWith(QStringLiteral("Error adding members: "))) << banners_.first().toStdString();
    EXPECT_EQ(finished_->count(), 0);
    EXPECT_FALSE(state().isAdding());
    EXPECT_TRUE(screen_->addButton()->isEnabled());
    // The selection survives the failure, so the user can press the button again without ticking
    // anyone a second time.
    EXPECT_EQ(state().selectedIds(), QStringList{QStringLiteral("u_bea")});
    EXPECT_TRUE(mails().empty());
}

// A plain TEST without the fixture: the functions called are static and work on their arguments
// alone.
TEST(AddMembersGuestEntries, AreCheckedBeforeAnythingIsWritten)
{
    const std::vector<GuestEntryInput> entries{
        {QString(), QString()},
        {QStringLiteral("   "), QStringLiteral("not an address")}, // the address message replaces the name's
        {QStringLiteral("Dana"), QStringLiteral("dana@")},
        {QStringLiteral("Dana"), QStringLiteral(" dana@example.org ")},
        {QStringLiteral("Eve"), QString()},
    };
    // Yields one message per entry, in the same order, and an empty string where the entry is
    // valid. The fourth passes because spaces around an address are ignored, and the fifth because
    // an address is optional.
    EXPECT_EQ(AddMembersScreenState::validateGuestEntries(entries),
        (QStringList{QStringLiteral("Name is required"), QStringLiteral("Enter a valid email address"),
            QStringLiteral("Enter a valid email address"), QString(), QString()}));
    EXPECT_EQ(AddMembersScreenState::confirmLabel(1), QStringLiteral("Add member"));
    EXPECT_EQ(AddMembersScreenState::confirmLabel(2), QStringLiteral("Add 2 members"));
    // The count agrees with its noun, one or many.
    EXPECT_EQ(AddMembersScreenState::addedText(1), QStringLiteral("1 member added"));
    EXPECT_EQ(AddMembersScreenState::addedText(3), QStringLiteral("3 members added"));
}

// A guest with an address gets a placeholder holding it and an invitation
// naming the inviter; one without gets neither address nor e-mail. An
// address that a registered account already uses changes that account in
// no way.
TEST_F(AddMembersScreenTest, GuestsGetAPlaceholderAndAnInvitationOnlyWithAnAddress)
{
    open();
    const docstore::Map beaBefore = read(QStringLiteral("users/u_bea"));
    // Called on the state directly, without the dialog. Since await returns when the whole
    // operation is over, the checks below need no further waiting.
    await(state().createNewMembers({{QStringLiteral("Dana"), QString()},
        {QStringLiteral("Eve"), QStringLiteral("Eve@Example.org")},
        {QStringLiteral("Beatrice"), QStringLiteral("bea@example.org")}}));

    EXPECT_EQ(finished_->count(), 1);
    EXPECT_EQ(banners_, QStringList{QStringLiteral("3 members added")});
    const std::map<QString, docstore::Map> made = guests();
    // Three entries for three guests: Beatrice gets her own placeholder even though her address
    // belongs to Bea's account. A smaller map must stop the test, as at() throws on a missing
    // name.
    ASSERT_EQ(made.size(), 3u);
    const docstore::Map& dana = made.at(QStringLiteral("Dana"));
    EXPECT_FALSE(dana.contains(QStringLiteral("email")));
    EXPECT_FALSE(dana.contains(QStringLiteral("emailNormalised")));
    const docstore::Map& eve = made.at(QStringLiteral("Eve"));
    // The address keeps the capitals that were typed; only the normalised copy is in lower case.
    EXPECT_EQ(fields::string(eve, "email"), QStringLiteral("Eve@Example.org"));
    EXPECT_EQ(fields::string(eve, "emailNormalised"), QStringLiteral("eve@example.org"));
    EXPECT_EQ(strings(eve.at(QStringLiteral("invitedToGroups"))), QStringList{QStringLiteral("flat")});
    EXPECT_TRUE(eve.at(QStringLiteral("createdAt")).isTimestamp());

    // Every placeholder is in the group.
    const QStringList now = members();
    // The group began with two current members, and three placeholders make five. The archived
    // member is held in another field and is not counted.
    EXPECT_EQ(now.size(), 5);
    const std::vector<Mail> sent = mails();
    // Eve and Beatrice have an address and get a mail each; Dana has none and gets nothing.
    ASSERT_EQ(sent.size(), 2u);
    QStringList to;
    for (const Mail& m : sent) {
        to << m.to;
        EXPECT_EQ(m.subject, QStringLiteral("You've been invited to join Flat on Orvello"));
        EXPECT_TRUE(m.html.contains(QStringLiteral("Ana"))) << m.html.toStdString();
    }
    // QString compares by character code, so the capital E sorts ahead of the small b, and the
    // expected list is written in that order.
    to.sort();
    EXPECT_EQ(to, (QStringList{QStringLiteral("Eve@Example.org"), QStringLiteral("bea@example.org")}));
    EXPECT_EQ(read(QStringLiteral("users/u_bea")), beaBefore);
}

TEST_F(AddMembersScreenTest, GuestsThatCannotBeAddedAreNamedAndTheScreenStays)
{
    open();
    // Without its group document neither guest can be added, so the banner reports none added and
    // lists both names in the order they were entered.
    await(store().doc(QStringLiteral("groups/flat")).remove());
    await(state().createNewMembers({{QStringLiteral("Dana"), QString()}, {QStringLiteral("Eve"), QString()}}));
    EXPECT_EQ(banners_, QStringList{QStringLiteral("0 added. Failed: Dana, Eve")});
    EXPECT_EQ(finished_->count(), 0);
    EXPECT_FALSE(state().isAdding());
}

// The dialog as a person uses it: a blank name is refused in place, a second
// entry brings remove buttons and a plural label, and the confirmed guest is
// written.
TEST_F(AddMembersScreenTest, TheCreateDialogChecksItsEntriesAndCreatesTheGuest)
{
    open();
    QStringList labels;
    // Both flags start as the opposite of what is expected, so the test also fails if the
    // responder never runs.
    bool removeShownWithTwo = false;
    bool removeShownWithOne = true;
    QString errorAfterBlank;
    // The responder plays the user's part inside the dialog. It captures the locals by reference,
    // which holds because the test waits for the finish before it returns.
    setAppDialogResponder([&](AppDialog& d) {
        auto* confirm = d.findChild<QPushButton*>(QStringLiteral("confirmButton"));
        labels << confirm->text();
        // Confirming with a blank entry must leave the dialog open, as the steps that follow go on
        // using the same dialog and button.
        confirm->click();
        errorAfterBlank = d.findChild<QLabel*>(QStringLiteral("guestError"))->text();
        d.findChild<QPushButton*>(QStringLiteral("addAnotherPerson"))->click();
        labels << confirm->text();
        const QList<QToolButton*> removes = d.findChildren<QToolButton*>(QStringLiteral("removeGuest"));
        // isHidden() reports whether the button itself was hidden, regardless of its parents, so
        // the check works even if the dialog is not on screen.
        removeShownWithTwo = removes.size() == 2 && !removes[0]->isHidden() && !removes[1]->isHidden();
        // Removes the second entry. Only the first button is used after this, since the second may
        // go away with its entry.
        removes[1]->click();
        labels << confirm->text();
        removeShownWithOne = !removes[0]->isHidden();
        auto* name = d.findChild<QLineEdit*>(QStringLiteral("guestName"));
        // Filled in after the blank attempt, so the second confirm shows that an earlier refusal
        // does not block a valid entry.
        name->setText(QStringLiteral("Dana"));
        confirm->click();
    });
    emit screen_->createRow()->clicked();
    ASSERT_TRUE(waitUntil([this] { return finished_->count() == 1; }));

    EXPECT_EQ(labels, (QStringList{QStringLiteral("Add member"), QStringLiteral("Add 2 members"), QStringLiteral("Add member")}));
    EXPECT_EQ(errorAfterBlank, QStringLiteral("Name is required"));
    EXPECT_TRUE(removeShownWithTwo);
    EXPECT_FALSE(removeShownWithOne);
    EXPECT_EQ(guests().count(QStringLiteral("Dana")), 1u);
    // A single guest is announced by name, unlike the count shown for several. No address was
    // entered, so no invitation is sent either.
    EXPECT_EQ(banners_, QStringList{QStringLiteral("Dana added")});
    EXPECT_TRUE(mails().empty());
}

} // namespace

} // namespace add_members_screen_test
