/*
 * Exercises UserRepository against the fixture's store, account, storage, push, preferences and
 * functions objects, following one users/<uid> document from first sign-in to account removal.
 * Tests usually sign an account up, put a raw document in place or let the repository write one,
 * and then compare both the stored keys and the parsed User. Repository calls are coroutines that
 * await() runs to their end, while effects that arrive later, such as the saved push token or a
 * stream callback, are polled with waitUntil(). setReadsFail(true) makes reads fail, which shows
 * what the repository answers when it cannot see the document.
 */
#include "app/shared/services/user_repository.h"

#include "platform/docstore/field_value.h"
#include "tests/app/shared/user/map_of.h"
#include "tests/support/app_fixture.h"

using namespace orvello;
using docstore::Map;
using docstore::Value;
using testing_support::await;
using testing_support::waitUntil;

namespace {

class UserRepositoryTest : public AppFixture {
protected:
    // GoogleTest builds a new fixture object for each test, so nothing held in this member carries
    // over from one test to the next.
    UserRepository repo;
};

} // namespace

TEST_F(UserRepositoryTest, SignedOutReadersGiveNothingAndWritersDoNothing)
{
    EXPECT_EQ(await(repo.getCurrentUser()), std::nullopt);
    EXPECT_FALSE(await(repo.getWelcomeSeen(QStringLiteral("groups"))));
    EXPECT_EQ(await(repo.getPendingHouseholdInviteId()), std::nullopt);
    // These writers must return quietly when nobody is signed in; an exception from one of them
    // would pass through await() and fail the test.
    await(repo.updateUserFields(mapOf({{"themeMode", "dark"}})));
    await(repo.saveUser(User(QStringLiteral("u1"), QStringLiteral("a@x.com"), QString())));
    await(repo.initUserProfile(QStringLiteral("a@x.com")));
    await(repo.purgeUserAccount());
    await(repo.clearPendingHouseholdInvite());
    // saveUser was given a record with the id u1, so the empty collection also shows that a
    // record's own id is not used as a target when there is no account.
    EXPECT_EQ(testing_support::await(store().collection(QStringLiteral("users")).get()).size(), 0);

    // Unlike the writers above, these two calls throw when signed out. The unary plus turns each
    // captureless lambda into a plain function pointer; without it the two lambdas would have
    // different types and the braced list could not deduce one element type.
    for (auto* op : {+[](UserRepository& r) { await(r.uploadProfilePhoto("\xff\xd8\xff")); },
             +[](UserRepository& r) { await(r.updateUserProfile(QStringLiteral("Ann"), {}, {}, {})); }}) {
        try {
            op(repo);
            // ADD_FAILURE records the failure without leaving the loop, so the second operation is
            // still tried when the first one wrongly succeeds.
            ADD_FAILURE() << "expected a failure";
        } catch (const NoUserLoggedInError& e) {
            EXPECT_STREQ(e.what(), "No user logged in");
        }
    }
}

TEST_F(UserRepositoryTest, FirstSignInCreatesTheProfileAndSavesThePushToken)
{
    // The display name is set on the account before the repository is called, because the derived
    // profile and then the new document both take it from there.
    const platform::AuthUser account = signUp(QStringLiteral("ann@example.com"));
    await(auth_->updateDisplayName(QStringLiteral("Ann Lee")));

    // Before anything is stored the profile comes from the account.
    const auto derived = await(repo.getCurrentUser());
    // The ASSERT stops the test here if there is no profile, since the lines below dereference the
    // optional.
    ASSERT_TRUE(derived);
    EXPECT_EQ(derived->id, account.uid);
    EXPECT_EQ(derived->email, QStringLiteral("ann@example.com"));
    EXPECT_EQ(derived->displayName, QStringLiteral("Ann Lee"));
    // Nothing is stored at this point, so GBP and public_ are the values a profile gets by
    // default.
    EXPECT_EQ(derived->defaultCurrency, QStringLiteral("GBP"));
    EXPECT_EQ(derived->profileSharing, ProfileSharing::public_);

    // Both stored forms come from this one argument: the spaces are trimmed for each, but only
    // emailNormalised is lower-cased. It is the account's own address apart from spaces and
    // capitals, so its spelling is kept; the next test passes a different address.
    await(repo.initUserProfile(QStringLiteral("  Ann@Example.com ")));
    const QString path = QStringLiteral("users/") + account.uid;
    Map doc = read(path);
    EXPECT_EQ(doc["email"].toString(), QStringLiteral("Ann@Example.com"));
    EXPECT_EQ(doc["emailNormalised"].toString(), QStringLiteral("ann@example.com"));
    EXPECT_EQ(doc["displayName"].toString(), QStringLiteral("Ann Lee"));
    EXPECT_TRUE(doc["updatedAt"].isTimestamp());
    // The account has no photo, and the key is then left out rather than stored empty. count() is
    // used because it tells a missing key from an empty value.
    EXPECT_EQ(doc.count("photoUrl"), 0u);

    const QString token = await(push_->getToken());
    // The token's write need not be finished when initUserProfile returns, so the document is
    // polled instead of being read once.
    ASSERT_TRUE(waitUntil([&] { return read(path)["fcmToken"].toString() == token; }));
    // A refreshed token follows the account without being asked.
    await(push_->deleteToken());
    // Deleting the token first makes getToken hand out a new one. The ASSERT matters: if the token
    // were unchanged, the last check would pass on the value stored earlier and prove nothing
    // about refreshes.
    const QString fresh = await(push_->getToken());
    ASSERT_NE(fresh, token);
    EXPECT_TRUE(waitUntil([&] { return read(path)["fcmToken"].toString() == fresh; }));
}

