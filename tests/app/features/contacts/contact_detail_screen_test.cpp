/*
 * Checks a contact's detail view at two levels: mostly through ContactDetailScreenState, which
 * merges the stored contact with the linked user's profile, and once through the widget built from
 * it. Most tests write documents for two accounts into the fixture's store, start a state on the
 * contact read back from there, wait for its asynchronous loads and compare what it shows. Links,
 * clipboard, dialogs and deletion are driven through the same state. The link opener and the
 * dialog responder are set globally, so a test that replaces one relies on it being put back
 * before its locals disappear.
 */
#include "app/features/contacts/contact_delete_guard.h"
#include "app/features/contacts/screens/contact_detail_screen.h"
#include "app/features/travel_tracker/repositories/travel_repository.h"
#include "app/shared/models/expense.h"
#include "app/shared/models/expense_split.h"
#include "app/shared/services/firestore_expense_repository.h"
#include "app/shared/utils/external_open.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/bottom_sheet.h"
#include "tests/support/app_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

using namespace orvello;
using namespace Qt::StringLiterals;
using docstore::Map;
using testing_support::await;
using testing_support::waitUntil;

namespace {

// Alice is the viewer and owns the contacts written by add(). Bob is the linked user whose profile
// a test shapes with putBob(), or leaves unwritten to see what a missing one does.
class ContactDetailTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // Bob is registered first and signed out before Alice signs up, so that Alice is the
        // account the test bodies run as. Only the uids are kept, since the document paths are
        // built from them.
        bob_ = signUp(u"bob@example.com"_s).uid;
        signOut();
        alice_ = signUp(u"alice@example.com"_s).uid;
    }
    void TearDown() override
    {
        // The responders set in the tests capture locals of the test body by reference. Those are
        // gone by now, so the responder is cleared before the rest of the fixture is taken down.
        setAppDialogResponder({});
        AppFixture::TearDown();
    }

    // Stores the contact under a fresh document id and returns that id. The contact passed in does
    // not receive it, so tests go through stored() to get a contact that knows its id.
    QString add(const Contact& c)
    {
        const docstore::DocumentReference ref = store().collection(u"users/%1/contacts"_s.arg(alice_)).doc();
        await(ref.set(c.toJson()));
        return ref.id();
    }
    Contact stored(const QString& id)
    {
        // Reading back through fromJson means a state starts from what survives the trip through
        // the store, not from the object the test built.
        return Contact::fromJson(read(u"users/%1/contacts/%2"_s.arg(alice_, id)), id);
    }
    void putBob(Map extra)
    {
        // The email is only a default, as entries in extra overwrite it. An empty map therefore
        // leaves a profile with nothing but an email, and an explicit empty email replaces the
        // default.
        Map profile {{u"email"_s, u"bob@example.com"_s}};
        for (auto& [k, v] : extra)
            profile[k] = v;
        put(u"users/"_s + bob_, profile);
    }
    // The state once the linked profile (if any) has been applied.
    void startAndSettle(ContactDetailScreenState& state)
    {
        state.start();
        // The result is ignored on purpose. Without a profile document the live flag stays empty,
        // so the wait runs to its limit and the caller then checks that very absence.
        waitUntil([&] { return state.liveFlag().has_value() && state.travelLoaded(); }, 1000);
    }

    QString alice_;
    QString bob_;
    ContactRepository repository_;
};

// Each stored detail differs from the one used in Bob's profile, for example 01632 960001 against
// 07700 900111, so a shown value reveals which source it came from.
Contact storedBob(const QString& bobUid)
{
    Contact c(u"Bob (stored)"_s, bobUid, u"bob@example.com"_s);
    c.phoneNumber = u"01632 960001"_s;
    c.whatsappNumber = u"+44 7700 900002"_s;
    c.socialHandles = {SocialHandle(SocialPlatform::linkedin, u"bob-stored"_s)};
    return c;
}

} // namespace

