/*
 * Tests deleting an account and signing out, from the confirmation dialog to the state of store,
 * sign-in and navigation afterwards. The fixture registers the server-side user data functions,
 * creates two accounts and pushes a screen, so a finished action can be recognised by an empty
 * page stack. Dialog answers are queued before the action starts and used up in order. A wrapper
 * around the local accounts makes sign-out fail, which deletion must survive but a plain sign-out
 * must report.
 */
#include "security_fixture.h"

#include "app/app.h"
#include "app/features/countdown/services/countdown_timer_service.h"
#include "app/features/profile/account_actions.h"
#include "app/shared/services/theme_service.h"
#include "app/shared/services/user_data_functions.h"
#include "app/shared/utils/navigator.h"
#include "tests/support/widget_support.h"

#include <QLabel>
#include <QStackedWidget>

using namespace orvello;
using docstore::Array;
using docstore::Map;
using docstore::Value;
using testing_support::await;
using testing_support::errorCodeOf;

namespace {

const QString kMe = QStringLiteral("me@example.com");
const QString kOther = QStringLiteral("other@example.com");

// Builds a store document from plain literal keys, which keeps the seed data below readable.
Map doc(std::initializer_list<std::pair<const char*, Value>> fields)
{
    Map m;
    for (const auto& [key, value] : fields)
        m[QString::fromLatin1(key)] = value;
    return m;
}

Array uids(std::initializer_list<QString> ids)
{
    Array a;
    for (const QString& id : ids)
        a.push_back(Value(id));
    return a;
}

// Delegates to the local accounts, except that signing out always fails, as
// it does when the server that holds the session cannot be reached.
class SignOutFails final : public platform::Auth {
public:
    explicit SignOutFails(std::shared_ptr<platform::Auth> inner)
        : inner_(std::move(inner))
    {
        // Listeners connect to the wrapper, not to the accounts inside it. Without these relays
        // they would never hear that the user changed or was deleted.
        connect(inner_.get(), &Auth::authStateChanged, this, &Auth::authStateChanged);
        connect(inner_.get(), &Auth::userChanged, this, &Auth::userChanged);
        connect(inner_.get(), &Auth::readyChanged, this, &Auth::readyChanged);
    }
    // Counts attempts, including failed ones, so a test can prove that sign-out was really tried.
    int signOuts = 0;

    std::optional<platform::AuthUser> currentUser() const override { return inner_->currentUser(); }
    bool isReady() const override { return inner_->isReady(); }
    QCoro::Task<platform::AuthUser> signInWithEmailAndPassword(const QString& e, const QString& p) override
    {
        return inner_->signInWithEmailAndPassword(e, p);
    }
    QCoro::Task<platform::AuthUser> createUserWithEmailAndPassword(const QString& e, const QString& p) override
    {
        return inner_->createUserWithEmailAndPassword(e, p);
    }
    QCoro::Task<> signOut() override
    {
        ++signOuts;
        throw platform::AuthError(QStringLiteral("network-request-failed"), QStringLiteral("The server cannot be reached."));
        // Never reached, but its presence makes this function a coroutine. The error is therefore
        // delivered when the task is awaited, as with a real failed request, and not thrown at the
        // call itself.
        co_return;
    }
    QCoro::Task<platform::AuthUser> reload() override { return inner_->reload(); }
    QCoro::Task<> reauthenticateWithPassword(const QString& e, const QString& p) override
    {
        return inner_->reauthenticateWithPassword(e, p);
    }
    QCoro::Task<> updateDisplayName(const QString& n) override { return inner_->updateDisplayName(n); }
    QCoro::Task<> updatePhotoUrl(const QString& u) override { return inner_->updatePhotoUrl(u); }
    QCoro::Task<> updatePassword(const QString& p) override { return inner_->updatePassword(p); }
    // Deletion is passed on and works normally, so an account can disappear even though signing
    // out of it fails.
    QCoro::Task<> deleteUser() override { return inner_->deleteUser(); }
    QCoro::Task<> sendEmailVerification() override { return inner_->sendEmailVerification(); }
    QCoro::Task<> sendPasswordResetEmail(const QString& e) override { return inner_->sendPasswordResetEmail(e); }
    QCoro::Task<> applyActionCode(const QString& c) override { return inner_->applyActionCode(c); }
    QCoro::Task<QString> verifyPasswordResetCode(const QString& c) override { return inner_->verifyPasswordResetCode(c); }
    QCoro::Task<> confirmPasswordReset(const QString& c, const QString& p) override { return inner_->confirmPasswordReset(c, p); }
    QCoro::Task<platform::TotpSecret> generateTotpSecret() override { return inner_->generateTotpSecret(); }
    QCoro::Task<> enrollTotp(const platform::TotpSecret& s, const QString& c, const QString& n) override
    {
        return inner_->enrollTotp(s, c, n);
    }
    QCoro::Task<QList<platform::MultiFactorInfo>> enrolledFactors() override { return inner_->enrolledFactors(); }
    QCoro::Task<> unenroll(const QString& f) override { return inner_->unenroll(f); }
    QCoro::Task<> initializeGoogleSignIn() override { return inner_->initializeGoogleSignIn(); }
    QCoro::Task<platform::AuthUser> signInWithGoogle() override { return inner_->signInWithGoogle(); }

private:
    std::shared_ptr<platform::Auth> inner_;
};

class AccountDeletionTest : public SecurityTest {
protected:
    void SetUp() override
    {
        // The base class goes first because the functions registry and the accounts used below
        // belong to it.
        SecurityTest::SetUp();
        registerUserDataFunctions(*functions_);
        // The stack needs a root page of its own, since the navigator counts just the pages pushed
        // above it.
        stack_.addWidget(new QWidget);
        Navigator::instance().attach(&stack_);
        // The other account is created first and signed out, so that kMe is the signed-in user
        // when a test begins.
        other_ = signUp(kOther).uid;
        signOut();
        me_ = signUp(kMe).uid;
        screen_ = new QWidget;
        // The push is started but not awaited, because the screen has to stay open while the test
        // runs. From here the pushed count is 1.
        static_cast<void>(testing_support::startAwaiting(Navigator::instance().push(screen_)));
    }
    void TearDown() override
    {
        // The navigator is a shared instance that outlives the fixture, so it must let go of
        // stack_ before that member is destroyed.
        Navigator::instance().attach(nullptr);
        SecurityTest::TearDown();
    }

