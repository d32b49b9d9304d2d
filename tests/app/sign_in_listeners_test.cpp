/*
 * Drives a running root view over a store shared by two accounts and checks what follows from
 * sign-in, sign-out, a tapped notification, a payment link and a verified address. The fixture
 * leaves Alice signed in; a test puts its documents or fakes in place, calls startApp(), then
 * changes the store, the session or the links and waits for the effect. Where something must
 * happen the wait is on a condition; where nothing may happen, settle() lets time pass before the
 * check. Banners and dialogs are read from ShownToUser. The notification service, navigator,
 * banner queue and screen registry are singletons that outlast a test, which is why set-up and
 * tear-down reset some of their state.
 */
#include "app/app.h"
#include "app/sign_in_listeners.h"
#include "app/shared/services/app_notification_repository.h"
#include "app/shared/services/encryption_key_service.h"
#include "platform/functions/local/field_key_functions.h"
#include "app/shared/services/notification_service.h"
#include "app/shared/services/store_access.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/utils/money_format.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/app_dialog.h"
#include "platform/auth/local/local_auth.h"
#include "platform/functions/functions.h"
#include "tests/app/features/auth/shown_to_user.h"
#include "tests/app/shared/notifications/memory_secure_storage.h"
#include "tests/support/app_fixture.h"