TEST_F(ContactDetailTest, whatTheLinkedUserSharesIsAllTheViewerSeesAndTheStoredDetailsFillTheRest)
{
    // Starts from the default visibility and switches on just two fields. The WhatsApp number
    // keeps its default, which the first case needs to be "not shared".
    Map visible = ContactFieldVisibility().toJson();
    visible[u"phoneNumber"_s] = true;
    visible[u"socialHandles"_s] = true;
    const Map profile {{u"displayName"_s, u"Bob Brown"_s}, {u"phoneNumber"_s, u"07700 900111"_s},
        {u"whatsappNumber"_s, u"+447700900111"_s},
        {u"socialHandles"_s, docstore::Array {Map {{u"platform"_s, u"instagram"_s}, {u"handle"_s, u"@bob"_s}}}},
        {u"visibility"_s, visible}};

    // Here live is the expected value of the live flag, and the three strings are what should be
    // shown after merging profile and stored contact.
    struct Case {
        const char* name;
        Map sharing;
        bool live;
        const char* phone;
        const char* whatsapp;
        const char* social;
    };
    const Case cases[] = {
        // WhatsApp is not shared: the owner's stored number shows instead.
        {"public", Map {{u"profileSharing"_s, u"public"_s}}, true, "07700 900111", "+44 7700 900002", "@bob"},
        {"minimal", Map {{u"profileSharing"_s, u"minimal"_s}}, false, "01632 960001", "+44 7700 900002", "bob-stored"},
        {"custom, viewer excluded",
            Map {{u"profileSharing"_s, u"custom"_s}, {u"sharingExclusions"_s, docstore::Array {docstore::Value(alice_)}}},
            false, "01632 960001", "+44 7700 900002", "bob-stored"},
    };
    const QString id = add(storedBob(bob_));
    for (const Case& c : cases) {
        // Works on a copy, so the sharing keys of one case, such as the exclusion list, are not
        // carried into the document built for the next.
        Map doc = profile;
        for (const auto& [k, v] : c.sharing)
            doc[k] = v;
        putBob(doc);
        ContactDetailScreenState state(stored(id), repository_);
        startAndSettle(state);
        EXPECT_TRUE(state.isFollowing()) << c.name;
        ASSERT_TRUE(state.liveFlag().has_value()) << c.name;
        EXPECT_EQ(*state.liveFlag(), c.live) << c.name;
        // The name comes from the profile in all three cases, even where sharing is off and the
        // phone, WhatsApp and social handle fall back to the stored ones.
        EXPECT_EQ(state.shownName(), u"Bob Brown"_s) << c.name;
        EXPECT_EQ(state.shownPhone(), QString::fromLatin1(c.phone)) << c.name;
        EXPECT_EQ(state.shownWhatsapp(), QString::fromLatin1(c.whatsapp)) << c.name;
        ASSERT_EQ(state.shownSocialHandles().size(), 1u) << c.name;
        EXPECT_EQ(state.shownSocialHandles().front().handle, QString::fromLatin1(c.social)) << c.name;
    }
}

TEST_F(ContactDetailTest, theLiveNameFallsBackToTheEmailThenTheIdAndAMissingProfileChangesNothing)
{
    const QString id = add(storedBob(bob_));
    {
        // Each state lives in its own block and is gone before the profile is written again, so it
        // sees just one version: first none, then an email alone, then an empty email.
        ContactDetailScreenState state(stored(id), repository_);
        startAndSettle(state);
        EXPECT_FALSE(state.liveFlag().has_value()) << "no document: no live chip";
        EXPECT_EQ(state.shownName(), u"Bob (stored)"_s);
    }
    putBob(Map {});
    {
        ContactDetailScreenState state(stored(id), repository_);
        startAndSettle(state);
        EXPECT_EQ(state.shownName(), u"bob@example.com"_s);
    }
    // With neither a display name nor a usable email left, the uid is the last thing the name can
    // fall back to. The stored name is not used, because a profile does exist.
    putBob(Map {{u"email"_s, u""_s}});
    {
        ContactDetailScreenState state(stored(id), repository_);
        startAndSettle(state);
        EXPECT_EQ(state.shownName(), bob_);
    }
    // A contact without a linked uid has no profile to follow, so there is nothing to wait for
    // after start().
    ContactDetailScreenState manual(Contact(u"Kept by hand"_s), repository_);
    manual.start();
    EXPECT_FALSE(manual.isFollowing());
    EXPECT_FALSE(manual.liveFlag().has_value());
}