// The profile's address is what the search and invitation matching go by,
// so a caller cannot stamp someone else's address on it.
TEST_F(UserRepositoryTest, InitUserProfileKeepsTheAccountsOwnAddress)
{
    const platform::AuthUser account = signUp(QStringLiteral("ann@example.com"));
    await(repo.initUserProfile(QStringLiteral("boss@example.com")));
    // The foreign address is not an error. The call succeeds, and the account's own address is
    // what ends up in the document.
    EXPECT_EQ(read(QStringLiteral("users/") + account.uid)["emailNormalised"].toString(), QStringLiteral("ann@example.com"));
}

// Five ids go in and three users come out: b, the signed-in account and a. The account has no
// document here, so its entry is built from the account itself, while the unknown id and the one
// with a slash are dropped without failing the rest.
TEST_F(UserRepositoryTest, GetUsersByIdsKeepsOrderSkipsMissingAndDerivesTheOwnProfile)
{
    const platform::AuthUser me = signUp(QStringLiteral("me@example.com"));
    put(QStringLiteral("users/b"), mapOf({{"email", "b@x.com"}}));
    put(QStringLiteral("users/a"), mapOf({{"email", "a@x.com"}, {"full_name", "Al"}}));

    // b is asked for before a, so a result sorted by id would fail the checks below.
    const std::vector<User> users =
        await(repo.getUsersByIds({QStringLiteral("b"), QStringLiteral("nobody"), me.uid, QStringLiteral("bad/id"),
            QStringLiteral("a")}));
    ASSERT_EQ(users.size(), 3u);
    EXPECT_EQ(users[0].id, QStringLiteral("b"));
    EXPECT_EQ(users[1].id, me.uid);
    EXPECT_EQ(users[1].email, QStringLiteral("me@example.com"));
    // This document holds full_name and no displayName, and the label still comes out as Al.
    EXPECT_EQ(users[2].displayLabel(), QStringLiteral("Al"));
    EXPECT_TRUE(await(repo.getUsersByIds({})).empty());

    EXPECT_EQ(await(repo.getUserById(QStringLiteral("nobody"))), std::nullopt);
    // A slash would make the id address some other path than a document directly under users. Such
    // an id is answered like a missing user, not with an exception.
    EXPECT_EQ(await(repo.getUserById(QStringLiteral("../users"))), std::nullopt);
}