    // The user's own records beside a group and lists shared with the other
    // account, which must outlive the deletion.
    void seed()
    {
        put("users/" + me_, doc({{"email", Value(kMe)}}));
        put("users/" + other_, doc({{"email", Value(kOther)}}));
        put("users/" + me_ + "/traveller_profile/data", doc({{"nationality", Value("GB")}}));
        put("travelProfiles/" + me_, doc({{"isPublic", Value(true)}}));
        put("travelProfiles/" + me_ + "/countries/FR", doc({{"countryName", Value("France")}}));
        // A stored file beside the documents, so deletion has to clean up file storage as well as
        // the database.
        await(storage_->putData("traveller_documents/" + me_ + "/passport.jpg", "\xff\xd8\xff", "image/jpeg"));

        put("groups/g1", doc({{"name", Value("Flat")}, {"members", uids({me_, other_})}}));
        put("groups/g1/expenses/e1", doc({{"title", Value("Rent")}, {"paidBy", Value(me_)}}));
        put("groups/g1/expenses/e1/splits/s1", doc({{"userId", Value(other_)}, {"shareAmount", Value(50.0)}}));

        // Created by the user, who is also its sole member, so it must go together with the nested
        // tasks and their comments.
        put("todoLists/mine", doc({{"createdBy", Value(me_)}, {"members", uids({me_})}}));
        put("todoLists/mine/tasks/t1", doc({{"title", Value("Call")}}));
        put("todoLists/mine/tasks/t1/comments/c1", doc({{"text", Value("soon")}}));
        // Also created by the user, but a second member still needs it, so being the creator is
        // not enough to delete a list.
        put("todoLists/shared", doc({{"createdBy", Value(me_)}, {"members", uids({me_, other_})}}));
        // The user is the sole member here, yet the link to a group makes the list shared, and it
        // must be kept.
        put("todoLists/ofGroup", doc({{"createdBy", Value(me_)}, {"members", uids({me_})}, {"linkedGroupId", Value("g1")}}));
        put("todoLists/theirs", doc({{"createdBy", Value(other_)}, {"members", uids({other_})}}));
        put("ideaLists/mine", doc({{"createdBy", Value(me_)}, {"members", uids({me_})}}));
        put("ideaLists/mine/ideas/i1", doc({{"title", Value("Kayak")}}));
        // Shopping lists are told apart by their links: with household and group both null the
        // list is private and goes. The one below belongs to a household and stays.
        put("shoppingLists/mine", doc({{"createdBy", Value(me_)}, {"householdId", Value()}, {"groupId", Value()}}));
        put("shoppingLists/mine/items/x1", doc({{"name", Value("Milk")}}));
        put("shoppingLists/home", doc({{"createdBy", Value(me_)}, {"householdId", Value("h1")}}));
        put("shoppingTemplates/mine", doc({{"createdBy", Value(me_)}, {"householdId", Value()}}));

        put("netWorthItems/n1", doc({{"userId", Value(me_)}, {"name", Value("Car")}}));
        put("netWorthItems/n1/history/v1", doc({{"value", Value(9000.0)}}));
        // The reverse case: the user is merely co-owner of somebody else's item, so the item must
        // survive.
        put("netWorthItems/n2", doc({{"userId", Value(other_)}, {"coOwnerUid", Value(me_)}}));
    }