TEST_F(ContactDetailTest, linksOpenOnlyWhatTheirButtonSays)
{
    struct Case {
        const char* kind;
        const char* input;
        const char* expected; // null: nothing opens
    };
    // Phone formatting is stripped but digits stay: "+44 (0) 20 7946 0000" loses its spaces and
    // brackets, keeps the bracketed 0 and becomes tel:+4402079460000. Input with letters, a
    // parameter or a query is refused whole instead of being trimmed to a usable part, and a
    // website needs an http or https scheme of its own.
    const Case cases[] = {
        {"call", "+44 (0) 20 7946 0000", "tel:+4402079460000"},
        {"call", "07700 900123", "tel:07700900123"},
        {"call", "0800 123;ext=9", nullptr},
        {"call", "javascript:alert(1)", nullptr},
        {"whatsapp", "+44 (7700) 900-000", "https://wa.me/+447700900000"},
        {"whatsapp", "call me", nullptr},
        {"email", "ada@example.org", "mailto:ada@example.org"},
        {"email", "ada@example.org?subject=hi&body=x", nullptr},
        {"email", "not an address", nullptr},
        {"website", "https://example.org/about", "https://example.org/about"},
        {"website", "http://example.org", "http://example.org"},
        {"website", "javascript:alert(1)", nullptr},
        {"website", "file:///etc/passwd", nullptr},
        {"website", "example.org", nullptr},
    };
    for (const Case& c : cases) {
        const QString input = QString::fromLatin1(c.input);
        const QString kind = QString::fromLatin1(c.kind);
        std::optional<QUrl> link;
        if (kind == u"call"_s)
            link = contact_links::callLink(input);
        else if (kind == u"whatsapp"_s)
            link = contact_links::whatsappLink(input, u"https://wa.me"_s);
        else if (kind == u"email"_s)
            link = contact_links::emailLink(input);
        else
            link = contact_links::websiteLink(input);
        // A null expectation has to be handled before the comparison below, which dereferences the
        // link.
        if (!c.expected) {
            EXPECT_FALSE(link.has_value()) << c.kind << " " << c.input;
            continue;
        }
        ASSERT_TRUE(link.has_value()) << c.kind << " " << c.input;
        EXPECT_EQ(link->toString(), QString::fromLatin1(c.expected)) << c.kind << " " << c.input;
    }
    EXPECT_FALSE(contact_links::whatsappLink(u"+447700900000"_s, u"file:///tmp/chat"_s))
        << "a chat address that is not a web address opens nothing";
}

TEST_F(ContactDetailTest, aButtonHandsOnlyItsCheckedLinkToTheDesktop)
{
    std::vector<QUrl> opened;
    // The replacement records each URL and reports success, so no desktop program is started. The
    // former opener is handed back and kept for restoring.
    const ExternalOpener previous = setExternalOpener([&opened](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    Contact c(u"Jo"_s, std::nullopt, u"jo@example.org"_s);
    c.phoneNumber = u"+44 20 7946 0000"_s;
    c.website = u"javascript:alert(1)"_s;
    ContactDetailScreenState state(c, repository_);
    state.open(state.callLink());
    state.open(state.emailLink());
    state.open(state.websiteLink());
    // The condition never holds, so this always spends the full limit, giving a late third opening
    // time to arrive before the count is checked.
    waitUntil([] { return false; }, 50);
    // Restored ahead of the assertion below, because a failed ASSERT returns at once and would
    // leave an opener that writes into a destroyed vector.
    setExternalOpener(previous);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].toString(), u"tel:+442079460000"_s);
    EXPECT_EQ(opened[1].toString(), u"mailto:jo@example.org"_s);

    // The spy is created after the links were opened, so the single message it counts belongs to
    // the copy.
    QSignalSpy messages(&state, &ContactDetailScreenState::message);
    state.copy(u"Phone number"_s, u"+44 20 7946 0000"_s);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"+44 20 7946 0000"_s);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.at(0).at(0).toString(), u"Phone number copied"_s);
}

