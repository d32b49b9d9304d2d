/*
 * Exercises the contact book and the find screen from request to deletion, mostly through their
 * state objects and partly through real widgets. A request begins on the find screen as Alice,
 * lands in the store as contact, notification and mail, and is then answered from Bob's book,
 * after which both users' documents are compared. Further tests cover guest profiles, the
 * debounced search, the balance guard on deleting, the row layout, and archiving with undo.
 * Banners and dialogs pass through global objects, so small loggers hook into them for the length
 * of a scope and unhook on leaving it.
 */
#include "app/features/contacts/screens/contact_directory_screen.h"
#include "app/features/contacts/screens/find_contact_screen.h"
#include "app/shared/models/expense.h"
#include "app/shared/models/expense_split.h"
#include "app/shared/services/firestore_expense_repository.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/empty_state_guide.h"
#include "app/features/contacts/widgets/contact_tiles_list.h"
#include "tests/app/shared/requests/two_accounts_fixture.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTest>
#include <QTimer>

using namespace orvello;
using namespace Qt::StringLiterals;
using testing_support::await;
using testing_support::waitUntil;

namespace {

// Every banner the screens show, in order; each is closed at once so the
// next one follows.
class BannerLog {
public:
    BannerLog()
    {
        host_.resize(800, 600);
        // The queue is shared by the whole process, so leftovers from earlier work are dropped
        // before this log starts listening.
        BannerQueue::instance().clear();
        BannerQueue::instance().attach(&host_);
        // The connection has no receiver object that would end it, and its lambda uses this. That
        // is why the handle is kept and the destructor disconnects it.
        connection_ = QObject::connect(&BannerQueue::instance(), &BannerQueue::shown, [this](const QString& text) {
            texts << text;
            // Hiding is put off to the next turn of the event loop, so that the queue is not
            // changed while it is still emitting shown.
            QTimer::singleShot(0, [] { BannerQueue::instance().hideCurrent(); });
        });
    }
    // Disconnecting comes first so that clearing cannot reach the log any more. The queue outlives
    // this object and must let go of the host widget before that member is destroyed.
    ~BannerLog()
    {
        QObject::disconnect(connection_);
        BannerQueue::instance().clear();
        BannerQueue::instance().attach(nullptr);
    }
    // Succeeds at once if the text was shown earlier, as nothing is removed from the log. It
    // cannot tell a second showing of the same text from the first.
    bool waitFor(const QString& text) { return waitUntil([&] { return texts.contains(text); }); }
    QStringList texts;

private:
    QWidget host_;
    QMetaObject::Connection connection_;
};

// The dialogs the screens open, answered by `answer`; their titles and
// messages are kept.
class DialogLog {
public:
    explicit DialogLog(std::function<void(AppDialog&)> answer)
    {
        // The responder holds a pointer to this log, so the log must stay alive and in place until
        // its destructor clears it. Clearing leaves no responder at all and does not bring back an
        // earlier one.
        setAppDialogResponder([this, answer](AppDialog& dialog) {
            titles << dialog.title();
            // A dialog without a message adds an empty string, which keeps titles and messages in
            // step by index.
            messages << (dialog.messageLabel() ? dialog.messageLabel()->text() : QString());
            answer(dialog);
        });
    }
    ~DialogLog() { setAppDialogResponder({}); }
    QStringList titles;
    QStringList messages;
};

// Says yes to every dialog, refusals included. A contact that survives a refusal was therefore
// kept by the guard and not by a cancelled question.
void confirm(AppDialog& dialog) { dialog.finishWith(QVariant(true)); }

std::vector<docstore::DocumentSnapshot> notificationsOf(docstore::DocumentStore& store, const QString& uid)
{
    return await(store.collection(u"users/%1/notifications"_s.arg(uid)).get()).docs();
}

} // namespace