    QStackedWidget stack_;
    QString me_;
    QString other_;
    QWidget* screen_ = nullptr;
};

TEST_F(AccountDeletionTest, RemovesWhatTheUserAloneOwnsAndLeavesSharedRecordsToTheirMembers)
{
    seed();
    QString promised;
    // Keeps the dialog's text before confirming, so the promise made to the user can be compared
    // with what really happens to shared records.
    answer([&promised](AppDialog& dialog) {
        promised = dialog.messageLabel() ? dialog.messageLabel()->text() : QString();
        dialog.finishWith(true);
    });
    await(account_actions::deleteAccount(screen_));
    EXPECT_TRUE(promised.contains("Groups and lists you share with others stay with their other members."))
        << promised.toStdString();

    // The uids are created at run time, so the paths carry the placeholders ME and OTHER, which
    // are replaced before the lookup. Nested documents are listed separately because a store can
    // keep them after their parent is gone.
    for (const char* gone : {"users/ME", "users/ME/traveller_profile/data", "travelProfiles/ME", "travelProfiles/ME/countries/FR",
             "todoLists/mine", "todoLists/mine/tasks/t1", "todoLists/mine/tasks/t1/comments/c1", "ideaLists/mine",
             "ideaLists/mine/ideas/i1", "shoppingLists/mine", "shoppingLists/mine/items/x1", "shoppingTemplates/mine",
             "netWorthItems/n1", "netWorthItems/n1/history/v1"})
        EXPECT_FALSE(exists(QString::fromLatin1(gone).replace("ME", me_))) << gone;
    for (const char* kept : {"users/OTHER", "groups/g1", "groups/g1/expenses/e1", "groups/g1/expenses/e1/splits/s1",
             "todoLists/shared", "todoLists/ofGroup", "todoLists/theirs", "shoppingLists/home", "netWorthItems/n2"})
        EXPECT_TRUE(exists(QString::fromLatin1(kept).replace("OTHER", other_))) << kept;
    // Asking for the metadata of a missing object throws, which is how the test knows the file was
    // removed.
    EXPECT_THROW(await(storage_->metadata("traveller_documents/" + me_ + "/passport.jpg")), platform::StorageError);

    // The sign-in account went after the data, and the stack is back at its root.
    EXPECT_FALSE(auth_->currentUser());
    // Being signed out would not prove that the account is gone. Signing in again with the correct
    // password must fail too.
    EXPECT_EQ(errorCodeOf(auth_->signInWithEmailAndPassword(kMe, password())), "invalid-credential");
    EXPECT_EQ(Navigator::instance().pushedCount(), 0);
    EXPECT_TRUE(takeBanners().isEmpty());
}

TEST_F(AccountDeletionTest, CancellingOrARefusedFunctionKeepsTheAccount)
{
    put("users/" + me_, doc({{"email", Value(kMe)}}));
    // First case: the dialog is declined, so neither the account nor its data may change.
    answer(press(false));
    await(account_actions::deleteAccount(screen_));
    EXPECT_TRUE(auth_->currentUser());
    EXPECT_TRUE(exists("users/" + me_));

    // A store that cannot be reached: the function fails, nothing is deleted.
    setReadsFail(true);
    answer(press(true));
    await(account_actions::deleteAccount(screen_));
    // Restored before the checks, because exists() has to read from the same store.
    setReadsFail(false);
    EXPECT_TRUE(auth_->currentUser());
    EXPECT_TRUE(exists("users/" + me_));
    // The failure leaves the user on the screen where the deletion was started, with one banner
    // giving the reason.
    EXPECT_EQ(Navigator::instance().pushedCount(), 1);
    const QStringList shown = takeBanners();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith("Could not delete account: ")) << shown[0].toStdString();
}

