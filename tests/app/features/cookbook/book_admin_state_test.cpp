// A book's administration as its state runs it, on a backend held in
// memory: the loading sequence, adding by address, removing, the
// refusals and the sample import.
#include "app/features/cookbook/screens/book_admin_state.h"
#include "platform/docstore/errors.h"
#include "tests/support/test_support.h"

#include <qcoro/qcorosignal.h>

#include <QHash>

#include <gtest/gtest.h>

#include <memory>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace book_admin_state_test {

using namespace orvello;
using Role = BookAdminState::Role;
using testing_support::await;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// One book's roles and its accounts. Only an admin of `roles` changes
// them, as the service decides; everything else is counted.
struct FakeBook {
    BookRoles roles;
    QHash<QString, QString> accounts; // normalised address -> uid
    QHash<QString, QString> names;
    // Read anew at each `currentUid` call, so a test can switch the signed-in person without
    // building another backend.
    QString me = s("ann");
    // Holds the addresses exactly as the state passed them, which lets a test see what was trimmed
    // and that a blank entry was never looked up.
    QStringList emailsLookedUp;
    // Counts the changes that got past the refusals in `change`; a refused or failed one leaves it
    // alone.
    int writes = 0;
    int loads = 0;
    int imports = 0;
    bool failLoads = false;
    bool failRemoves = false;
    bool failImport = false;
    testing_support::TestGate* holdAdds = nullptr;

    // The backend's functions only start these: a coroutine of its own may
    // outlive the state that holds the functions.
    QCoro::Task<BookRoles> load()
    {
        ++loads;
        if (failLoads)
            throw docstore::StoreError::unavailable(s("offline"));
        // A copy: co_return moves from a member.
        BookRoles stored = roles;
        co_return stored;
    }
    QCoro::Task<std::optional<QString>> find(QString email)
    {
        emailsLookedUp << email;
        const QString key = email.trimmed().toLower();
        if (!accounts.contains(key))
            co_return std::nullopt;
        co_return accounts.value(key);
    }
    // Serves all four role changes: `admins` picks the list and `add` the direction. The order
    // matters: the wait comes first, then the caller's rights as they stand after it, then the
    // simulated failure, and only then the count and the edit. A throw therefore leaves both lists
    // and `writes` untouched.
    QCoro::Task<> change(bool admins, bool add, QString caller, QString uid)
    {
        // Only adds are held; a removal runs straight through even while a gate is set.
        if (holdAdds && add)
            co_await qCoro(holdAdds, &testing_support::TestGate::opened);
        if (!roles.admins.contains(caller))
            throw docstore::StoreError::failedPrecondition(s("Unauthorised: caller is not an admin."));
        if (failRemoves && !add)
            throw docstore::StoreError::unavailable(s("offline"));
        ++writes;
        QStringList& ids = admins ? roles.admins : roles.editors;
        // Adding someone already listed keeps the list free of duplicates but still counts as a
        // write.
        if (add && !ids.contains(uid))
            ids << uid;
        if (!add)
            ids.removeAll(uid);
    }
    QCoro::Task<int> import()
    {
        // The first argument is the error code, the second the message, which the test expects to
        // find after "Import failed: ".
        if (failImport)
            throw docstore::StoreError(s("permission-denied"), s("Not allowed to create cocktails"));
        ++imports;
        co_return 10;
    }

    BookAdminBackend backend(bool withSamples)
    {
        BookAdminBackend b;
        b.loadRoles = [this] { return load(); };
        b.displayName = [this](QString uid) -> QCoro::Task<QString> {
            // The name is looked up before the coroutine starts and passed to it by value, so the
            // coroutine needs neither the captured `this` nor the function object. An unknown uid
            // is its own default: "ed" gives "ed".
            const QString name = names.value(uid, uid);
            return [](QString n) -> QCoro::Task<QString> { co_return n; }(name);
        };
        b.findUidByEmail = [this](QString email) { return find(std::move(email)); };
        // The two flags are `admins` and `add`, so `change(true, false, ...)` removes an admin and
        // `change(false, true, ...)` adds an editor.
        b.addAdmin = [this](QString caller, QString uid) { return change(true, true, std::move(caller), std::move(uid)); };
        b.removeAdmin = [this](QString caller, QString uid) { return change(true, false, std::move(caller), std::move(uid)); };
        b.addEditor = [this](QString caller, QString uid) { return change(false, true, std::move(caller), std::move(uid)); };
        b.removeEditor = [this](QString caller, QString uid) { return change(false, false, std::move(caller), std::move(uid)); };
        if (withSamples)
            b.importSamples = [this] { return import(); };
        b.currentUid = [this] { return me; };
        return b;
    }
};

class BookAdminStateTest : public ::testing::Test {
protected:
    BookAdminStateTest()
    {
        // Admins first, then editors. Ann is in both lists, so the rule about her own admin role
        // can be told apart from her editor role, and Ed is an editor without admin rights.
        book_.roles = BookRoles {{s("ann"), s("bea")}, {s("ann"), s("ed")}};
        book_.accounts = {{s("zoe@example.com"), s("zoe")}, {s("ed@example.com"), s("ed")}};
        book_.names = {{s("ann"), s("Ann Admin")}, {s("bea"), s("Bea")}, {s("zoe"), s("Zoe")}};
    }