TEST_F(ContactDetailTest, theDeleteGuardRefusesAnOutstandingBalanceEitherWayFromACent)
{
    struct Case {
        double balance;
        bool refused;
    };
    // The cases pin the limit between 0.004 and 0.01 on both sides of zero: less than half a cent
    // passes as rounding dust, while a full cent refuses whichever side owes it.
    for (const Case& c : {Case {0.01, true}, Case {-0.01, true}, Case {0.004, false}, Case {-0.004, false},
             Case {0.0, false}, Case {12.5, true}}) {
        const std::optional<ContactDeleteRefusal> refusal = refusalForBalance(u"Bob"_s, c.balance);
        EXPECT_EQ(refusal.has_value(), c.refused) << c.balance;
        if (refusal) {
            EXPECT_EQ(refusal->title, u"Cannot delete contact"_s);
            EXPECT_EQ(refusal->message, u"Bob has an outstanding balance. Please settle all balances before deleting."_s);
        }
    }
}

TEST_F(ContactDetailTest, theDetailScreenRefusesToDeleteWhileMoneyIsOwedOrCannotBeChecked)
{
    const QString id = add(storedBob(bob_));
    put(u"groups/flat"_s, Map {{u"members"_s, docstore::Array {docstore::Value(alice_), docstore::Value(bob_)}}});
    // Bob pays 0.02 and each of the two carries 0.01, which leaves Alice owing Bob exactly one
    // cent, the smallest debt that must refuse.
    Expense e(QString(), u"flat"_s, u"Milk"_s, 0.02, bob_, QDateTime(QDate(2025, 3, 1), QTime(9, 0)));
    e.currencyCode = u"GBP"_s;
    const FirestoreExpenseRepository expenses;
    await(expenses.addExpenseWithSplits(u"flat"_s, e,
        {ExpenseSplit(QString(), QString(), alice_, 0.01), ExpenseSplit(QString(), QString(), bob_, 0.01)}));

    QStringList titles;
    QStringList messages;
    // Dismisses whatever dialog appears. The recorded titles therefore matter: they show that it
    // was the refusal that opened and not a confirmation that was merely turned down.
    setAppDialogResponder([&](AppDialog& dialog) {
        titles << dialog.title();
        messages << dialog.messageLabel()->text();
        dialog.dismiss();
    });
    ContactDetailScreenState state(stored(id), repository_);
    QSignalSpy closed(&state, &ContactDetailScreenState::closeRequested);
    await(state.confirmDelete());
    EXPECT_EQ(titles, QStringList {u"Cannot delete contact"_s}) << "owing a cent refuses";
    // The state was never started, so no live profile has replaced the stored name in this
    // message.
    EXPECT_EQ(messages.value(0), u"Bob (stored) has an outstanding balance. Please settle all balances before deleting."_s);
    EXPECT_TRUE(exists(u"users/%1/contacts/%2"_s.arg(alice_, id)));

    // Emptied so that the second attempt is judged by its own dialog alone.
    titles.clear();
    messages.clear();
    setReadsFail(true);
    await(state.confirmDelete());
    // Reads must work again before the store is asked whether the contact still exists.
    setReadsFail(false);
    ASSERT_EQ(titles, QStringList {u"Cannot delete contact"_s});
    EXPECT_TRUE(messages.value(0).startsWith(u"Could not check the balance: "_s)) << messages.value(0).toStdString();
    EXPECT_TRUE(exists(u"users/%1/contacts/%2"_s.arg(alice_, id)));
    EXPECT_EQ(closed.count(), 0);
}