// Two registered accounts with complete profiles, plus helpers to open a book as the signed-in
// user and to read anyone's documents directly from the store.
class ContactBookTest : public TwoAccountsTest {
protected:
    void SetUp() override
    {
        TwoAccountsTest::SetUp();
        // Shortens the repository's wait for a sign-in to 10 ms so that the tests are not held up
        // by it.
        UserRepository::setSignInWaitForTesting(std::chrono::milliseconds(10));
        // Both profiles as registration leaves them.
        put(u"users/"_s + alice_, profile(u"alice@example.com"_s, u"Alice"_s));
        put(u"users/"_s + bob_, profile(u"bob@example.com"_s, u"Bob"_s));
    }

    // Builds a users document. The normalised email is the lower-case form, and only a guest
    // carries isPending; for a registered account the key is absent instead of false.
    static docstore::Map profile(const QString& email, const QString& name, bool guest = false)
    {
        docstore::Map m;
        m[u"email"_s] = email;
        m[u"emailNormalised"_s] = email.toLower();
        m[u"displayName"_s] = name;
        if (guest)
            m[u"isPending"_s] = true;
        return m;
    }

    // A started book for whoever is signed in, with navigation recorded.
    std::unique_ptr<ManageContactsScreenState> openBook()
    {
        auto state = std::make_unique<ManageContactsScreenState>();
        ManageContactsScreenState::Navigation nav;
        // Records the two destinations that the tap test checks, in tap order. Finding and
        // household do nothing, yet are still given so that every destination has a callable.
        nav.openDetail = [this](const Contact& c) { opened << u"detail:"_s + c.displayName; };
        nav.openForm = [this](const Contact& c) { opened << u"form:"_s + c.displayName; };
        nav.openFind = [](const std::vector<Contact>&) { };
        nav.openHousehold = [] { };
        state->setNavigation(std::move(nav));
        state->start();
        // Waits for the balances as well as the contacts, so that a test does not look at rows
        // while the opening load is still under way. EXPECT is used because ASSERT needs a
        // function returning void.
        EXPECT_TRUE(waitUntil([&] { return !state->loading() && state->balancesLoaded(); }));
        return state;
    }

    // Goes to the documents and not through a screen, so either user's book can be checked no
    // matter who is signed in.
    std::vector<Contact> bookOf(const QString& uid)
    {
        std::vector<Contact> out;
        for (const docstore::DocumentSnapshot& d : docsOf(u"users/%1/contacts"_s.arg(uid)))
            out.push_back(Contact::fromJson(d.data(), d.id()));
        return out;
    }

    // Alice asks Bob through the find screen, as a person would.
    void aliceRequestsBob(BannerLog& banners)
    {
        signInAsAlice();
        FindContactScreenState find({}, ContactRepository());
        bool closed = false;
        find.setCloser([&] { closed = true; });
        // The domain is loaded before typing, since the search offers colleagues at the user's own
        // domain.
        await(find.loadCurrentUserDomain());
        find.onSearchChanged(u"bob"_s);
        // The search is debounced, so "not searching" might already hold before it begins. Waiting
        // for the run counter too makes sure the results belong to this text.
        ASSERT_TRUE(waitUntil([&] { return find.searchesRun() == 1 && !find.searching(); }));
        // A failed ASSERT leaves only this helper; the calling test carries on with its own
        // checks. On success Alice is still signed in, so callers switch to Bob themselves.
        ASSERT_EQ(find.results().size(), 1u);
        await(find.sendContactRequest(find.results()[0]));
        EXPECT_TRUE(closed);
        EXPECT_TRUE(banners.waitFor(u"Request sent to Bob."_s));
    }

    QStringList opened;
};