#include <QLabel>

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace sign_in_listeners_test {

using namespace orvello;
using testing_support::await;
using testing_support::waitUntil;

namespace {

// Reads the bytes as Latin-1, which fits the plain ASCII field names and values below; text such
// as the euro sign goes through QStringLiteral instead.
QString k(const char* name) { return QString::fromLatin1(name); }

// Reports no link at launch, so a link reaches the app here only when a test emits linkReceived.
class FakeLinks : public platform::AppLinks {
public:
    std::optional<QUrl> initialLink() const override { return std::nullopt; }
};

// The payment server: answers each capture with `answer`, keeping the
// order ids it was asked for.
class FakePaymentFunctions final : public platform::Functions {
public:
    // Read at each call, so a test can change it between two links without registering a new fake.
    QVariantMap answer;
    QStringList orders;

    // Nothing suspends in here and QCoro tasks start at once, so both reference parameters are
    // read while the caller's arguments still exist.
    QCoro::Task<QVariantMap> call(const QString& name, const QVariantMap& data) override
    {
        // Any other function name fails as not-found, so a call the test did not expect cannot
        // pass for a capture.
        if (name != QLatin1String("capturePayPalOrder"))
            throw platform::FunctionsError(QStringLiteral("not-found"), name);
        // Noted before the answer goes out. A request without an order id would add an empty
        // string, so the size of the list equals the number of captures.
        orders << data.value(QStringLiteral("orderId")).toString();
        co_return answer;
    }
    void registerHandler(const QString&, platform::FunctionHandler, QStringList) override { }
};

// The running root view with Alice signed in; Bob sends from his own app
// on the same store.
class SignInListenersTest : public AppFixture {
protected:
    // Bob signs up first and is signed out again, so Alice is the account in session when a test
    // body begins. The pending tap is cleared because the notification service may still hold one
    // from an earlier test.
    void SetUp() override
    {
        AppFixture::SetUp();
        // The fixture keeps its own pointer to this storage, which lets a test look directly at
        // the entries the key service writes and erases.
        registry_.add<platform::SecureStorage>(QString::fromLatin1(platform::plugins::kSecureStorage), secure_);
        NotificationService::instance().setPendingTap(std::nullopt);
        bob_ = signUp(QStringLiteral("bob@example.com")).uid;
        signOut();
        alice_ = signUp(QStringLiteral("alice@example.com")).uid;
        shown_ = std::make_unique<ShownToUser>();
    }
    // The app goes first, while the store, the registry and the recorder it works with still
    // exist. Only then are the recorder and the shared services reset, and the base fixture comes
    // last.
    void TearDown() override
    {
        app_.reset();
        shown_.reset();
        NotificationService::instance().setPendingTap(std::nullopt);
        // A test's builder may capture its local variables by reference. Leaving it registered
        // would let a later test call into variables that are gone.
        ScreenRegistry::instance().setBuilder(screens::kGroupDetail, {});
        // The condition never holds, so this is a fixed pause of 20 ms in which work left over
        // from the destroyed app can end.
        waitUntil([] { return false; }, 20);
        testing_support::await(EncryptionKeyService::instance().clear());
        AppFixture::TearDown();
    }

    // Left to the test rather than done in SetUp, so that documents, a waiting tap or a replaced
    // service can be in place before the root view starts.
    void startApp()
    {
        AppOptions options = AppOptions::defaults();
        // The app listens to the same object the fixture holds, so a test can emit a link on
        // links_ and have it arrive.
        options.links = links_;
        options.startLocationLookup = {};
        app_ = std::make_unique<App>(std::move(options));
        app_->resize(400, 700);
        app_->show();
    }
    // Valid only after startApp(): app_ is null until then.
    SignInListeners& listeners() { return *app_->signInListeners(); }

    // Writes to Alice's inbox through a repository whose user lookup returns Bob's uid. The
    // session plays no part in that lookup, so this works while Alice is signed in and also while
    // nobody is. It returns once the write has ended.
    void bobSends(const QString& title, const QString& body)
    {
        AppNotification n;
        n.type = QStringLiteral("contact_request");
        n.title = title;
        n.body = body;
        const QString bob = bob_;
        await(AppNotificationRepository([bob] { return bob; }).sendTo(alice_, n));
    }
    // Lets pending store deliveries arrive.
    static void settle() { waitUntil([] { return false; }, 150); }

    std::shared_ptr<FakeLinks> links_ = std::make_shared<FakeLinks>();
    std::shared_ptr<MemorySecureStorage> secure_ = std::make_shared<MemorySecureStorage>();
    std::unique_ptr<ShownToUser> shown_;
    std::unique_ptr<App> app_;
    QString alice_;
    QString bob_;
};

// Goes by object name, not by class, so a plain widget with the right name counts. No page at all
// is simply no match, which allows its use in a wait before anything has been pushed.
bool isScreen(const QWidget* w, const QString& name) { return w && w->objectName() == name; }

// Every log line written while it lives.
class LogCapture {
public:
    // Qt takes a plain function pointer, so the lambda can capture nothing and the lines go to a
    // static list. Clearing the list drops what an earlier capture left. The text is not passed on
    // to the previous handler.
    LogCapture()
    {
        lines().clear();
        previous_ = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& text) { lines() << text; });
    }
    ~LogCapture() { qInstallMessageHandler(previous_); }
    // A copy would put the previous handler back when it died, ending the capture while the first
    // object still lived.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    static QStringList& lines()
    {
        static QStringList captured;
        return captured;
    }

private:
    QtMessageHandler previous_ = nullptr;
};

} // namespace

