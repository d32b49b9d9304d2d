/*
 * Checks that the clearUserData function and the account purge remove a person's own documents,
 * and that clearing leaves other people's data alone. The tests seed profiles of a known size,
 * make the call, then count what is left. Both the seeding and the counting walk
 * userDataSubcollections, so a seeded profile is one document plus two for each name in that list.
 */
#include "app/shared/services/user_data_functions.h"
#include "app/shared/services/user_repository.h"

#include "tests/support/app_fixture.h"

using namespace orvello;
using docstore::Map;
using testing_support::await;

namespace {

Map one(const char* key, docstore::Value value)
{
    Map m;
    m[QString::fromLatin1(key)] = std::move(value);
    return m;
}

class ClearUserDataTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        registerUserDataFunctions(*functions_);
    }

    // A profile with a document in every subcollection and a photo.
    void seed(const QString& uid)
    {
        const QString base = QStringLiteral("users/") + uid;
        put(base, one("email", uid + QStringLiteral("@x.com")));
        for (const QString& sub : userDataSubcollections()) {
            put(base + u'/' + sub + QStringLiteral("/d1"), one("n", 1));
            put(base + u'/' + sub + QStringLiteral("/d2"), one("n", 2));
        }
        await(storage_->putData(QStringLiteral("profile_photos/") + uid + QStringLiteral(".jpg"), "\xff\xd8\xff",
            QStringLiteral("image/jpeg")));
    }

    int documentsUnder(const QString& uid)
    {
        // The profile document is counted apart from its subcollections, so records left behind
        // under a deleted profile still show up.
        int n = exists(QStringLiteral("users/") + uid) ? 1 : 0;
        for (const QString& sub : userDataSubcollections())
            n += testing_support::await(store().collection(QStringLiteral("users/") + uid + u'/' + sub).get()).size();
        return n;
    }
};

} // namespace

TEST_F(ClearUserDataTest, RemovesTheCallersDataAndNothingOfAnyoneElse)
{
    const platform::AuthUser me = signUp(QStringLiteral("me@example.com"));
    seed(me.uid);
    seed(QStringLiteral("other"));
    put(QStringLiteral("groups/g1"), one("members", docstore::Array{docstore::Value(me.uid), docstore::Value("other")}));
    // Many contacts: more than one delete round.
    for (int i = 0; i < 450; ++i)
        put(QStringLiteral("users/%1/contacts/c%2").arg(me.uid).arg(i), one("n", i));

    // Whatever the request says, only the caller's own data goes.
    QVariantMap request;
    // A request naming another person must not redirect the deletion: other keeps all its
    // documents and its photo, and the group the caller belongs to stays as well.
    request.insert(QStringLiteral("uid"), QStringLiteral("other"));
    await(functions_->call(QStringLiteral("clearUserData"), request));

    EXPECT_EQ(documentsUnder(me.uid), 0);
    EXPECT_EQ(documentsUnder(QStringLiteral("other")), 1 + 2 * int(userDataSubcollections().size()));
    EXPECT_TRUE(exists(QStringLiteral("groups/g1")));
    EXPECT_THROW(await(storage_->metadata(QStringLiteral("profile_photos/") + me.uid + QStringLiteral(".jpg"))),
        platform::StorageError);
    EXPECT_NO_THROW(await(storage_->metadata(QStringLiteral("profile_photos/other.jpg"))));
}

TEST_F(ClearUserDataTest, AnAccountWithoutDataOrPhotoIsClearedToo)
{
    signUp(QStringLiteral("me@example.com"));
    // A missing photo or an empty subcollection must count as already done, otherwise an account
    // that never had a photo could not be cleared.
    EXPECT_NO_THROW(await(functions_->call(QStringLiteral("clearUserData"))));
}

TEST_F(ClearUserDataTest, RefusesWhenNobodyIsSignedIn)
{
    seed(QStringLiteral("other"));
    // Caught by hand because the error code matters, not just the type. ADD_FAILURE does not end
    // the test, so the count below still runs.
    try {
        await(functions_->call(QStringLiteral("clearUserData")));
        ADD_FAILURE() << "expected a refusal";
    } catch (const platform::FunctionsError& e) {
        EXPECT_EQ(e.code(), QStringLiteral("unauthenticated"));
    }
    EXPECT_EQ(documentsUnder(QStringLiteral("other")), 1 + 2 * int(userDataSubcollections().size()));
}

TEST_F(ClearUserDataTest, PurgingTheAccountClearsItsDataAndSignsOut)
{
    const platform::AuthUser me = signUp(QStringLiteral("me@example.com"));
    seed(me.uid);
    await(UserRepository().purgeUserAccount());
    EXPECT_EQ(documentsUnder(me.uid), 0);
    EXPECT_FALSE(auth_->currentUser());
}