TEST_F(ContactBookTest, ARequestAcceptedLinksBothBooksAndTellsTheSender)
{
    BannerLog banners;
    aliceRequestsBob(banners);
    // Before Bob answers, Alice already holds a contact for him, marked pending and tied to the
    // request by its id.
    const std::vector<Contact> aliceBook = bookOf(alice_);
    ASSERT_EQ(aliceBook.size(), 1u);
    EXPECT_EQ(aliceBook[0].contactStatus, ContactRequestStatus::pending);
    EXPECT_TRUE(aliceBook[0].contactRequestId);
    ASSERT_EQ(notificationsOf(store(), bob_).size(), 1u);
    EXPECT_EQ(notificationsOf(store(), bob_)[0].data().at(u"type"_s).toString(), u"contact_request"_s);
    const auto mail = docsOf(u"mail"_s);
    ASSERT_EQ(mail.size(), 1u);

    signInAsBob();
    auto book = openBook();
    ASSERT_TRUE(waitUntil([&] { return book->contactRequests().size() == 1; }));
    // Only the first two rows are fixed here, the heading with its count and the request itself.
    // Whatever follows them is left open.
    ASSERT_GE(book->rows().size(), 2u);
    EXPECT_EQ(book->rows()[0].text, u"Contact Requests (1)"_s);
    EXPECT_EQ(book->rows()[1].kind, DirectoryRow::Kind::contactRequest);

    await(book->acceptRequest(book->contactRequests()[0]));
    EXPECT_TRUE(banners.waitFor(
        u"Contact request accepted — Alice can now see your profile per your sharing settings."_s));
    // The lists catch up with the store on their own, so the move from request to contact is
    // waited for and not expected right after the call.
    ASSERT_TRUE(waitUntil([&] { return book->contactRequests().isEmpty() && book->contacts().size() == 1; }));
    EXPECT_EQ(book->contacts()[0].linkedUid, alice_);
    EXPECT_TRUE(notificationsOf(store(), bob_)[0].data().at(u"isRead"_s).toBool()) << "the request's notice is read";

    // Read again, because the earlier copy of Alice's book was taken before the request was
    // accepted.
    const std::vector<Contact> aliceAfter = bookOf(alice_);
    EXPECT_EQ(aliceAfter[0].contactStatus, ContactRequestStatus::accepted);
    EXPECT_EQ(aliceAfter[0].linkedUid, bob_);
    const auto told = notificationsOf(store(), alice_);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].data().at(u"type"_s).toString(), u"contact_accepted"_s);
    EXPECT_EQ(told[0].data().at(u"body"_s).toString(), u"bob@example.com accepted your contact request."_s);
}

TEST_F(ContactBookTest, ADeclinedRequestUnlinksTheSenderAndMakesNoGuestForThem)
{
    BannerLog banners;
    aliceRequestsBob(banners);

    signInAsBob();
    DialogLog dialogs(confirm);
    {
        // Bob's book is confined to this block, so it no longer exists when the test signs in as
        // Alice further down.
        auto book = openBook();
        ASSERT_TRUE(waitUntil([&] { return book->contactRequests().size() == 1; }));
        await(book->rejectRequest(book->contactRequests()[0]));
        EXPECT_EQ(dialogs.titles, QStringList{u"Decline request"_s});
        EXPECT_EQ(dialogs.messages, QStringList{u"Decline contact request from Alice?"_s});
        EXPECT_TRUE(banners.waitFor(u"Request declined."_s));
    }
    EXPECT_TRUE(bookOf(bob_).empty());
    const std::vector<Contact> aliceBook = bookOf(alice_);
    ASSERT_EQ(aliceBook.size(), 1u);
    // A declined request is not deleted from the sender's book. The contact stays with the status
    // rejected and loses its link to Bob.
    EXPECT_EQ(aliceBook[0].contactStatus, ContactRequestStatus::rejected);
    EXPECT_FALSE(aliceBook[0].linkedUid);
    EXPECT_EQ(notificationsOf(store(), alice_).at(0).data().at(u"type"_s).toString(), u"contact_rejected"_s);

    // Alice opens her book again: the declined contact stays unlinked.
    signInAsAlice();
    // A guest made for the declined contact would show up as one more users document, so the count
    // is taken before Alice's book is opened.
    const std::size_t usersBefore = docsOf(u"users"_s).size();
    auto book = openBook();
    // Awaited explicitly, so the comparison below is not made while a migration could still be
    // running.
    await(book->migrateLocalContacts());
    EXPECT_EQ(docsOf(u"users"_s).size(), usersBefore);
    EXPECT_FALSE(bookOf(alice_)[0].linkedUid);
}