TEST_F(SignInListenersTest, NotificationsFromAnotherAccountBecomeBannersAfterASilentFirstBatch)
{
    // These three are unread before the listener exists, so they make up its first batch:
    // remembered as seen, but not announced.
    bobSends(QStringLiteral("Old 1"), QStringLiteral("a"));
    bobSends(QStringLiteral("Old 2"), QStringLiteral("b"));
    bobSends(QStringLiteral("Old 3"), QStringLiteral("c"));
    startApp();
    ASSERT_TRUE(waitUntil([this] { return listeners().firstBatchAbsorbed(); }));
    EXPECT_EQ(listeners().seenNotificationIds().size(), 3);

    bobSends(QStringLiteral("Bob Baker"), QStringLiteral("wants to connect"));
    ASSERT_TRUE(waitUntil([this] { return !shown_->banners.isEmpty(); }));
    // Gives late banners for the three old messages time to appear; the exact comparison below
    // would then fail.
    settle();
    EXPECT_EQ(shown_->banners, QStringList{QStringLiteral("Bob Baker: wants to connect")});
    ASSERT_NE(BannerQueue::instance().current(), nullptr);

    // Alice's bell counts what her inbox holds unread.
    std::size_t unread = 0;
    // Declared after unread, which its callback writes to, so the registration is destroyed before
    // the variable.
    const docstore::ListenerRegistration bell = AppNotificationRepository().streamUnread(
        [&](const std::vector<AppNotification>& list) { unread = list.size(); });
    // Three old messages and the new one, 3 + 1 = 4: showing a banner does not mark its message as
    // read.
    ASSERT_TRUE(waitUntil([&] { return unread == 4; }));

    // Delivered again after other changes: no second banner.
    QString newest;
    // bobSends does not hand back an id, so the document is found again by its title.
    const docstore::QuerySnapshot inbox
        = await(store().collection(QStringLiteral("users/%1/notifications").arg(alice_)).get());
    for (const docstore::DocumentSnapshot& d : inbox.docs()) {
        if (d.get("title").toString() == QLatin1String("Bob Baker"))
            newest = d.id();
    }
    await(store().doc(QStringLiteral("users/%1/notifications/%2").arg(alice_, newest))
              .update(fieldsOf(k("body"), QStringLiteral("still wants to connect"))));
    // This already holds before the update, since a changed body leaves the message unread. It is
    // the settle() after it that gives the repeated delivery time to raise a second banner.
    ASSERT_TRUE(waitUntil([&] { return unread == 4; }));
    settle();
    EXPECT_EQ(shown_->banners.size(), 1);

    // A new sign-in starts silent again, whatever is unread by then.
    signOut();
    // Nobody is signed in at this point, so the message is waiting when Alice returns and belongs
    // to the first batch of the new session.
    bobSends(QStringLiteral("While away"), QStringLiteral("x"));
    static_cast<void>(signIn(QStringLiteral("alice@example.com")));
    ASSERT_TRUE(waitUntil([this] { return listeners().firstBatchAbsorbed(); }));
    settle();
    // Four messages from before and the one sent while she was away, 4 + 1 = 5. All five are
    // absorbed in silence, so the banner count stays at 1.
    EXPECT_EQ(listeners().seenNotificationIds().size(), 5);
    EXPECT_EQ(shown_->banners.size(), 1);

    BannerQueue::instance().clear(); // the next banner need not wait its turn
    bobSends(QStringLiteral("Bob Baker"), QStringLiteral("accepted"));
    ASSERT_TRUE(waitUntil([this] { return shown_->banners.size() == 2; }));
    EXPECT_EQ(shown_->banners.last(), QStringLiteral("Bob Baker: accepted"));
}

TEST_F(SignInListenersTest, SignInReadsNoKeyAndSignOutForgetsTheLoadedOnes)
{
    // Starts before the app and the key functions, so that the search at the end covers every line
    // from the first start to the second sign-in.
    const LogCapture log;
    platform::registerFieldKeyFunctions(*functions_, [store = store_] { return store; }, {});
    // The operators' key is there, but no client reads it any more.
    put(QStringLiteral("_config/encryption"), fieldsOf(k("key"), QStringLiteral("a2V5")));
    startApp();
    ASSERT_TRUE(waitUntil([this] { return listeners().firstBatchAbsorbed(); }));
    settle();
    EncryptionKeyService& keys = EncryptionKeyService::instance();
    // Checked after the pause, because a key load begun by the sign-in would need time to leave a
    // trace in memory or in the storage.
    EXPECT_FALSE(keys.isLoaded(FieldKeyRef::own()));
    EXPECT_TRUE(secure_->entries.isEmpty());

    // A feature loads its key; the sign-out forgets it, on the device too.
    await(keys.load(FieldKeyRef::own()));
    // The entry name depends on the account's uid as well as on the key, so one account's stored
    // key is not found under another's name.
    const QString entry = EncryptionKeyService::storageKey(alice_, FieldKeyRef::own());
    ASSERT_TRUE(secure_->entries.contains(entry));
    // Taken before the sign-out empties the storage; the loop at the end searches the log for this
    // value.
    const QString key = secure_->entries.value(entry);
    signOut();
    // The entry is erased some time after signOut() returns, so this has to wait rather than check
    // at once.
    ASSERT_TRUE(waitUntil([&] { return secure_->entries.isEmpty(); }));
    // The same account on purpose: a key still held in memory for her uid would show as loaded
    // here.
    signIn(QStringLiteral("alice@example.com"));
    EXPECT_FALSE(keys.isLoaded(FieldKeyRef::own()));
    for (const QString& line : LogCapture::lines()) {
        EXPECT_FALSE(line.contains(key)) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("a2V5"))) << line.toStdString();
    }
}