TEST_F(UserRepositoryTest, FailedReadsGiveTheNeutralAnswers)
{
    const platform::AuthUser me = signUp(QStringLiteral("me@example.com"));
    // The stored currency differs from the default on purpose: getting GBP back below proves that
    // the answer did not come from this document.
    put(QStringLiteral("users/") + me.uid, mapOf({{"email", "me@example.com"}, {"defaultCurrency", "EUR"}}));
    put(QStringLiteral("users/b"), mapOf({{"email", "b@x.com"}}));
    setReadsFail(true);
    const auto current = await(repo.getCurrentUser());
    // getCurrentUser still has the account to fall back on. The other readers below answer
    // nullopt, an empty list or false, which is also what they give for missing data, so a caller
    // cannot tell a failed read from an absent record.
    ASSERT_TRUE(current);
    EXPECT_EQ(current->defaultCurrency, QStringLiteral("GBP")) << "the account-derived profile";
    EXPECT_EQ(await(repo.getUserById(QStringLiteral("b"))), std::nullopt);
    EXPECT_TRUE(await(repo.getUsersByIds({QStringLiteral("b")})).empty());
    EXPECT_TRUE(await(repo.searchUsers(QStringLiteral("b@"))).empty());
    EXPECT_FALSE(await(repo.getWelcomeSeen(QStringLiteral("groups"))));
}

TEST_F(UserRepositoryTest, SearchMatchesTheNormalisedPrefixAndHandsOutOnlyTheHitFields)
{
    const platform::AuthUser me = signUp(QStringLiteral("me@example.com"));
    // Twenty-five addresses share the prefix sam, more than the 20 hits a search returns, so the
    // cap can be seen below.
    for (int i = 0; i < 25; ++i)
        put(QStringLiteral("users/s%1").arg(i), mapOf({{"email", Value(QStringLiteral("Sam%1@x.com").arg(i))},
                                                     {"emailNormalised", Value(QStringLiteral("sam%1@x.com").arg(i))}}));
    // Zed's visibility map allows the phone number, so its absence from the hit comes from the
    // search itself and not from the owner's settings.
    put(QStringLiteral("users/z"), mapOf({{"email", "zed@x.com"}, {"emailNormalised", "zed@x.com"},
                                           {"displayName", "Zed"}, {"phoneNumber", "0123"}, {"photoUrl", "zp"},
                                           {"visibility", mapOf({{"phoneNumber", true}, {"photoUrl", true}})}}));
    // Zoe is stored with full_name in place of displayName and lists the searcher in
    // sharingExclusions.
    put(QStringLiteral("users/y"), mapOf({{"email", "zoe@x.com"}, {"emailNormalised", "zoe@x.com"},
                                           {"full_name", "Zoe"}, {"avatar_url", "old"}, {"profileSharing", "custom"},
                                           {"sharingExclusions", docstore::Array{Value(me.uid)}}}));

    // Trimming leaves the single character s. That is too short to search with, although 25 stored
    // addresses begin with it; the two-character queries further down do give hits.
    EXPECT_TRUE(await(repo.searchUsers(QStringLiteral(" s "))).empty());
    EXPECT_EQ(await(repo.searchUsers(QStringLiteral("  SAM "))).size(), 20u);
    EXPECT_TRUE(await(repo.searchUsers(QStringLiteral("sam1@y"))).empty());

    const std::vector<User> hits = await(repo.searchUsers(QStringLiteral("ZE")));
    ASSERT_EQ(hits.size(), 1u);
    const User& zed = hits[0];
    EXPECT_EQ(zed.id, QStringLiteral("z"));
    EXPECT_EQ(zed.displayLabel(), QStringLiteral("Zed"));
    EXPECT_EQ(zed.photoUrl, QStringLiteral("zp"));
    EXPECT_EQ(zed.phoneNumber, std::nullopt) << "a hit carries no personal data";
    // The owner's visibility map is left out of the hit as well: two entries are stored as true,
    // yet the returned one reads as all private.
    EXPECT_TRUE(zed.visibility.allPrivate());

    // Being excluded does not hide the owner from the search. The name and the sharing mode still
    // arrive, and only the photo is withheld.
    const std::vector<User> zoe = await(repo.searchUsers(QStringLiteral("zo")));
    ASSERT_EQ(zoe.size(), 1u);
    EXPECT_EQ(zoe[0].displayName, QStringLiteral("Zoe"));
    EXPECT_EQ(zoe[0].photoUrl, std::nullopt) << "the owner excluded this searcher";
    EXPECT_EQ(zoe[0].profileSharing, ProfileSharing::custom);
}