    // Returns a state that has not loaded yet; a test that needs the lists awaits `load()` itself.
    // The prompts write into the fixture, so banners can be checked even after the state is gone.
    std::unique_ptr<BookAdminState> open(bool withSamples = false)
    {
        auto state = std::make_unique<BookAdminState>(book_.backend(withSamples));
        BookAdminPrompts prompts;
        prompts.showBanner = [this](QString text) { banners_ << text; };
        // Reads `answerImport_` at the moment of asking and finishes without suspending, so a test
        // can change the answer between two imports on the same state.
        prompts.confirmImport = [this]() -> QCoro::Task<bool> { co_return answerImport_; };
        state->setPrompts(std::move(prompts));
        return state;
    }

    FakeBook book_;
    QStringList banners_;
    bool answerImport_ = true;
};

TEST_F(BookAdminStateTest, LoadsBothListsWithTheirNames)
{
    const auto state = open();
    // A new state already counts as loading before `load()` is called.
    EXPECT_TRUE(state->isLoading());
    EXPECT_TRUE(state->isFirstLoad());
    await(state->load());
    EXPECT_FALSE(state->isLoading());
    EXPECT_EQ(state->admins(), (QStringList {s("ann"), s("bea")}));
    EXPECT_EQ(state->editors(), (QStringList {s("ann"), s("ed")}));
    EXPECT_EQ(state->nameOf(s("ann")), s("Ann Admin"));
    // No name known: the id stands in.
    EXPECT_EQ(state->nameOf(s("ed")), s("ed"));
    // The signed-in admin's own admin row has the chip, their editor row
    // the remove button like every other.
    EXPECT_TRUE(state->showsYouChip(Role::admin, s("ann")));
    EXPECT_FALSE(state->showsYouChip(Role::editor, s("ann")));
    EXPECT_FALSE(state->showsYouChip(Role::admin, s("bea")));
}

TEST_F(BookAdminStateTest, AFailedLoadOffersARetryAndKeepsWhatWasShown)
{
    const auto state = open();
    await(state->load());
    book_.failLoads = true;
    // This second load throws in the backend, yet awaiting it does not: the failure shows only
    // through `loadFailed()`, and the lists of the first load stay.
    await(state->load());
    EXPECT_TRUE(state->loadFailed());
    EXPECT_FALSE(state->isLoading());
    EXPECT_EQ(state->admins(), (QStringList {s("ann"), s("bea")}));
    book_.failLoads = false;
    await(state->load());
    EXPECT_FALSE(state->loadFailed());
}

TEST_F(BookAdminStateTest, AddingFindsTheTrimmedAddressGrantsTheRoleAndEmptiesTheField)
{
    const auto state = open();
    await(state->load());
    QList<Role> cleared;
    QObject::connect(state.get(), &BookAdminState::fieldCleared, [&](Role role) { cleared << role; });
    await(state->add(Role::admin, s("  Zoe@Example.com ")));
    // The state strips the spaces but keeps the capitals; making the address lower case is left to
    // the backend's lookup.
    EXPECT_EQ(book_.emailsLookedUp, QStringList {s("Zoe@Example.com")});
    EXPECT_EQ(state->admins(), (QStringList {s("ann"), s("bea"), s("zoe")}));
    EXPECT_EQ(state->nameOf(s("zoe")), s("Zoe"));
    // The signal names the role whose field is to be emptied, and it comes once.
    EXPECT_EQ(cleared, QList<Role> {Role::admin});
    EXPECT_FALSE(state->isBusy());
    EXPECT_TRUE(banners_.isEmpty()) << banners_.join(u'|').toStdString();
}