TEST_F(SignInListenersTest, AmountsFollowTheSignedInUsersNumberFormat)
{
    // Built from Alice's uid, not from the session, so it still reaches her document after Bob has
    // signed in.
    const auto userDoc = [this] { return store().doc(QStringLiteral("users/") + alice_); };
    // The merge adds the currency and leaves the document's other fields alone; a plain set would
    // replace them.
    await(userDoc().set(fieldsOf(k("defaultCurrency"), QStringLiteral("EUR")), docstore::SetOptions::merge()));
    // Begins with the other format, so the wait below can end only through a change made after the
    // start, not on a value left by an earlier test.
    setCurrentNumberFormat(QStringLiteral("ukUs"));
    startApp();
    // No format chosen: the one of the default currency.
    ASSERT_TRUE(waitUntil([] { return currentNumberFormat() == QLatin1String("european"); }));
    // The european form groups thousands with a point and puts a comma before the cents, with the
    // sign ahead of the symbol: -1064.21 becomes -€1.064,21.
    EXPECT_EQ(formatMoney(QStringLiteral("€"), -1064.21), QStringLiteral("-€1.064,21"));

    // A choice made in settings applies without a new sign-in.
    await(UserRepository().saveNumberFormat(QStringLiteral("ukUs")));
    ASSERT_TRUE(waitUntil([] { return currentNumberFormat() == QLatin1String("ukUs"); }));

    // A value of the wrong form is the default, not a failure.
    await(UserRepository().saveNumberFormat(QStringLiteral("european")));
    // Back to european first, so that the fall to ukUs after the malformed value is a change the
    // wait can see.
    ASSERT_TRUE(waitUntil([] { return currentNumberFormat() == QLatin1String("european"); }));
    // A number where text belongs. Her currency is still EUR, yet the result is ukUs: a missing
    // format follows the currency, a malformed one goes to the general default.
    await(userDoc().update(fieldsOf(k("numberFormat"), 42)));
    ASSERT_TRUE(waitUntil([] { return currentNumberFormat() == QLatin1String("ukUs"); }));

    // Signing out forgets it at once; the next user brings their own.
    await(UserRepository().saveNumberFormat(QStringLiteral("european")));
    ASSERT_TRUE(waitUntil([] { return currentNumberFormat() == QLatin1String("european"); }));
    signOut();
    // No wait here: the reset must be done by the time signOut() returns.
    EXPECT_EQ(currentNumberFormat(), QStringLiteral("ukUs"));
    static_cast<void>(signIn(QStringLiteral("bob@example.com")));
    settle();
    EXPECT_EQ(currentNumberFormat(), QStringLiteral("ukUs"));
    // Alice's document no longer reaches the formatter.
    await(userDoc().update(fieldsOf(k("numberFormat"), QStringLiteral("european"))));
    // A listener still attached to Alice's document would turn the format european during this
    // pause.
    settle();
    EXPECT_EQ(currentNumberFormat(), QStringLiteral("ukUs"));
}