// The viewer is passed as an argument and nobody is signed in, so the projection depends on the
// stored document and the given viewer id. Only company is marked visible; phoneNumber is not
// mentioned in the map and is withheld.
TEST_F(UserRepositoryTest, VisibleUserIsTheProjectionForTheViewer)
{
    put(QStringLiteral("users/o"), mapOf({{"email", "o@x.com"}, {"phoneNumber", "0123"}, {"company", "Acme"},
                                           {"visibility", mapOf({{"company", true}})}}));
    const auto seen = await(repo.getVisibleUser(QStringLiteral("o"), QStringLiteral("v")));
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->phoneNumber, std::nullopt);
    EXPECT_EQ(seen->company, QStringLiteral("Acme"));
    EXPECT_EQ(await(repo.getVisibleUser(QStringLiteral("missing"), QStringLiteral("v"))), std::nullopt);
}

TEST_F(UserRepositoryTest, GuestProfilesCarryTheInvitation)
{
    // The address is trimmed and normalised as in initUserProfile, and the single group id is
    // stored as a list of one. The returned id is the key of the new document under users.
    const QString id = await(repo.createGuestUser(QStringLiteral("  Guest@Example.COM "), QStringLiteral("g1"),
        QStringLiteral("Gus")));
    Map doc = read(QStringLiteral("users/") + id);
    EXPECT_EQ(doc["email"].toString(), QStringLiteral("Guest@Example.COM"));
    EXPECT_EQ(doc["emailNormalised"].toString(), QStringLiteral("guest@example.com"));
    EXPECT_EQ(doc["displayName"].toString(), QStringLiteral("Gus"));
    EXPECT_TRUE(doc["isPending"].toBool());
    EXPECT_EQ(strings(doc["invitedToGroups"]), QStringList({"g1"}));
    EXPECT_TRUE(doc["createdAt"].isTimestamp());

    // With neither address nor group the matching keys are missing altogether, so a guest without
    // an address has no emailNormalised for a search to match.
    const QString bare = await(repo.createGuestUser(std::nullopt, std::nullopt, QStringLiteral("Nobody")));
    Map plain = read(QStringLiteral("users/") + bare);
    EXPECT_EQ(plain.count("email"), 0u);
    EXPECT_EQ(plain.count("emailNormalised"), 0u);
    EXPECT_EQ(plain.count("invitedToGroups"), 0u);
    const auto guest = await(repo.getUserById(bare));
    ASSERT_TRUE(guest);
    EXPECT_TRUE(guest->isPending);
}

TEST_F(UserRepositoryTest, ProfileUpdateMergesAndAnEmptyHandleListRemovesTheHandles)
{
    const platform::AuthUser me = signUp(QStringLiteral("me@example.com"));
    const QString path = QStringLiteral("users/") + me.uid;
    put(path, mapOf({{"email", "me@example.com"}, {"defaultCurrency", "EUR"}, {"paypalEmail", "pp@x.com"},
                  {"socialHandles", docstore::Array{Value(mapOf({{"platform", "instagram"}, {"handle", "me"}}))}}}));

    // The arguments are display name, phone number, handles and WhatsApp number. An empty handle
    // list and nullopt mean different things: the empty list removes the stored handles, while
    // nullopt, given here for the WhatsApp number, asks for no change.
    await(repo.updateUserProfile(QStringLiteral("Me Myself"), QStringLiteral("0123"), std::vector<SocialHandle>{},
        std::nullopt));
    Map doc = read(path);
    EXPECT_EQ(doc["displayName"].toString(), QStringLiteral("Me Myself"));
    EXPECT_EQ(doc["phoneNumber"].toString(), QStringLiteral("0123"));
    EXPECT_EQ(doc["defaultCurrency"].toString(), QStringLiteral("EUR"));
    EXPECT_EQ(doc["paypalEmail"].toString(), QStringLiteral("pp@x.com")) << "keys outside the record stay";
    EXPECT_EQ(doc.count("socialHandles"), 0u);
    EXPECT_TRUE(doc["updatedAt"].isTimestamp());
    EXPECT_TRUE(await(repo.getCurrentUser())->socialHandles.empty());
    // The new name is written to the account as well as to the document, so the two stay in step.
    EXPECT_EQ(auth_->currentUser()->displayName, QStringLiteral("Me Myself"));

    // Values not given keep what is stored.
    await(repo.updateUserProfile(std::nullopt, std::nullopt,
        std::vector<SocialHandle>{SocialHandle(SocialPlatform::tiktok, QStringLiteral("@me"))}, QStringLiteral("07")));
    // This second call gave neither name nor phone number, so 0123 from the first call must still
    // be there. The first call removed the old handle, which is why one new handle makes a list of
    // exactly one.
    doc = read(path);
    EXPECT_EQ(doc["phoneNumber"].toString(), QStringLiteral("0123"));
    EXPECT_EQ(doc["whatsappNumber"].toString(), QStringLiteral("07"));
    EXPECT_EQ(doc["socialHandles"].toArray().size(), 1u);
}