TEST_F(ContactBookTest, AContactKeptByHandGetsOneGuestEvenFromTwoOpeningsAtOnce)
{
    signInAsAlice();
    // No linkedUid is written, which is what makes this a contact kept by hand and a candidate for
    // a guest.
    docstore::Map local;
    local[u"displayName"_s] = u"Gran"_s;
    local[u"email"_s] = u"gran@elsewhere.test"_s;
    const QString id = putContact(alice_, local);
    const std::size_t usersBefore = docsOf(u"users"_s).size();

    ManageContactsScreenState first;
    ManageContactsScreenState second;
    // Both tasks are started before either is awaited, and each runs as far as its first
    // suspension, so the two migrations overlap. Awaiting the first before creating the second
    // would test them one after the other and miss the race.
    QCoro::Task<> a = first.migrateLocalContacts();
    QCoro::Task<> b = second.migrateLocalContacts();
    await(std::move(a));
    await(std::move(b));

    // Two guests would give usersBefore + 2. The contact must also point at the one that was made,
    // which the following reads confirm.
    EXPECT_EQ(docsOf(u"users"_s).size(), usersBefore + 1);
    const docstore::Map stored = read(u"users/%1/contacts/%2"_s.arg(alice_, id));
    const QString guest = stored.at(u"linkedUid"_s).toString();
    const docstore::Map guestProfile = read(u"users/"_s + guest);
    EXPECT_TRUE(guestProfile.at(u"isPending"_s).toBool());
    EXPECT_EQ(guestProfile.at(u"displayName"_s).toString(), u"Gran"_s);
}

TEST_F(ContactBookTest, TheColleagueSearchOffersOnlyRegisteredAccountsAtTheOwnDomain)
{
    // Three decoys that all match "bo": a guest at the right domain, an account at a subdomain and
    // one at another domain. Each would slip through if just one of the conditions were dropped.
    put(u"users/guest"_s, profile(u"bobby.guest@example.com"_s, u"Guest Bobby"_s, true));
    put(u"users/sub"_s, profile(u"bobsub@dept.example.com"_s, u"Sub Bob"_s));
    put(u"users/other"_s, profile(u"bob@other.test"_s, u"Other Bob"_s));
    signInAsAlice();

    const std::vector<User> found = await(UserRepository().searchColleagues(u"bo"_s));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].id, bob_);
    EXPECT_TRUE(await(UserRepository().searchColleagues(u"al"_s)).empty()) << "the user never finds themself";

    // A known contact (same address in other letters) is not offered again.
    Contact known(u"Bobby"_s);
    known.email = u"BOB@example.com"_s;
    FindContactScreenState find({known}, ContactRepository());
    await(find.loadCurrentUserDomain());
    EXPECT_EQ(find.domainHint(), u"Connections with @example.com users will appear below."_s);
    find.onSearchChanged(u"bo"_s);
    ASSERT_TRUE(waitUntil([&] { return find.searchesRun() == 1 && !find.searching(); }));
    EXPECT_TRUE(find.results().empty());
    ASSERT_EQ(find.matchingContacts().size(), 1u);
    // The result list is empty, yet "not found" stays off, because the person was found among the
    // known contacts.
    EXPECT_FALSE(find.showsNotFound());
}

TEST_F(ContactBookTest, QuickTypingRunsOneSearchForTheLastText)
{
    signInAsAlice();
    FindContactScreenState find({}, ContactRepository());
    await(find.loadCurrentUserDomain());

    find.onSearchChanged(u"b"_s);
    EXPECT_FALSE(find.showsNotFound()) << "one character never searches";
    // The two texts follow each other with no event loop in between, so the timer for "bo" cannot
    // fire before "bob" replaces it.
    find.onSearchChanged(u"bo"_s);
    find.onSearchChanged(u"bob"_s);
    ASSERT_TRUE(waitUntil([&] { return find.searchesRun() == 1 && !find.searching(); }));
    // Stays a full debounce period and 100 ms longer, so that a stray second search would have run
    // and raised the counter.
    QTest::qWait(FindContactScreenState::kDebounceMs + 100);
    EXPECT_EQ(find.searchesRun(), 1);
    ASSERT_EQ(find.results().size(), 1u);
    EXPECT_EQ(find.results()[0].email, u"bob@example.com"_s);

    // The counter is cumulative, so this search is awaited as the second run.
    find.onSearchChanged(u"zz"_s);
    ASSERT_TRUE(waitUntil([&] { return find.searchesRun() == 2 && !find.searching(); }));
    EXPECT_TRUE(find.showsNotFound());
}