TEST_F(AccountDeletionTest, AStaleSignInProvesThePasswordBeforeTheAccountGoes)
{
    seed();
    // Moving the clock on makes the sign-in too old for deletion. That is why a second dialog asks
    // for the password, whereas a fresh sign-in needs just the first confirmation.
    advance(6 * 60);
    // Answers are used in the order they are queued: the confirmation first, then the password.
    answer(press(true));
    answer(type(password()));
    await(account_actions::deleteAccount(screen_));
    EXPECT_EQ(asked_, QStringList({"Delete Account & All Data?", "Confirm Your Password"}));
    EXPECT_FALSE(exists("users/" + me_));
    EXPECT_EQ(errorCodeOf(auth_->signInWithEmailAndPassword(kMe, password())), "invalid-credential");
    EXPECT_TRUE(takeBanners().isEmpty());
}

TEST_F(AccountDeletionTest, TheLandingPageShowsEvenWhenSigningOutFails)
{
    seed();
    const auto failing = std::make_shared<SignOutFails>(auth_);
    // Replaces the registered accounts before the app state is built, so the account actions and
    // the app state share the same failing wrapper.
    registry_.add<platform::Auth>(QString::fromLatin1(platform::plugins::kAuth), failing);
    CountdownTimerService countdown;
    AppState root(failing, countdown);
    root.start();
    // Waits for the signed-in page first. Otherwise the landing page seen later might be the
    // initial state and not the result of the deletion.
    ASSERT_TRUE(testing_support::waitUntil([&] { return root.home() == HomePage::signedIn; }));

    answer(press(true));
    await(account_actions::deleteAccount(screen_));
    // Sign-out was attempted once and failed, yet the deletion carries on. The landing page must
    // follow from the account being gone, not from a successful sign-out.
    EXPECT_EQ(failing->signOuts, 1);
    EXPECT_TRUE(testing_support::waitUntil([&] { return root.home() == HomePage::landing; }));
    EXPECT_EQ(Navigator::instance().pushedCount(), 0);
    EXPECT_FALSE(exists("users/" + me_));
}

// Signing out needs the same window, stack and accounts as the deletion.
class AccountSignOutTest : public AccountDeletionTest {
protected:
    void TearDown() override
    {
        // The photo notifier is shared beyond this fixture, so it is emptied here to keep one
        // test's photo out of the next.
        profilePhotoNotifier().setValue(std::nullopt);
        AccountDeletionTest::TearDown();
    }
};

TEST_F(AccountSignOutTest, CancellingKeepsTheUserAndConfirmingLandsWithNoPhotoOfTheAccountLeft)
{
    const QByteArray photo("\xff\xd8\xff");
    profilePhotoNotifier().setValue(photo);

    // Declining must leave all three things alone: the signed-in user, the photo and the open
    // screen.
    answer(press(false));
    await(account_actions::signOut(screen_));
    EXPECT_EQ(asked_, QStringList {"Sign Out"});
    EXPECT_TRUE(auth_->currentUser());
    EXPECT_EQ(profilePhotoNotifier().value(), photo);
    EXPECT_EQ(Navigator::instance().pushedCount(), 1);

    answer(press(true));
    await(account_actions::signOut(screen_));
    EXPECT_FALSE(auth_->currentUser());
    // The photo belongs to the account that has just left, so it must not remain for whoever signs
    // in next.
    EXPECT_FALSE(profilePhotoNotifier().value().has_value());
    EXPECT_EQ(Navigator::instance().pushedCount(), 0);
    EXPECT_TRUE(takeBanners().isEmpty());
}

TEST_F(AccountSignOutTest, AFailedSignOutSaysWhyAndLeavesTheUserOnTheScreen)
{
    const auto failing = std::make_shared<SignOutFails>(auth_);
    registry_.add<platform::Auth>(QString::fromLatin1(platform::plugins::kAuth), failing);
    const QByteArray photo("\xff\xd8\xff");
    profilePhotoNotifier().setValue(photo);

    answer(press(true));
    await(account_actions::signOut(screen_));
    EXPECT_EQ(failing->signOuts, 1);
    // Unlike deletion, a plain sign-out has not achieved anything when the call fails, so the
    // error is shown to the user.
    EXPECT_EQ(takeBanners(), QStringList {"Error signing out: The server cannot be reached."});
    EXPECT_TRUE(auth_->currentUser());
    // The photo may be cleared only once sign-out has succeeded. Clearing it earlier would leave a
    // user who is still signed in without a picture.
    EXPECT_EQ(profilePhotoNotifier().value(), photo);
    EXPECT_EQ(Navigator::instance().pushedCount(), 1);
}

} // namespace