TEST_F(ContactDetailTest, aContactWithoutDebtsIsDeletedAfterTheConfirmationAndTheScreenClosesWithTrue)
{
    const QString id = add(Contact(u"Kim"_s));
    QStringList messages;
    // The responder reads this flag each time a dialog opens, so one responder cancels the first
    // attempt and confirms the second.
    bool confirm = false;
    setAppDialogResponder([&](AppDialog& dialog) {
        messages << dialog.title() + u" / "_s + dialog.messageLabel()->text();
        for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
            if (button->text() == (confirm ? u"Delete"_s : u"Cancel"_s)) {
                button->click();
                return;
            }
        }
    });
    ContactDetailScreenState state(stored(id), repository_);
    QSignalSpy closed(&state, &ContactDetailScreenState::closeRequested);
    await(state.confirmDelete());
    EXPECT_TRUE(exists(u"users/%1/contacts/%2"_s.arg(alice_, id))) << "cancelling changes nothing";
    EXPECT_EQ(closed.count(), 0);

    confirm = true;
    await(state.confirmDelete());
    // Both attempts ask the same question, and the cancelled one leaves the state able to ask
    // again.
    EXPECT_EQ(messages, QStringList({u"Delete contact / Remove Kim from your contacts?"_s,
                            u"Delete contact / Remove Kim from your contacts?"_s}));
    EXPECT_FALSE(exists(u"users/%1/contacts/%2"_s.arg(alice_, id)));
    ASSERT_EQ(closed.count(), 1);
    EXPECT_TRUE(closed.at(0).at(0).toBool());
}

TEST_F(ContactDetailTest, thePublicTravelListIsReadOnceAndSortedAndAPrivateOneIsNotRead)
{
    const QString id = add(storedBob(bob_));
    // Bob shows his list to the people he keeps as contacts.
    put(u"users/%1/contacts/alice"_s.arg(bob_), Map {{u"name"_s, u"Alice"_s}, {u"linkedUid"_s, alice_}});
    put(u"travelProfiles/"_s + bob_, Map {{u"isPublic"_s, true}});
    put(u"travelProfiles/%1/countries/PT"_s.arg(bob_),
        Map {{u"countryName"_s, u"Portugal"_s}, {u"statuses"_s, docstore::Array {docstore::Value(u"visited"_s)}},
            {u"visitedYear"_s, qint64(2019)}});
    put(u"travelProfiles/%1/countries/JP"_s.arg(bob_),
        Map {{u"countryName"_s, u"Japan"_s},
            {u"statuses"_s, docstore::Array {docstore::Value(u"bucketList"_s), docstore::Value(u"visited"_s)}}});
    ContactDetailScreenState state(stored(id), repository_);
    state.start();
    ASSERT_TRUE(waitUntil([&] { return state.travelLoaded(); }));
    ASSERT_TRUE(state.travelProfile().has_value());
    ASSERT_EQ(state.travelEntries().size(), 2u);
    EXPECT_EQ(state.travelEntries()[0].countryName, u"Japan"_s);
    EXPECT_TRUE(state.travelEntries()[0].has(TravelStatus::bucketList));
    EXPECT_EQ(state.travelEntries()[1].visitedYear, 2019);

    // From here on a fresh repository reads the profile directly, since the state above has
    // already loaded its copy. A false flag and a flag of the wrong type both have to give no
    // profile.
    put(u"travelProfiles/"_s + bob_, Map {{u"isPublic"_s, false}});
    EXPECT_FALSE(await(TravelRepository().getPublicProfile(bob_)).has_value());
    put(u"travelProfiles/"_s + bob_, Map {{u"isPublic"_s, u"yes"_s}});
    EXPECT_FALSE(await(TravelRepository().getPublicProfile(bob_)).has_value()) << "a damaged profile reads as none";

    // The two letters become regional indicator symbols counted from U+1F1E6 for A: G is six
    // further, U+1F1EC, and B is one further, U+1F1E7. A code that is not two letters long gets
    // the globe.
    EXPECT_EQ(travelFlagEmoji(u"GB"_s), QString::fromUcs4(U"\U0001F1EC\U0001F1E7"));
    EXPECT_EQ(travelFlagEmoji(u"GBR"_s), u"\U0001F30D"_s);
    EXPECT_EQ(travelFlagEmoji(QString()), u"\U0001F30D"_s);
}