TEST_F(ContactBookTest, InvitingWithoutAFullAddressSendsNothing)
{
    BannerLog banners;
    signInAsAlice();
    FindContactScreenState find({}, ContactRepository());
    // A bare name is enough to search for but is no address, so the invitation stops at a banner
    // and no mail document is written.
    find.onSearchChanged(u"zoe"_s);
    await(find.inviteNonAppUser());
    EXPECT_TRUE(banners.waitFor(u"Enter a full email address to send an invitation."_s));
    EXPECT_TRUE(docsOf(u"mail"_s).empty());

    find.onSearchChanged(u"zoe@far.test"_s);
    await(find.inviteNonAppUser());
    EXPECT_TRUE(banners.waitFor(u"Invitation sent to zoe@far.test."_s));
    EXPECT_EQ(docsOf(u"mail"_s).size(), 1u);
    // The field is emptied after an invitation went out, and the same state has recovered from the
    // refused attempt before it.
    EXPECT_TRUE(find.text().isEmpty());
}

// Alice shares a group with another user, with one expense whose split
// leaves Alice `aliceBalance` to the good (negative: she owes it).
class DeleteGuardTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        alice_ = signUp(u"alice@example.com"_s).uid;
    }

    // The sign picks who pays and the whole amount is put on the other one. For -0.01 the other
    // user pays 0.01 and Alice is the debtor. Each value of other gets a group of its own, so
    // balances from several calls in one test do not add up.
    Contact contactWithBalance(const QString& other, double aliceBalance)
    {
        docstore::Map group;
        group[u"members"_s] = docstore::Array{docstore::Value(alice_), docstore::Value(other)};
        put(u"groups/g-"_s + other, group);
        const double amount = std::abs(aliceBalance);
        const QString payer = aliceBalance >= 0 ? alice_ : other;
        const QString debtor = aliceBalance >= 0 ? other : alice_;
        Expense e(QString(), u"g-"_s + other, u"Lunch"_s, amount, payer, QDateTime(QDate(2025, 1, 2), QTime(12, 0)));
        e.currencyCode = u"GBP"_s;
        std::vector<ExpenseSplit> splits{ExpenseSplit(QString(), QString(), debtor, amount)};
        await(FirestoreExpenseRepository().addExpenseWithSplits(u"g-"_s + other, e, splits));
        // The contact is named Bob whatever the id, which lets one expected message serve all the
        // cases.
        return contact(u"Bob"_s, other);
    }

    // Saves through the repository and keeps the id it returns, as kept() needs that id to find
    // the document.
    Contact contact(const QString& name, std::optional<QString> linkedUid)
    {
        Contact c(name, std::move(linkedUid));
        c.id = await(ContactRepository().addContact(c));
        return c;
    }

    bool kept(const Contact& c) { return exists(u"users/%1/contacts/%2"_s.arg(alice_, c.id)); }

    QString alice_;
};

TEST_F(DeleteGuardTest, AnOutstandingBalanceOfACentEitherWayRefusesTheDelete)
{
    struct Case {
        QString other;
        double balance;
        bool refused;
    };
    const Case cases[] = {
        {u"owes"_s, 0.01, true}, {u"owed"_s, -0.01, true}, {u"dust"_s, 0.004, false}, {u"dustOwed"_s, -0.004, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.balance);
        // The logs are made anew for each case. Their lists start empty, so the comparisons below
        // cover this case alone.
        BannerLog banners;
        const Contact bob = contactWithBalance(c.other, c.balance);
        DialogLog dialogs(confirm);
        ManageContactsScreenState book;
        await(book.confirmDelete(bob));
        if (c.refused) {
            // Comparing the whole list shows that the refusal was the only dialog and that no
            // confirmation came after it.
            EXPECT_EQ(dialogs.titles, QStringList{u"Cannot delete contact"_s});
            EXPECT_EQ(dialogs.messages,
                QStringList{u"Bob has an outstanding balance. Please settle all balances before deleting."_s});
            EXPECT_TRUE(kept(bob));
        } else {
            EXPECT_EQ(dialogs.titles, QStringList{u"Delete contact"_s});
            EXPECT_EQ(dialogs.messages, QStringList{u"Remove Bob from your contacts?"_s});
            EXPECT_TRUE(banners.waitFor(u"Bob deleted"_s));
            EXPECT_FALSE(kept(bob));
        }
    }
}

