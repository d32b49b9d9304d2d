/*
 * Calls the householdInviteeStatus function directly and checks the status it gives, the one link
 * it may remove and the calls it refuses. Asking is not a pure read: a householdId that names a
 * missing household, or one that does not list the person, is deleted from the profile. The tests
 * therefore write a profile, ask, and only then read the profile back.
 */
#include "tests/app/shared/household/household_fixture.h"

using namespace orvello;
using docstore::Map;
using docstore::Value;
using testing_support::await;

namespace {

// Olga is the only member of Home, so she is the one who may ask about it and Nora starts as an
// outsider.
class InviteeStatusTest : public HouseholdFixture {
protected:
    void SetUp() override
    {
        HouseholdFixture::SetUp();
        olga_ = account(s("olga@example.com"), s("Olga"));
        nora_ = account(s("nora@example.com"), s("Nora"));
        home_ = household(s("Home"), {olga_});
    }

    // Errors are left to the caller, which checks their codes. Both parameters are strings, so the
    // test with a wrong type has to call the function itself.
    QVariantMap ask(const QString& householdId, const QString& uid)
    {
        QVariantMap data;
        data[s("householdId")] = householdId;
        data[s("uid")] = uid;
        return await(functions_->call(s("householdInviteeStatus"), data));
    }

    QString olga_;
    QString nora_;
    QString home_;
};

} // namespace

TEST_F(InviteeStatusTest, AnswersTheInviteesStandingAndRemovesOnlyAStaleCurrentLink)
{
    // Nora is on this list throughout, yet the cases without a link to it answer "free": the
    // function goes by the links in her profile.
    const QString other = household(s("Other"), {s("zed"), nora_});
    const QString notListing = household(s("Empty"), {s("zed")});
    struct Case {
        const char* what;
        // An empty optional leaves the key out of the profile, which is not the same as a key
        // holding an empty string.
        std::optional<Value> householdId;
        std::optional<Value> legacyId;
        const char* status;
        // Whether householdId is there afterwards. False also fits the cases that never had it.
        bool linkRemains;
    };
    const std::vector<Case> cases = {
        {"no link at all", std::nullopt, std::nullopt, "free", false},
        {"listed in another household", Value(other), std::nullopt, "inAnotherHousehold", true},
        {"only the older key names it", std::nullopt, Value(other), "inAnotherHousehold", false},
        {"a household that is gone", Value(s("gone")), std::nullopt, "free", false},
        {"a household that does not list them", Value(notListing), std::nullopt, "free", false},
        {"this household, which does not list them", Value(home_), std::nullopt, "free", false},
        {"a link that is no id", Value(s("a/b")), std::nullopt, "free", false},
        {"an empty current key over an older stale one", Value(s("")), Value(s("gone")), "free", false},
    };
    actAs(olga_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Map profile;
        profile[s("displayName")] = s("Nora");
        if (c.householdId)
            profile[s("householdId")] = *c.householdId;
        if (c.legacyId)
            profile[s("household_id")] = *c.legacyId;
        put(s("users/") + nora_, profile);

        EXPECT_EQ(ask(home_, nora_).value(s("status")).toString(), s(c.status));
        const Map after = user(nora_);
        EXPECT_EQ(has(after, "householdId"), c.linkRemains);
        // The older key is never written, and nothing else is touched.
        EXPECT_EQ(has(after, "household_id"), c.legacyId.has_value());
        EXPECT_EQ(text(after, "displayName"), s("Nora"));
    }

    // A member of this household is reported as one.
    const QString mine = household(s("Ours"), {olga_, nora_});
    EXPECT_EQ(ask(mine, nora_).value(s("status")).toString(), s("member"));
}

TEST_F(InviteeStatusTest, RefusesAnyoneButAMemberAndIdsThatNameNoDocument)
{
    actAs(nora_);
    // Written out by hand because the message is checked as well as the code; ADD_FAILURE covers a
    // call that throws nothing.
    try {
        ask(home_, olga_);
        ADD_FAILURE() << "a non-member was answered";
    } catch (const platform::FunctionsError& e) {
        EXPECT_EQ(e.code(), s("permission-denied"));
        EXPECT_EQ(e.message(), s("Not authorised to invite members to this household"));
    }
    EXPECT_EQ(testing_support::errorCodeOf([&] { ask(s("gone"), olga_); }), s("permission-denied"));

    actAs(olga_);
    // The ids are checked before membership: Olga does not belong to "a/b", yet the answer is
    // invalid-argument and not permission-denied.
    for (const auto& [household, uid] : std::vector<std::pair<QString, QString>>{
             {s("a/b"), nora_}, {home_, s("x/y")}, {QString(), nora_}, {home_, QString()}}) {
        SCOPED_TRACE((household + u' ' + uid).toStdString());
        EXPECT_EQ(testing_support::errorCodeOf([&] { ask(household, uid); }), s("invalid-argument"));
    }
    QVariantMap wrongType;
    wrongType[s("householdId")] = 5;
    wrongType[s("uid")] = nora_;
    EXPECT_EQ(testing_support::errorCodeOf([&] { await(functions_->call(s("householdInviteeStatus"), wrongType)); }),
        s("invalid-argument"));

    signOut();
    EXPECT_EQ(testing_support::errorCodeOf([&] { ask(home_, nora_); }), s("unauthenticated"));
}