TEST_F(ContactDetailTest, theScreenShowsTheContactsCardsAndOnlyTheCardsThatHaveSomething)
{
    Contact c(u"Lena Park"_s, std::nullopt, u"lena@example.org"_s);
    c.department = u"Finance"_s;
    c.homeAddress = PostalAddress(std::nullopt, std::nullopt, std::nullopt, u"Kent"_s);
    c.relationship = Relationship::sibling;
    c.invitedAt = QDateTime(QDate(2025, 1, 1), QTime(9, 0));
    ContactDetailScreen screen(c, repository_);
    screen.resize(480, 900);
    screen.show();
    // Collects the texts of labels with the given object name, leaving out those hidden inside the
    // screen. Visibility is judged relative to the screen, so it does not depend on the window
    // really being on display.
    const auto texts = [&screen](const char* name) {
        QStringList out;
        for (QLabel* label : screen.findChildren<QLabel*>(QString::fromLatin1(name)))
            if (label->isVisibleTo(&screen))
                out << label->text();
        return out;
    };
    EXPECT_EQ(texts("contactName"), QStringList {u"Lena Park"_s});
    EXPECT_EQ(texts("noticeText"), QStringList {u"Pending — invited but hasn't joined yet"_s});
    // A null result means the card was not built at all, which is stricter than being hidden.
    EXPECT_EQ(screen.findChild<QWidget*>(u"professionalCard"_s), nullptr) << "a department alone shows no card";
    EXPECT_NE(screen.findChild<QWidget*>(u"homeAddressCard"_s), nullptr) << "a county alone still counts";
    EXPECT_NE(screen.findChild<QPushButton*>(u"emailButton"_s), nullptr);
    EXPECT_EQ(screen.findChild<QPushButton*>(u"callButton"_s), nullptr);
    EXPECT_EQ(screen.findChild<QWidget*>(u"liveChip"_s), nullptr);
    EXPECT_EQ(screen.findChild<QWidget*>(u"travelSection"_s), nullptr);
    EXPECT_NE(screen.findChild<QWidget*>(u"relationshipChip"_s), nullptr);
}

TEST_F(ContactDetailTest, afterTheFormClosesTheContactWithTheSameEmailIsShown)
{
    QWidget host;
    host.resize(600, 900);
    host.show();
    Contact c(u"Mo"_s, std::nullopt, u"mo@example.org"_s);
    const QString id = add(c);
    ContactDetailScreenState state(stored(id), repository_);
    QSignalSpy changed(&state, &ContactDetailScreenState::changed);
    bool done = false;
    // The edit ends only when its sheet closes, so awaiting it here would keep the test from ever
    // reaching the sheet. The coroutine is started and left suspended instead. Its objects come in
    // as parameters because the lambda itself is destroyed at the end of this statement, and
    // captures would dangle once the coroutine resumed.
    [](ContactDetailScreenState& s, QWidget* where, bool& finished) -> QCoro::Task<> {
        co_await s.edit(where);
        finished = true;
    }(state, &host, done);
    // The coroutine runs straight away up to its first suspension, so the sheet can be looked up
    // without waiting.
    auto* sheet = host.findChild<BottomSheet*>();
    ASSERT_NE(sheet, nullptr) << "the form opens over the window";
    // What a save in the form would have stored.
    put(u"users/%1/contacts/%2"_s.arg(alice_, id),
        Map {{u"displayName"_s, u"Mohammed"_s}, {u"email"_s, u"mo@example.org"_s}, {u"emailNormalised"_s, u"mo@example.org"_s}});
    sheet->dismiss();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    // The new name was written straight to the store, so it can only appear here if the state read
    // the contact again after the sheet closed.
    EXPECT_EQ(state.contact().displayName, u"Mohammed"_s);
    EXPECT_EQ(state.shownName(), u"Mohammed"_s);
    EXPECT_GE(changed.count(), 1);
}