TEST_F(DeleteGuardTest, ABalanceThatCannotBeReadRefusesInsteadOfCountingAsZero)
{
    // The balance is zero, which on its own would allow the delete, so a refusal can only come
    // from the failed read.
    const Contact bob = contactWithBalance(u"bob"_s, 0);
    // Without a linked uid there is nobody to share a balance with, which is why this contact can
    // be deleted below even while reads fail.
    const Contact gran = contact(u"Gran"_s, std::nullopt);
    DialogLog dialogs(confirm);
    ManageContactsScreenState book;
    setReadsFail(true);
    await(book.confirmDelete(bob));
    // Switched back before kept() looks in the store, which would otherwise fail along with the
    // rest.
    setReadsFail(false);
    ASSERT_EQ(dialogs.titles, QStringList{u"Cannot delete contact"_s});
    const QString message = dialogs.messages.at(0);
    EXPECT_TRUE(message.startsWith(u"Could not check the balance: "_s) && message.contains(u"cannot be reached"_s))
        << message.toStdString();
    EXPECT_TRUE(kept(bob));

    // A contact kept by hand never asks for a balance.
    setReadsFail(true);
    await(book.confirmDelete(gran));
    setReadsFail(false);
    EXPECT_EQ(dialogs.titles.last(), u"Delete contact"_s);
    EXPECT_FALSE(kept(gran));
}

TEST_F(ContactBookTest, TheListFollowsTheWelcomeTheSearchAndTheArchive)
{
    signInAsAlice();
    // Every contact gets an invented linked uid. That makes a tap open the detail and not the
    // form, and leaves none of them to be handled as kept by hand.
    const auto addContact = [&](const QString& name, std::optional<QString> relation, bool archived) {
        docstore::Map m;
        m[u"displayName"_s] = name;
        m[u"linkedUid"_s] = u"uid-"_s + name;
        if (relation)
            m[u"relationship"_s] = *relation;
        if (archived)
            m[u"archived"_s] = true;
        putContact(alice_, m);
    };
    addContact(u"Pat"_s, u"parent"_s, false);
    addContact(u"Fay"_s, u"friend"_s, false);
    addContact(u"Olly"_s, u"other"_s, false);
    addContact(u"Nia"_s, std::nullopt, false);
    addContact(u"Old"_s, std::nullopt, true);

    auto book = openBook();
    // Four of the five are expected, as the archived contact is held apart from contacts().
    ASSERT_TRUE(waitUntil([&] { return !book->welcomeSeen() && book->contacts().size() == 4; }));
    const auto kinds = [&] {
        std::vector<DirectoryRow::Kind> out;
        for (const DirectoryRow& r : book->rows())
            out.push_back(r.kind);
        return out;
    };
    using K = DirectoryRow::Kind;
    // While the welcome has not been dismissed it takes the place of both sections, so none of the
    // four contacts has a row. The archive toggle stays.
    EXPECT_EQ(kinds(), (std::vector<K>{K::welcome, K::divider, K::archiveToggle, K::spacer}));
    EXPECT_TRUE(book->rows()[0].welcomeWithButton);

    await(book->dismissWelcome());
    // Pat is alone under the first heading, and Fay, Olly and Nia share the second. The rows run
    // from 0 to 8, which puts the toggle at 7.
    EXPECT_EQ(kinds(), (std::vector<K>{K::heading, K::contact, K::heading, K::contact, K::contact, K::contact,
                           K::divider, K::archiveToggle, K::spacer}));
    EXPECT_EQ(book->rows()[0].text, u"Family & Partners"_s);
    EXPECT_EQ(book->rows()[2].text, u"Other Contacts"_s);
    EXPECT_EQ(book->rows()[7].text, u"Archived contacts (1)"_s);
    book->toggleArchive();
    // Opening the archive inserts its content right after the toggle, so row 8 is no longer the
    // spacer.
    EXPECT_EQ(book->rows()[8].section, DirectoryRow::Section::archived);

    // No name contains this text; Fay is found through the label of her relationship.
    book->setQuery(u"friend"_s);
    ASSERT_EQ(book->others().size(), 1u) << "the relationship label matches";
    EXPECT_EQ(book->others()[0].displayName, u"Fay"_s);
    book->setQuery(u"nobody"_s);
    // With no match the divider and the archive toggle disappear too.
    EXPECT_EQ(kinds(), (std::vector<K>{K::noMatch, K::spacer}));

    // Taps: the linked contact opens its detail.
    book->tapContact(book->contacts()[0], false);
    Contact local(u"Kept"_s);
    book->tapContact(local, false);
    // The query "nobody" is still set, yet contacts() yields Pat, so that list is not narrowed by
    // the search. The unsaved contact has no linked uid and goes to the form.
    EXPECT_EQ(opened, (QStringList{u"detail:Pat"_s, u"form:Kept"_s}));
}