TEST_F(SignInListenersTest, ATappedGameMessageOpensItsLobbyOnce)
{
    // An empty screen marks a type that opens nothing; such a tap must still be taken from the
    // service.
    const std::vector<std::pair<const char*, QString>> cases = {
        {"connect4_turn", screens::kConnect4Lobby},
        {"battleships_invite", screens::kBattleshipsLobby},
        {"ws_realtime_turn", screens::kWordSearchDuelLobby},
        {"household_invite", QString()},
        {"", QString()},
    };
    // One tap already waiting when the root view starts.
    NotificationService::instance().setPendingTap(
        NotificationService::TapData{{k("type"), k("ws_duel_invite")}, {k("gameId"), k("g1")}});
    startApp();
    ASSERT_TRUE(waitUntil([] { return isScreen(Navigator::instance().top(), screens::kWordSearchDuelLobby); }));
    // The tap is used up once it has opened its screen, so it cannot open the lobby a second time.
    EXPECT_FALSE(NotificationService::instance().pendingTap());
    EXPECT_EQ(Navigator::instance().pushedCount(), 1);

    for (const auto& [type, screen] : cases) {
        // Brings the pushed count back to 0, so that each type is counted alone.
        Navigator::instance().popUntilRoot();
        NotificationService::instance().setPendingTap(NotificationService::TapData{{k("type"), k(type)}});
        // Checked without a wait: with the app running, the tap is taken before setPendingTap
        // returns, even for a type that leads nowhere.
        EXPECT_FALSE(NotificationService::instance().pendingTap()) << type;
        if (screen.isEmpty()) {
            settle();
            EXPECT_EQ(Navigator::instance().pushedCount(), 0) << type;
        } else {
            ASSERT_TRUE(waitUntil([&] { return isScreen(Navigator::instance().top(), screen); })) << type;
            // A second push of the same lobby would arrive in this pause and raise the count to 2.
            settle();
            EXPECT_EQ(Navigator::instance().pushedCount(), 1) << type;
        }
    }
}

TEST_F(SignInListenersTest, APayPalReturnLinkReachesTheCaptureWhichIsNotSetUpLocally)
{
    startApp();
    QString message;
    // Runs for each dialog the app shows. The text is copied before dismissing, since the label
    // belongs to the dialog.
    shown_->answer = [&](AppDialog& dialog) {
        message = dialog.messageLabel()->text();
        dialog.dismiss();
    };

    // No order id: nothing to complete.
    emit links_->linkReceived(QUrl(QStringLiteral("orvello://paypal?paypalReturn=true&token=")));
    // A cancelled return carries an order id as well, so the id alone must not be enough to start
    // a capture.
    emit links_->linkReceived(QUrl(QStringLiteral("orvello://paypal?paypalCancelled=true&token=O-1")));
    settle();
    EXPECT_TRUE(shown_->banners.isEmpty());
    EXPECT_TRUE(shown_->asked.isEmpty());

    emit links_->linkReceived(QUrl(QStringLiteral("orvello://paypal?paypalReturn=true&token=O-42")));
    ASSERT_TRUE(waitUntil([this] { return !shown_->asked.isEmpty(); }));
    EXPECT_EQ(shown_->banners, QStringList{QStringLiteral("Completing PayPal payment\u2026")});
    EXPECT_EQ(shown_->asked, QStringList{QStringLiteral("paymentIssueDialog")});
    EXPECT_EQ(message, QStringLiteral("The PayPal payment could not be recorded: "
                                      "This service is not set up on this installation (capturePayPalOrder)."));
    // The progress banner was shown, as the recorded list says, but it must be gone by the time
    // the dialog reports the outcome.
    EXPECT_EQ(BannerQueue::instance().current(), nullptr);
}