// Saving the whole record after a failed read would put the blank profile's
// defaults over the stored settings; only the given values are written then.
TEST_F(UserRepositoryTest, ProfileUpdateAfterAFailedReadWritesOnlyWhatWasGiven)
{
    const platform::AuthUser me = signUp(QStringLiteral("me@example.com"));
    const QString path = QStringLiteral("users/") + me.uid;
    put(path, mapOf({{"email", "me@example.com"}, {"defaultCurrency", "EUR"}, {"profileSharing", "minimal"},
                  {"visibility", mapOf({{"phoneNumber", true}})}, {"phoneNumber", "0123"}}));
    // Only reads fail from here on; the update below still reaches the store. The stored EUR and
    // minimal both differ from the defaults GBP and public_, so overwriting them would show.
    setReadsFail(true);
    await(repo.updateUserProfile(QStringLiteral("New Name"), std::nullopt, std::nullopt, QStringLiteral("07")));
    setReadsFail(false);
    Map doc = read(path);
    EXPECT_EQ(doc["displayName"].toString(), QStringLiteral("New Name"));
    EXPECT_EQ(doc["whatsappNumber"].toString(), QStringLiteral("07"));
    EXPECT_EQ(doc["defaultCurrency"].toString(), QStringLiteral("EUR"));
    EXPECT_EQ(doc["profileSharing"].toString(), QStringLiteral("minimal"));
    EXPECT_TRUE(doc["visibility"].toMap().at("phoneNumber").toBool());
    EXPECT_EQ(doc["phoneNumber"].toString(), QStringLiteral("0123"));
}

TEST_F(UserRepositoryTest, SaveUserMergesTheRecordIntoTheSignedInUsersDocument)
{
    const platform::AuthUser me = signUp(QStringLiteral("me@example.com"));
    const QString path = QStringLiteral("users/") + me.uid;
    put(path, mapOf({{"email", "me@example.com"}, {"themeMode", "dark"}}));
    // The record carries a foreign id on purpose. The write goes to the signed-in account's
    // document, and nothing appears under users/someone-else.
    User record(QStringLiteral("someone-else"), QStringLiteral("me@example.com"), QString());
    record.displayName = QStringLiteral("Renamed");
    record.company = QStringLiteral("Acme");
    await(repo.saveUser(record));
    EXPECT_FALSE(exists(QStringLiteral("users/someone-else")));
    Map doc = read(path);
    EXPECT_EQ(doc["company"].toString(), QStringLiteral("Acme"));
    // User has no part in themeMode, so this key survives only because the record is merged into
    // the document instead of replacing it.
    EXPECT_EQ(doc["themeMode"].toString(), QStringLiteral("dark"));
    EXPECT_EQ(auth_->currentUser()->displayName, QStringLiteral("Renamed"));

    await(repo.saveProfileSharing({QStringLiteral("v1")}, ProfileSharing::custom));
    doc = read(path);
    EXPECT_EQ(doc["profileSharing"].toString(), QStringLiteral("custom"));
    EXPECT_EQ(strings(doc["sharingExclusions"]), QStringList({"v1"}));
    // This differs from updateUserProfile, where an empty handle list removes its key. Here the
    // list goes from v1 to empty and is written as such; leaving the key out of the merge would
    // keep v1 excluded.
    await(repo.saveProfileSharing({}, ProfileSharing::public_));
    EXPECT_TRUE(read(path)["sharingExclusions"].toArray().empty()) << "an empty list is stored too";
}