TEST_F(BookAdminStateTest, AnAddThatCannotBeMadeSaysWhyAndWritesNothing)
{
    struct Case {
        const char* what;
        const char* signedIn;
        const char* typed;
        const char* banner; // null: nothing shown, nothing asked
    };
    // The two blank entries stop before the lookup, the unknown address stops after it, and the
    // last case finds Zoe but is refused in `change`, because Ed is not among the admins.
    const Case cases[] = {
        {"blank field", "ann", "   ", nullptr},
        {"empty field", "ann", "", nullptr},
        {"unknown address", "ann", " nobody@example.com ", "No user found with email: nobody@example.com"},
        {"an editor who is no admin", "ed", "zoe@example.com", "Error: Unauthorised: caller is not an admin."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The book is shared by all rounds, so the person and the logs are set afresh before a new
        // state is opened. `writes` is not reset, as it has to stay 0 throughout.
        book_.me = s(c.signedIn);
        book_.emailsLookedUp.clear();
        banners_.clear();
        const auto state = open();
        await(state->load());
        QList<Role> cleared;
        QObject::connect(state.get(), &BookAdminState::fieldCleared, [&](Role role) { cleared << role; });
        await(state->add(Role::editor, s(c.typed)));
        EXPECT_EQ(book_.writes, 0);
        EXPECT_TRUE(cleared.isEmpty());
        EXPECT_FALSE(state->isBusy());
        if (c.banner) {
            // The unknown address appears in the banner without the spaces that were typed around
            // it.
            EXPECT_EQ(banners_, QStringList {s(c.banner)});
        } else {
            EXPECT_TRUE(banners_.isEmpty());
            EXPECT_TRUE(book_.emailsLookedUp.isEmpty());
        }
    }
}

TEST_F(BookAdminStateTest, WhileAnAddRunsNoSecondChangeStarts)
{
    testing_support::TestGate gate;
    book_.holdAdds = &gate;
    const auto state = open();
    await(state->load());
    // The task is kept and not awaited, since it cannot finish until the gate opens further down.
    QCoro::Task<> first = state->add(Role::editor, s("zoe@example.com"));
    ASSERT_TRUE(testing_support::waitUntil([&] { return state->isBusy(); }));
    // Both awaits return although the gate is still closed, so the calls are dropped and not
    // queued behind the first add.
    await(state->add(Role::admin, s("ed@example.com")));
    await(state->remove(Role::editor, s("ed")));
    // A single lookup shows that the second add was turned away before it reached the backend.
    EXPECT_EQ(book_.emailsLookedUp, QStringList {s("zoe@example.com")});
    gate.open();
    // A task can be moved but not copied, hence the `std::move`.
    await(std::move(first));
    // Checked after the first add is done, so a change that had merely been postponed would show
    // up here as a second write.
    EXPECT_EQ(book_.writes, 1);
    EXPECT_EQ(state->editors(), (QStringList {s("ann"), s("ed"), s("zoe")}));
    EXPECT_EQ(state->admins(), (QStringList {s("ann"), s("bea")}));
    EXPECT_FALSE(state->isBusy());
}

TEST_F(BookAdminStateTest, RemovingReloadsAndNeverTakesTheSignedInAdminsOwnRole)
{
    const auto state = open();
    await(state->load());
    await(state->remove(Role::admin, s("ann")));
    EXPECT_EQ(banners_, QStringList {s("You cannot remove yourself as admin.")});
    // The refusal comes from the state itself: the fake book would have accepted the removal, as
    // Ann is an admin.
    EXPECT_EQ(book_.writes, 0);
    // Their editor role is theirs to drop.
    await(state->remove(Role::editor, s("ann")));
    // Still allowed after the step above, because the backend asks only for Ann's admin role,
    // which she kept.
    await(state->remove(Role::admin, s("bea")));
    EXPECT_EQ(state->admins(), QStringList {s("ann")});
    EXPECT_EQ(state->editors(), QStringList {s("ed")});
    EXPECT_EQ(banners_.size(), 1);

    // A failed remove shows nothing and lets go of the busy layer.
    book_.failRemoves = true;
    await(state->remove(Role::editor, s("ed")));
    EXPECT_EQ(banners_.size(), 1);
    EXPECT_FALSE(state->isBusy());
    EXPECT_EQ(state->editors(), QStringList {s("ed")});
}

TEST_F(BookAdminStateTest, TheSamplesAreImportedOnlyWhenImportIsChosen)
{
    const auto state = open(true);
    ASSERT_TRUE(state->hasSampleImport());
    // A separate state on a backend without `importSamples`; the flag follows from whether that
    // function is set.
    EXPECT_FALSE(open(false)->hasSampleImport());
    answerImport_ = false;
    await(state->importSamples());
    // No load was needed before this call, and declining leaves neither an import nor a banner.
    EXPECT_EQ(book_.imports, 0);
    EXPECT_TRUE(banners_.isEmpty());

    answerImport_ = true;
    await(state->importSamples());
    // A second run is not blocked: each confirmed import calls the backend again and shows its own
    // banner.
    await(state->importSamples());
    EXPECT_EQ(book_.imports, 2);
    EXPECT_EQ(banners_, (QStringList {s("10 sample cocktails imported."), s("10 sample cocktails imported.")}));

    book_.failImport = true;
    await(state->importSamples());
    EXPECT_EQ(banners_.last(), s("Import failed: Not allowed to create cocktails"));
    EXPECT_FALSE(state->isBusy());
}

TEST_F(BookAdminStateTest, AnAnswerArrivingAfterTheScreenClosedIsDropped)
{
    testing_support::TestGate gate;
    book_.holdAdds = &gate;
    // Ed is no admin, so the held add will end in a refusal. With the state alive that would show
    // a banner, which is what makes the empty list at the end meaningful.
    book_.me = s("ed");
    auto state = open();
    await(state->load());
    QCoro::Task<> add = state->add(Role::editor, s("zoe@example.com"));
    ASSERT_TRUE(testing_support::waitUntil([&] { return state->isBusy(); }));
    // Destroys the state while the change is suspended in the book. The book belongs to the
    // fixture, so the change can still resume and throw.
    state.reset();
    gate.open();
    // The add has to run to its end without the state, and the refusal must not come out of this
    // await.
    await(std::move(add));
    EXPECT_TRUE(banners_.isEmpty());
}

} // namespace

} // namespace book_admin_state_test