TEST_F(SignInListenersTest, ACompletedPaymentOpensTheGroupOnItsSettlements)
{
    const auto functions = std::make_shared<FakePaymentFunctions>();
    // Takes the place of the fixture's functions service under the same plugin name, before the
    // app starts, so that captures reach this fake.
    registry_.add<platform::Functions>(QString::fromLatin1(platform::plugins::kFunctions), functions);
    put(QStringLiteral("groups/trip"), fieldsOf(k("name"), QStringLiteral("Lisbon"), k("type"), QStringLiteral("trip")));
    // Has no name and a type the app does not know, which leads to the substitutes Group and other
    // in the expected parameters.
    put(QStringLiteral("groups/odd"), fieldsOf(k("type"), QStringLiteral("castle")));
    std::vector<QVariantMap> opened;
    // Records the parameters and returns a bare widget. It carries the screen's name because
    // isScreen goes by that alone.
    ScreenRegistry::instance().setBuilder(screens::kGroupDetail, [&](const QVariantMap& params) {
        opened.push_back(params);
        auto* page = new QWidget;
        page->setObjectName(screens::kGroupDetail);
        return page;
    });
    startApp();
    shown_->answer = [](AppDialog& dialog) { dialog.dismiss(); };

    struct Case {
        QVariantMap answer;
        // Without a value, no group screen may open.
        std::optional<QVariantMap> params;
    };
    // Neither group document has an archived field, so false is what a missing one must become;
    // the tab is 2 in both cases.
    const auto groupParams = [](const char* id, const char* name, const char* type) {
        return QVariantMap{{k("id"), k(id)}, {k("name"), k(name)}, {k("type"), k(type)},
                           {k("archived"), false}, {k("initialTab"), 2}};
    };
    // The answers name, in turn, a complete group, one that needs substitutes, no group, a group
    // without a document, and an id with a path in it. The last three must still report the
    // payment as complete and then open nothing.
    const std::vector<Case> cases = {
        {{{k("groupId"), k("trip")}}, groupParams("trip", "Lisbon", "trip")},
        {{{k("groupId"), k("odd")}}, groupParams("odd", "Group", "other")},
        {{}, std::nullopt},
        {{{k("groupId"), k("gone")}}, std::nullopt},
        {{{k("groupId"), k("../x")}}, std::nullopt},
    };
    for (const Case& c : cases) {
        // Emptied for each case, or the wait below would end at once on the previous case's
        // dialog.
        shown_->asked.clear();
        opened.clear();
        Navigator::instance().popUntilRoot();
        functions->answer = c.answer;
        emit links_->linkReceived(QUrl(QStringLiteral("orvello://paypal?paypalReturn=true&token=O-7")));
        ASSERT_TRUE(waitUntil([this] { return !shown_->asked.isEmpty(); }));
        // The recorded dialog does not tell whether a screen follows. The pause gives one time to
        // open, which matters most for the cases that expect none.
        settle();
        EXPECT_EQ(shown_->asked, QStringList{QStringLiteral("paymentCompleteDialog")});
        if (c.params) {
            ASSERT_EQ(opened.size(), 1u);
            EXPECT_EQ(opened.front(), *c.params);
            EXPECT_TRUE(isScreen(Navigator::instance().top(), screens::kGroupDetail));
        } else {
            EXPECT_TRUE(opened.empty());
            EXPECT_EQ(Navigator::instance().pushedCount(), 0);
        }
    }
    // One capture for each of the five cases, although all links carry the same order id: a
    // repeated id is sent again, not dropped.
    EXPECT_EQ(functions->orders.size(), 5);
    EXPECT_EQ(functions->orders.front(), QStringLiteral("O-7"));
}