TEST_F(UserRepositoryTest, ProfilePhotoReplacesTheSameObjectAndIsLinkedEverywhere)
{
    const platform::AuthUser me = signUp(QStringLiteral("me@example.com"));
    // The space after the last \xff ends the hex escape. Without it the f of "first" would be
    // taken as another hex digit.
    await(repo.uploadProfilePhoto(QByteArray("\xff\xd8\xff first")));
    const QString second = await(repo.uploadProfilePhoto(QByteArray("\xff\xd8\xff second")));
    // The object name is made from the uid alone, so a second upload lands on the first one's
    // object and no old photos pile up for an account.
    const QString object = QStringLiteral("profile_photos/") + me.uid + QStringLiteral(".jpg");
    EXPECT_EQ(await(storage_->getData(object)), QByteArray("\xff\xd8\xff second"));
    EXPECT_EQ(await(storage_->metadata(object)).contentType, QStringLiteral("image/jpeg"));
    EXPECT_EQ(read(QStringLiteral("users/") + me.uid)["photoUrl"].toString(), second);
    EXPECT_EQ(auth_->currentUser()->photoUrl, second);
    // Empty data is refused with an exception, so a caller has to be ready for StoreError besides
    // the signed-out error.
    EXPECT_THROW(await(repo.uploadProfilePhoto(QByteArray())), docstore::StoreError);
}

TEST_F(UserRepositoryTest, WelcomeCardsAreRememberedOnTheDeviceAndInTheProfile)
{
    const platform::AuthUser me = signUp(QStringLiteral("me@example.com"));
    // The key holds both the card's name and the uid, which keeps two accounts on the same device
    // apart.
    const QString prefKey = QStringLiteral("welcomeSeen_groups_") + me.uid;
    EXPECT_FALSE(await(repo.getWelcomeSeen(QStringLiteral("groups"))));

    // Seen on another device: the profile answers and the device remembers.
    put(QStringLiteral("users/") + me.uid, mapOf({{"welcomeSeen_groups", true}}));
    EXPECT_TRUE(await(repo.getWelcomeSeen(QStringLiteral("groups"))));
    // The getter itself wrote this preference, so reading a flag can change the device's state.
    EXPECT_EQ(preferences_->getBool(prefKey), true);
    setReadsFail(true);
    EXPECT_TRUE(await(repo.getWelcomeSeen(QStringLiteral("groups")))) << "no read needed now";
    setReadsFail(false);

    await(repo.saveWelcomeSeen(QStringLiteral("todo")));
    EXPECT_TRUE(read(QStringLiteral("users/") + me.uid)["welcomeSeen_todo"].toBool());
    EXPECT_EQ(preferences_->getBool(QStringLiteral("welcomeSeen_todo_") + me.uid), true);
    // Neither the document put above nor the saver sets updatedAt: remembering a card does not
    // count as a change to the profile.
    EXPECT_FALSE(read(QStringLiteral("users/") + me.uid).count("updatedAt"));
}

TEST_F(UserRepositoryTest, SaveWelcomeSeenWaitsBrieflyForASignInThatIsCompleting)
{
    // The account is created and signed out first so that signIn further down has something to
    // sign in to.
    signUp(QStringLiteral("me@example.com"));
    signOut();
    // The wait is set on the class and not on repo, so it also holds for the copy used by the
    // coroutine below. It is short here because this case has to sit through the whole wait.
    UserRepository::setSignInWaitForTesting(std::chrono::milliseconds(300));

    // Nobody signs in: nothing is saved.
    await(repo.saveWelcomeSeen(QStringLiteral("onboarding")));
    EXPECT_TRUE(preferences_->keys().filter(QStringLiteral("welcomeSeen_")).isEmpty());

    // The wait must now outlast the sign-in below; the test ends as soon as the save is done and
    // does not use up the five seconds.
    UserRepository::setSignInWaitForTesting(std::chrono::seconds(5));
    bool done = false;
    // The lambda captures nothing, and that matters. Parameters are kept in the coroutine's frame,
    // but captures would live in the temporary lambda object, which is gone after this statement
    // while the coroutine is still suspended. done is passed by reference and has to stay alive
    // until the flag is set.
    auto pending = [](UserRepository r, bool& flag) -> QCoro::Task<> {
        co_await r.saveWelcomeSeen(QStringLiteral("onboarding"));
        flag = true;
    }(repo, done);
    // The QCoro task began running when it was called, so the save is already waiting for an
    // account when this sign-in happens.
    const platform::AuthUser me = signIn(QStringLiteral("me@example.com"));
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(preferences_->getBool(QStringLiteral("welcomeSeen_onboarding_") + me.uid), true);
    EXPECT_TRUE(read(QStringLiteral("users/") + me.uid)["welcomeSeen_onboarding"].toBool());
}