namespace {

// Gathers the texts of all labels below root at any depth, skipping those hidden within its
// window.
QStringList labelTexts(const QWidget* root)
{
    QStringList out;
    for (const QLabel* l : root->findChildren<QLabel*>()) {
        if (l->isVisibleTo(root->window()))
            out << l->text();
    }
    return out;
}

} // namespace

TEST_F(ContactBookTest, OnScreenTheRequestIsAcceptedAndTheNewContactShowsAfterTheWelcome)
{
    BannerLog banners;
    aliceRequestsBob(banners);
    signInAsBob();
    ManageContactsScreen screen;
    screen.resize(480, 900);
    screen.show();

    RequestTile* tile = nullptr;
    // The tile is looked up anew on every pass and kept only once found, since the list creates
    // its tiles when the request arrives.
    ASSERT_TRUE(waitUntil([&] { return (tile = screen.list()->findChild<RequestTile*>()) != nullptr; }));
    EXPECT_TRUE(labelTexts(screen.list()).contains(u"Contact Requests (1)"_s));
    const QStringList tileTexts = labelTexts(tile);
    EXPECT_TRUE(tileTexts.contains(u"Alice"_s));
    EXPECT_TRUE(tileTexts.contains(u"Wants to add you as a contact"_s));
    EXPECT_EQ(tile->declineButton()->text(), u"Decline"_s);

    tile->acceptButton()->click();
    EXPECT_TRUE(banners.waitFor(
        u"Contact request accepted — Alice can now see your profile per your sharing settings."_s));
    // Bob never dismissed the welcome: it stands in for his sections.
    EmptyStateGuide* guide = nullptr;
    // Waits for the guide with its button and for the request tile to be gone, so the click does
    // not land on rows that are about to be replaced. The old tile pointer is not used after this.
    ASSERT_TRUE(waitUntil([&] {
        guide = screen.list()->findChild<EmptyStateGuide*>();
        return guide && guide->continueButton() && !screen.list()->findChild<RequestTile*>();
    }));
    guide->continueButton()->click();
    // The balances reckoned again after the accept rebuild the rows, so the
    // section and its tile are looked for together.
    ContactTile* contact = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        contact = screen.list()->findChild<ContactTile*>();
        return contact && labelTexts(screen.list()).contains(u"Other Contacts"_s);
    }));
    EXPECT_TRUE(labelTexts(contact).contains(u"Alice"_s));

    // The header's search swaps in its field; a text that matches nobody says so.
    EXPECT_FALSE(screen.searchField()->isVisibleTo(&screen));
    screen.searchButton()->click();
    ASSERT_TRUE(screen.searchField()->isVisibleTo(&screen));
    // Setting the text is enough to start the filter, and the message is awaited because the rows
    // need not change at once.
    screen.searchField()->setText(u"zzz"_s);
    ASSERT_TRUE(waitUntil([&] { return labelTexts(screen.list()).contains(u"No contacts match your search."_s); }));
}