TEST_F(SignInListenersTest, AnAddressVerifiedElsewhereLinksTheInvitationWhenTheAppComesBack)
{
    // The invited guest: a pending account with Alice's address whose id holds her place in the
    // group until her own uid can take it.
    put(QStringLiteral("users/guestAlice"),
        fieldsOf(k("displayName"), QStringLiteral("Alice (invited)"), k("email"), QStringLiteral("alice@example.com"),
                 k("emailNormalised"), QStringLiteral("alice@example.com"), k("isPending"), true, k("invitedToGroups"),
                 docstore::Array{docstore::Value(QStringLiteral("trip"))}));
    put(QStringLiteral("groups/trip"),
        fieldsOf(k("name"), QStringLiteral("Trip"), k("members"),
                 docstore::Array{docstore::Value(bob_), docstore::Value(QStringLiteral("guestAlice"))}, k("admins"),
                 docstore::Array{docstore::Value(bob_)}));
    // The household knows her by address only; there is no pendingMemberUids field yet.
    put(QStringLiteral("households/home"),
        fieldsOf(k("name"), QStringLiteral("Home"), k("createdBy"), bob_, k("members"), docstore::Array{docstore::Value(bob_)},
                 k("invitedEmails"), docstore::Array{docstore::Value(QStringLiteral("alice@example.com"))}));
    startApp();
    ASSERT_TRUE(waitUntil([this] { return listeners().firstBatchAbsorbed(); }));
    settle();
    // Starting the app is not enough while the address is unverified: the guest's id still stands
    // in the group.
    EXPECT_EQ(strings(read(QStringLiteral("groups/trip")).at(k("members"))),
              (QStringList{bob_, QStringLiteral("guestAlice")}));

    // Verified in a mail program, while the app was in the background.
    await(auth_->sendEmailVerification());
    // The local auth service keeps the last code it would have mailed, so the test can follow the
    // link without a mailbox.
    const QString code = auth_->lastActionCodeForTesting(QStringLiteral("alice@example.com"),
                                                         platform::AccountMail::Kind::VerifyEmail);
    await(auth_->applyActionCode(code));
    // Called directly to play the return from the background, the moment at which the app looks at
    // the account again.
    listeners().onApplicationStateChanged(Qt::ApplicationActive);
    // The whole list is compared: Alice's uid replaces the guest's id and Bob keeps his place.
    ASSERT_TRUE(waitUntil([this] {
        return strings(read(QStringLiteral("groups/trip")).at(k("members"))) == QStringList{bob_, alice_};
    }));
    // The household that invited the address now invites the account.
    ASSERT_TRUE(waitUntil([this] {
        const docstore::Map home = read(QStringLiteral("households/home"));
        // The field does not exist until the invitation has been turned over, so count() has to
        // come before at().
        return home.count(k("pendingMemberUids")) && strings(home.at(k("pendingMemberUids"))) == QStringList{alice_};
    }));
    // The invitation is moved, not copied: once the account is pending, the address leaves the
    // list.
    EXPECT_TRUE(strings(read(QStringLiteral("households/home")).at(k("invitedEmails"))).isEmpty());
}

TEST_F(SignInListenersTest, SigningInWithAVerifiedAddressTurnsItsHouseholdInvitationIntoAnInAppOne)
{
    put(QStringLiteral("households/home"),
        fieldsOf(k("name"), QStringLiteral("Home"), k("createdBy"), bob_, k("members"), docstore::Array{docstore::Value(bob_)},
                 k("invitedEmails"), docstore::Array{docstore::Value(QStringLiteral("alice@example.com"))}));
    // Needs a session, so it is done while Alice is still signed in from SetUp; the sign-out
    // afterwards lets the app start with nobody.
    await(auth_->sendEmailVerification());
    const QString code = auth_->lastActionCodeForTesting(QStringLiteral("alice@example.com"),
                                                         platform::AccountMail::Kind::VerifyEmail);
    await(auth_->applyActionCode(code));
    signOut();
    startApp();
    settle(); // the app has come to the front with nobody signed in
    // The address is already verified, yet without a session the household's invitation stays as
    // it was.
    EXPECT_FALSE(read(QStringLiteral("households/home")).count(k("pendingMemberUids")));

    // No trip to the background: the sign-in itself is enough.
    static_cast<void>(signIn(QStringLiteral("alice@example.com")));
    ASSERT_TRUE(waitUntil([this] {
        const docstore::Map home = read(QStringLiteral("households/home"));
        return home.count(k("pendingMemberUids")) && strings(home.at(k("pendingMemberUids"))) == QStringList{alice_};
    }));
    EXPECT_TRUE(strings(read(QStringLiteral("households/home")).at(k("invitedEmails"))).isEmpty());
    // The account's own document is written too: it names the household, so the invitation can be
    // found from her side as well.
    EXPECT_EQ(read(QStringLiteral("users/") + alice_).at(k("pendingHouseholdInviteId")).toString(), QStringLiteral("home"));
}

} // namespace sign_in_listeners_test