TEST_F(UserRepositoryTest, PendingHouseholdInviteIsReadAndCleared)
{
    const platform::AuthUser me = signUp(QStringLiteral("me@example.com"));
    const QString path = QStringLiteral("users/") + me.uid;
    // No document: the update refuses.
    EXPECT_THROW(await(repo.clearPendingHouseholdInvite()), docstore::StoreError);
    // The email is there to show that clearing removes the invitation key alone and leaves the
    // rest of the document.
    put(path, mapOf({{"pendingHouseholdInviteId", "h1"}, {"email", "me@example.com"}}));
    EXPECT_EQ(await(repo.getPendingHouseholdInviteId()), QStringLiteral("h1"));
    await(repo.clearPendingHouseholdInvite());
    EXPECT_EQ(await(repo.getPendingHouseholdInviteId()), std::nullopt);
    EXPECT_EQ(read(path).count("updatedAt"), 0u);
    EXPECT_EQ(read(path)["email"].toString(), QStringLiteral("me@example.com"));
}

TEST_F(UserRepositoryTest, ProfileStreamFollowsTheDocument)
{
    // Declared before both streams so that it outlives them, since their callbacks append to it by
    // reference.
    std::vector<std::optional<User>> seen;
    {
        // A signed-out stream still reports once, with nullopt. Its handle lives only in this
        // block, so it is gone before seen is cleared and the account is created.
        auto signedOut = repo.streamCurrentUserProfile([&](const std::optional<User>& u) { seen.push_back(u); });
        ASSERT_TRUE(waitUntil([&] { return seen.size() == 1; }));
        EXPECT_FALSE(seen[0]);
    }
    seen.clear();
    const platform::AuthUser me = signUp(QStringLiteral("me@example.com"));
    auto stream = repo.streamCurrentUserProfile([&](const std::optional<User>& u) { seen.push_back(u); });
    // Waiting for the first report before writing keeps the two states apart: entry 0 is the
    // missing document, entry 1 the one that saveDefaultCurrency creates. Without the wait they
    // could arrive as a single report.
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 1; }));
    EXPECT_FALSE(seen[0]) << "no document yet";
    await(repo.saveDefaultCurrency(QStringLiteral("EUR")));
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 2; }));
    ASSERT_TRUE(seen[1]);
    EXPECT_EQ(seen[1]->defaultCurrency, QStringLiteral("EUR"));
    EXPECT_EQ(seen[1]->id, me.uid);

    stream.cancel();
    await(repo.saveDefaultCurrency(QStringLiteral("USD")));
    QCoreApplication::processEvents();
    // Here false is the wanted result. Two reports came before the cancel, so a third would mean
    // that the USD write still got through; the short limit bounds the time spent waiting for
    // nothing.
    EXPECT_FALSE(waitUntil([&] { return seen.size() > 2; }, 200));
}

TEST_F(UserRepositoryTest, PurgeSignsOutOnlyAfterTheServerFunctionSucceeds)
{
    signUp(QStringLiteral("me@example.com"));
    // The co_return after the throw is never reached, but it makes the lambda a coroutine. The
    // error then travels through the awaited task instead of leaving the handler at the moment it
    // is called.
    functions_->registerHandler(QStringLiteral("clearUserData"), [](platform::CallContext, QVariantMap) -> QCoro::Task<QVariantMap> {
        throw platform::FunctionsError(QStringLiteral("unavailable"), QStringLiteral("try later"));
        co_return QVariantMap();
    });
    EXPECT_THROW(await(repo.purgeUserAccount()), platform::FunctionsError);
    EXPECT_TRUE(auth_->currentUser()) << "a failed call leaves the account signed in";

    // The marker makes the later check meaningful: the map can only become empty if the handler
    // ran and was given no data.
    QVariantMap received = {{QStringLiteral("marker"), true}};
    // Registering under the same name puts this handler in place of the failing one.
    functions_->registerHandler(QStringLiteral("clearUserData"),
        [&received](platform::CallContext, QVariantMap data) -> QCoro::Task<QVariantMap> {
            received = data;
            co_return QVariantMap();
        });
    await(repo.purgeUserAccount());
    EXPECT_TRUE(received.isEmpty()) << "called without data";
    EXPECT_FALSE(auth_->currentUser());
}

TEST_F(UserRepositoryTest, GoogleSignInReportsThatItIsNotAvailable)
{
    EXPECT_THROW(await(repo.signInWithGoogle()), platform::AuthError);
}