// The mean lightness of an icon's inked pixels.
static int headerIconLightness(const QIcon& icon)
{
    // The loops use the image's own size, because on a high-density display the pixmap may hold
    // more than 22 pixels a side.
    const QImage image = icon.pixmap(QSize(22, 22)).toImage();
    qint64 sum = 0;
    qint64 count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Leaves out the transparent background and the faint edges of the strokes, which
            // would otherwise distort the mean.
            if (c.alpha() < 128)
                continue;
            sum += c.lightness();
            ++count;
        }
    }
    // Pixels of 255 and 205 give 230. An icon with nothing drawn gives -1, which fails the
    // caller's lower limit instead of passing as some lightness.
    return count ? int(sum / count) : -1;
}

// The header is a dark gradient in every theme, so its buttons are drawn
// light on it, not in the colour a theme gives plain bars.
TEST_F(ContactBookTest, TheHeaderButtonsStayLightOnTheHeaderInEveryTheme)
{
    signInAsBob();
    // The theme applies to the whole application, so the one in force is remembered and put back
    // after the loop.
    const AppThemeMode before = AppThemes::current().mode;
    for (const AppThemeMode mode : {AppThemeMode::light, AppThemeMode::dark, AppThemeMode::classic}) {
        SCOPED_TRACE(static_cast<int>(mode));
        AppThemes::apply(mode);
        // A new screen is built after each change of theme, so its icons are made under the theme
        // being tested.
        ManageContactsScreen screen;
        // The button that closes the search is found even though the search is not open, because
        // the lookup also covers hidden children.
        for (const char* name : {"householdButton", "searchButton", "closeSearchButton"}) {
            auto* button = screen.findChild<QToolButton*>(QString::fromLatin1(name));
            ASSERT_NE(button, nullptr) << name;
            EXPECT_GT(headerIconLightness(button->icon()), 200) << name;
        }
    }
    AppThemes::apply(before);
}

TEST_F(ContactBookTest, ArchivingOffersAnUndoThatBringsTheContactBack)
{
    signInAsAlice();
    docstore::Map m;
    m[u"displayName"_s] = u"Pat"_s;
    m[u"linkedUid"_s] = u"uid-pat"_s;
    const QString id = putContact(alice_, m);
    // A plain host is attached here and not a BannerLog, which would close the banner at once and
    // take its Undo button away.
    QWidget host;
    host.resize(600, 400);
    BannerQueue::instance().clear();
    BannerQueue::instance().attach(&host);
    auto book = openBook();
    ASSERT_TRUE(waitUntil([&] { return book->contacts().size() == 1; }));

    await(book->archiveContact(book->contacts()[0]));
    // Both lists are checked, since the contact has to move from one to the other and not merely
    // vanish.
    ASSERT_TRUE(waitUntil([&] { return book->contacts().empty() && book->archived().size() == 1; }));
    Banner* banner = BannerQueue::instance().current();
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->text(), u"Pat archived"_s);
    ASSERT_NE(banner->actionButton(), nullptr);
    EXPECT_EQ(banner->actionButton()->text(), u"Undo"_s);
    banner->actionButton()->click();
    ASSERT_TRUE(waitUntil([&] { return book->contacts().size() == 1 && book->archived().empty(); }));
    // Undo removes the key from the document altogether; a null left in its place would still
    // count as contained.
    EXPECT_FALSE(read(u"users/%1/contacts/%2"_s.arg(alice_, id)).contains(u"archivedAt"_s));
    // The queue must be emptied and detached while the host still exists, as it would otherwise
    // keep pointing at a destroyed widget.
    BannerQueue::instance().clear();
    BannerQueue::instance().attach(nullptr);
}
