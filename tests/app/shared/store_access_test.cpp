/*
 * Covers the helpers that repositories use before they touch the store: finding out who is signed
 * in, waiting for a sign-in, and building or reading document paths. The user tests move one
 * account through signing up, out and in again, so their steps depend on that order. The path
 * tests check both directions: ids that would change the shape of a path are refused with an
 * error, while a path of the wrong shape yields an empty id.
 */
#include "app/shared/services/household_paths.h"
#include "app/shared/services/ledger_paths.h"
#include "app/shared/services/store_access.h"
#include "app/shared/services/user_paths.h"

#include "tests/support/app_fixture.h"

#include <chrono>

using namespace orvello;
using namespace std::chrono_literals;
using testing_support::await;
using testing_support::errorCodeOf;

namespace {

// Adds only a suite name; the account service and the sign-up, sign-in and sign-out steps come
// from AppFixture.
class StoreAccessTest : public AppFixture { };

TEST_F(StoreAccessTest, TheSignedInUserComesFromTheAccountServiceUnlessARepositoryBringsItsOwn)
{
    // An empty id is how a source says that nobody is signed in.
    const CurrentUserId nobody = [] { return QString(); };
    const CurrentUserId fixed = [] { return QStringLiteral("chosen"); };

    EXPECT_EQ(signedInUserId(), QString());
    EXPECT_EQ(signedInAccount(), std::nullopt);
    // The repository's source answers even though no account is signed in.
    EXPECT_EQ(signedInUserId(fixed), QStringLiteral("chosen"));

    const platform::AuthUser ann = signUp(QStringLiteral("ann@example.com"));
    EXPECT_EQ(signedInUserId(), ann.uid);
    ASSERT_TRUE(signedInAccount());
    EXPECT_EQ(signedInAccount()->email, QStringLiteral("ann@example.com"));
    // A repository's own source wins, even over a signed-in account.
    EXPECT_EQ(signedInUserId(nobody), QString());
    EXPECT_EQ(requireSignedInUser(u"Test.call"), ann.uid);

    signOut();
    EXPECT_EQ(signedInUserId(), QString());

    // Without an account service nobody can be signed in.
    orvello::PlatformServices::install(nullptr);
    // Both lookups report nobody instead of failing, the same answer as after a sign-out.
    EXPECT_EQ(signedInAccount(), std::nullopt);
    EXPECT_EQ(signedInUserId(), QString());
}

TEST_F(StoreAccessTest, NobodySignedInIsOneErrorWithOneCode)
{
    EXPECT_EQ(errorCodeOf([] { requireSignedInUser(u"Test.call"); }), QStringLiteral("unauthenticated"));
    try {
        // An empty id from the caller's own source is refused just like a missing account.
        requireSignedInUser(u"GroupRepository.createGroup", [] { return QString(); });
        // Reached only if nothing was thrown; without it the test would pass with no check made.
        ADD_FAILURE() << "expected a refusal";
    } catch (const NoUserLoggedInError& e) {
        EXPECT_EQ(e.code(), QStringLiteral("unauthenticated"));
        // The message alone, as a screen shows it, and naming the call.
        EXPECT_STREQ(e.what(), "GroupRepository.createGroup: nobody is signed in");
    }
    // Built without a call name, the error falls back to a general message.
    const NoUserLoggedInError plain;
    EXPECT_STREQ(plain.what(), "No user logged in");
    EXPECT_EQ(plain.message(), QStringLiteral("No user logged in"));
}

TEST_F(StoreAccessTest, WaitingForASignInEndsWithTheUserOrWithNoneAfterTheTimeout)
{
    const platform::AuthUser ann = signUp(QStringLiteral("ann@example.com"));
    // Already signed in: at once, whatever the timeout.
    EXPECT_EQ(await(waitForSignedInUser(auth_, 0ms))->uid, ann.uid);

    signOut();
    // Running out of time is an ordinary empty result, not an exception.
    EXPECT_EQ(await(waitForSignedInUser(auth_, 50ms)), std::nullopt);
    // A null service can never sign anyone in, and the wait accepts it with the same empty result.
    EXPECT_EQ(await(waitForSignedInUser(nullptr, 50ms)), std::nullopt);

    // A sign-in that completes during the wait ends it with that user.
    QCoro::Task<std::optional<platform::AuthUser>> waiting = waitForSignedInUser(auth_, 5s);
    // A QCoro task starts running when it is created, so the wait is already under way here.
    // Signing in before creating it would only repeat the first check.
    signIn(QStringLiteral("ann@example.com"));
    const std::optional<platform::AuthUser> user = await(std::move(waiting));
    ASSERT_TRUE(user);
    EXPECT_EQ(user->uid, ann.uid);
}

TEST_F(StoreAccessTest, LedgerPathsRefuseIdsThatWouldNameAnotherDocument)
{
    EXPECT_EQ(ledger::splits(QStringLiteral("g"), QStringLiteral("e")).path(), QStringLiteral("groups/g/expenses/e/splits"));
    EXPECT_EQ(ledger::items(QStringLiteral("g"), QStringLiteral("e")).path(), QStringLiteral("groups/g/expenses/e/items"));
    EXPECT_EQ(ledger::payments(QStringLiteral("g")).path(), QStringLiteral("groups/g/payments"));
    EXPECT_EQ(ledger::activity(QStringLiteral("g")).path(), QStringLiteral("groups/g/activity"));

    // A slash adds path segments: as a group id, "a/b" would give groups/a/b/expenses, where
    // "expenses" is a document and no longer a collection.
    for (const QString& bad : {QStringLiteral("a/b"), QStringLiteral(".."), QString()}) {
        EXPECT_EQ(errorCodeOf([&] { ledger::expenses(bad); }), QStringLiteral("invalid-argument")) << bad.toStdString();
        // The expense id is checked as well as the group id.
        EXPECT_EQ(errorCodeOf([&] { ledger::splits(QStringLiteral("g"), bad); }), QStringLiteral("invalid-argument"))
            << bad.toStdString();
    }
}

TEST_F(StoreAccessTest, TheGroupOfASplitIsReadOnlyFromASplitsPath)
{
    // The whole shape has to match: six segments, with groups, expenses and splits as the first,
    // third and fifth. The refused rows change one of those names, or have five or eight segments.
    const struct {
        const char* path;
        const char* group;
    } cases[] = {
        {"groups/g1/expenses/e1/splits/s1", "g1"},
        {"groups/g1/expenses/e1/items/s1", ""},
        {"groups/g1/payments/e1/splits/s1", ""},
        {"users/g1/expenses/e1/splits/s1", ""},
        {"groups/g1/expenses/e1/splits", ""},
        {"groups/g1/expenses/e1/splits/s1/more/x", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ledger::groupOfSplit(QString::fromLatin1(c.path)), QString::fromLatin1(c.group)) << c.path;
}

TEST_F(StoreAccessTest, UserAndHouseholdPathsRefuseIdsThatWouldNameAnotherDocument)
{
    EXPECT_EQ(users::doc(QStringLiteral("u")).path(), QStringLiteral("users/u"));
    EXPECT_EQ(users::contacts(QStringLiteral("u")).path(), QStringLiteral("users/u/contacts"));
    EXPECT_EQ(users::notifications(QStringLiteral("u")).path(), QStringLiteral("users/u/notifications"));
    EXPECT_EQ(households::doc(QStringLiteral("h")).path(), QStringLiteral("households/h"));

    // An id read from someone else's document, such as a contact's linked
    // account, that would reach into another user's records.
    for (const QString& bad : {QStringLiteral("eve/contacts/c1"), QStringLiteral("a/b"), QStringLiteral(".."), QString()}) {
        // "eve/contacts/c1" would give users/eve/contacts/c1, a well-formed document path, so the
        // id itself has to be checked and not just the finished path.
        EXPECT_EQ(errorCodeOf([&] { users::doc(bad); }), QStringLiteral("invalid-argument")) << bad.toStdString();
        EXPECT_EQ(errorCodeOf([&] { users::contacts(bad); }), QStringLiteral("invalid-argument")) << bad.toStdString();
        EXPECT_EQ(errorCodeOf([&] { households::doc(bad); }), QStringLiteral("invalid-argument")) << bad.toStdString();
    }
}

TEST_F(StoreAccessTest, TheOwnerOfAContactIsReadOnlyFromAContactsPath)
{
    // Four segments are needed, with users first and contacts third. The name is compared whole,
    // so contactRequests does not count as contacts.
    const struct {
        const char* path;
        const char* owner;
    } cases[] = {
        {"users/u1/contacts/c1", "u1"},
        {"users/u1/contactRequests/c1", ""},
        {"groups/u1/contacts/c1", ""},
        {"users/u1/contacts", ""},
        {"users/u1/contacts/c1/more/x", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(users::ownerOfContact(QString::fromLatin1(c.path)), QString::fromLatin1(c.owner)) << c.path;
}

} // namespace
