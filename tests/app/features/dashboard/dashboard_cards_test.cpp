/*
 * Drives the dashboard's group, household and favourite cards against a document store and two
 * stub HTTP servers, and checks what their labels and chips show. The counting and formatting
 * helpers are tested from plain tables; the other tests share a fixture that signs a user up,
 * shows a window and attaches the navigator to it. Data reaches a card asynchronously, so a test
 * writes documents or sets a stub reply, places the card, then polls until the expected count or
 * text arrives. Where nothing should happen, a test lets a fixed time pass before it checks. Stub
 * replies have to be set before a converter card is placed, because the card starts its lookups
 * without further prompting.
 */
#include "app/app_live_counts.h"
#include "app/features/dashboard/dashboard_cards.h"
#include "app/features/dashboard/favourite_card.h"

#include "app/features/shopping/repositories/shopping_repository.h"
#include "app/features/todo/repositories/todo_repository.h"
#include "app/shared/services/connectivity_monitor.h"
#include "app/shared/services/exchange_rate_service.h"
#include "app/shared/services/location_service.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/count_chip.h"
#include "app/shared/widgets/placeholder_page.h"
#include "platform/core/local/local_app_core.h"
#include "platform/http/local/qt_http_client.h"
#include "tests/support/app_fixture.h"
#include "tests/support/local_http_server.h"

#include <QLabel>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace dashboard_cards_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using testing_support::await;
using testing_support::LocalHttpServer;
using testing_support::waitUntil;

namespace {

// A Wednesday, so today has rates of its own.
const QDateTime kWednesday(QDate(2025, 6, 11), QTime(12, 0));

// A null parent or a missing label gives an empty string, so a comparison with the expected text
// fails instead of crashing. An empty result therefore does not tell a missing label from a blank
// one.
QString labelText(const QWidget* parent, const QString& name)
{
    const auto* label = parent ? parent->findChild<QLabel*>(name) : nullptr;
    return label ? label->text() : QString();
}

// Asks whether the label would be visible if its parent were shown, so it also works on a row that
// is not on screen. A label that does not exist counts as not shown.
bool labelShown(const QWidget* parent, const QString& name)
{
    const auto* label = parent ? parent->findChild<QLabel*>(name) : nullptr;
    return label && label->isVisibleTo(parent);
}

// The route key doubles as the id, so two favourites for one route share an id. The default code
// point 0 is no icon, which makes the card fall back to the star.
FavouriteItem favourite(const QString& routeKey, int codePoint = 0)
{
    FavouriteItem item;
    item.id = routeKey;
    item.label = u"Fav "_s + routeKey;
    item.routeKey = routeKey;
    item.iconCodePoint = codePoint;
    item.iconFontFamily = kFavouriteIconFamily;
    return item;
}

// The signed-in user's cards on a shown page, with the IP-location and
// exchange-rate services standing in on 127.0.0.1 and a navigator to open
// screens on.
class DashboardCardsTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        registerAppLiveCounts();
        core_ = std::make_shared<platform::LocalAppCore>(dir_.path(), dir_.path(), u"1.0.0+1"_s);
        // Both services read their address from these settings, so the overrides have to be in
        // place before a card makes its first request; otherwise the request would not reach the
        // stubs.
        core_->overrideSetting(LocationService::urlSettingKey(), ipService_.address());
        core_->overrideSetting(ExchangeRateService::frankfurterUrlSettingKey(), rateService_.address());
        core_->overrideSetting(ExchangeRateService::supplementalUrlSettingKey(), rateService_.address() + u"/cdn"_s);
        registry_.add<platform::AppCore>(QString::fromLatin1(platform::plugins::kCore), core_);
        registry_.add<platform::HttpClient>(QString::fromLatin1(platform::plugins::kHttp),
                                            std::make_shared<platform::QtHttpClient>());
        ExchangeRateService::useNetworkStatusForTesting(&network_);
        Clock::setFixed(kWednesday);
        // Answers with rates for one pound whatever base was asked for. For "/v1/2025-06-11" the
        // first four characters are cut and "2025-06-11" is echoed as the date. Any other path,
        // including those under "/cdn", gets a 404, so the supplemental source has no rates and
        // only EUR and USD can be converted.
        rateService_.setHandler([](const LocalHttpServer::Request& r) {
            if (!r.path.startsWith(u"/v1/"_s))
                return LocalHttpServer::Reply::json(R"({"message":"not found"})", 404);
            const QByteArray day = r.path.mid(4).toUtf8();
            return LocalHttpServer::Reply::json(
                R"({"amount":1.0,"base":"GBP","date":")" + day + R"(","rates":{"EUR":1.1734,"USD":1.27}})");
        });
        locateIn("France", "FR", "EUR");

        // The window owns the stack and the stack owns the page, so cards placed on the page are
        // deleted with window_ unless a test deletes them earlier.
        stack_ = new QStackedWidget(&window_);
        auto* column = new QVBoxLayout(&window_);
        column->addWidget(stack_);
        page_ = new QWidget;
        pageColumn_ = new QVBoxLayout(page_);
        stack_->addWidget(page_);
        Navigator::instance().attach(stack_);
        window_.resize(480, 800);
        window_.show();

        uid_ = signUp(u"ann@example.com"_s).uid;
    }

    // Screens are popped while the stack still exists, and the base fixture is torn down last,
    // after the clock and the network override are undone.
    void TearDown() override
    {
        Navigator::instance().popUntilRoot();
        // A condition that is never true makes waitUntil run its full time. Here that gives work
        // queued by the popped screens a chance to finish; elsewhere it gives an unwanted change
        // time to show itself.
        waitUntil([] { return false; }, 20);
        Clock::reset();
        // The service was handed the address of network_, a member of this fixture, so the pointer
        // is withdrawn before the member is destroyed.
        ExchangeRateService::useNetworkStatusForTesting(nullptr);
        AppFixture::TearDown();
    }

    // Replaces the handler, so the latest call decides what later requests get. The arguments are
    // pasted into the JSON unescaped and must hold no quotes or backslashes. The body is captured
    // by value because requests arrive after this method has returned.
    void locateIn(const char* country, const char* code, const char* currency)
    {
        const QByteArray body = QByteArray(R"({"country_name":")") + country + R"(","country_code":")" + code
                                + R"(","currency":")" + currency + "\"}";
        ipService_.setHandler([body](const LocalHttpServer::Request&) { return LocalHttpServer::Reply::json(body); });
    }

    // Placed on the shown page, as the home screen places its cards.
    template <typename CardType>
    CardType* place(CardType* card)
    {
        // Adding the card to the layout makes it a child of page_, so a test need not delete it.
        pageColumn_->addWidget(card);
        return card;
    }

    // Returns once the converter's loading has ended, whether or not it found rates. The check is
    // an EXPECT because gtest's fatal assertions cannot be used in a function that returns a
    // value, so after a timeout the caller still gets the card.
    FavouriteCard* settledConverter()
    {
        auto* card = place(new FavouriteCard(favourite(u"currency_converter"_s), {}, nullptr, &location_));
        EXPECT_TRUE(waitUntil([card] { return card->state()->converterLoaded(); }));
        return card;
    }

    QString uid_;
    LocalHttpServer ipService_;
    LocalHttpServer rateService_;
    std::shared_ptr<platform::LocalAppCore> core_;
    NetworkStatusService network_{nullptr};
    // Declared before window_ on purpose to be kept: members are destroyed in reverse order, so
    // the window and its cards go first, and no card is left pointing at a destroyed service.
    LocationService location_;
    QWidget window_;
    QStackedWidget* stack_ = nullptr;
    QWidget* page_ = nullptr;
    QVBoxLayout* pageColumn_ = nullptr;
};

// ---- groups -----------------------------------------------------------------

TEST(DashboardGroupCountsTest, SkipsDeletedGroupsAndSplitsTheRestByArchived)
{
    // Deleted is decided before archived: a group with both flags adds to neither count. Only real
    // booleans count as flags, so the text "true" and the number 1 read as false and that group
    // lands in active, giving {1, 0}.
    const struct {
        const char* name;
        std::vector<docstore::Map> groups;
        DashboardGroupCounts expected;
    } cases[] = {
        {"none", {}, {0, 0}},
        {"one of each",
            {docstore::Map{{"name", "a"}}, docstore::Map{{"archived", true}}, docstore::Map{{"deleted", true}}}, {1, 1}},
        {"deleted wins over archived", {docstore::Map{{"archived", true}, {"deleted", true}}}, {0, 0}},
        {"false flags count as active", {docstore::Map{{"archived", false}, {"deleted", false}}}, {1, 0}},
        {"flags of the wrong type read as false", {docstore::Map{{"archived", "true"}, {"deleted", 1}}}, {1, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(countDashboardGroups(c.groups), c.expected) << c.name;
}

TEST_F(DashboardCardsTest, GroupsCardCountsTheUsersGroupsLive)
{
    put(u"groups/g1"_s, {{"name", "Flat"}, {"members", docstore::Array{uid_}}});
    put(u"groups/g2"_s, {{"name", "Ski trip"}, {"members", docstore::Array{uid_}}, {"archived", true}});
    put(u"groups/g3"_s, {{"name", "Gone"}, {"members", docstore::Array{uid_}}, {"deleted", true}});
    put(u"groups/g4"_s, {{"name", "Not mine"}, {"members", docstore::Array{u"someone-else"_s}}});

    int taps = 0;
    auto* card = place(new GroupsDashboardCard([&taps] { ++taps; }));
    // Of the four groups g1 is active and g2 archived, while g3 is deleted and g4 lacks this user
    // among its members, which leaves {1, 1}. The counts arrive after the card is built, hence the
    // wait.
    ASSERT_TRUE(waitUntil([card] { return card->counts() == DashboardGroupCounts{1, 1}; }));
    EXPECT_EQ(labelText(card, u"hubCardTitle"_s), u"My Groups"_s);
    EXPECT_EQ(card->activeChip()->count(), 1);
    EXPECT_EQ(card->archivedChip()->count(), 1);
    EXPECT_TRUE(card->archivedChip()->isVisible());

    // With nothing archived the Archived chip goes, and Active may read 0.
    await(store().doc(u"groups/g2"_s).remove());
    await(store().doc(u"groups/g1"_s).remove());
    // The deleted g3 is still stored and still lists the user, so {0, 0} also shows that it stays
    // out of the counts on later updates.
    ASSERT_TRUE(waitUntil([card] { return card->counts() == DashboardGroupCounts{0, 0}; }));
    EXPECT_TRUE(card->activeChip()->isVisible());
    EXPECT_EQ(card->activeChip()->count(), 0);
    EXPECT_FALSE(card->archivedChip()->isVisible());

    QTest::mouseClick(card, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
}

TEST_F(DashboardCardsTest, GroupsCardSignedOutStaysAtZero)
{
    signOut();
    auto* card = place(new GroupsDashboardCard({}));
    // The counts start at zero, so checking at once would prove nothing; the pause leaves time for
    // a wrong count to arrive.
    waitUntil([] { return false; }, 50);
    EXPECT_EQ(card->counts(), (DashboardGroupCounts{0, 0}));
    EXPECT_FALSE(card->archivedChip()->isVisible());
}

// ---- household ----------------------------------------------------------------

TEST(HouseholdMemberLineTest, CountsMembersAndBothKindsOfPendingInvitation)
{
    // Pending adds invited user ids and invited addresses: one of each gives "2 pending". With
    // none the part is left out altogether, and the singular is used for exactly one member, so an
    // empty list reads "0 members".
    const struct {
        QStringList members;
        QStringList pendingUids;
        QStringList invitedEmails;
        QString expected;
    } cases[] = {
        {{u"a"_s}, {}, {}, u"1 member"_s},
        {{u"a"_s, u"b"_s, u"c"_s}, {u"d"_s}, {u"e@example.com"_s}, u"3 members · 2 pending"_s},
        {{u"a"_s, u"b"_s}, {}, {u"e@example.com"_s}, u"2 members · 1 pending"_s},
        {{}, {u"d"_s}, {}, u"0 members · 1 pending"_s},
    };
    for (const auto& c : cases) {
        Household household;
        household.members = c.members;
        household.pendingMemberUids = c.pendingUids;
        household.invitedEmails = c.invitedEmails;
        EXPECT_EQ(householdMemberLine(household), c.expected);
    }
}

TEST_F(DashboardCardsTest, HouseholdCardTakesNoSpaceUntilItsHouseholdIsThere)
{
    auto* card = place(new HouseholdDashboardCard(u"h1"_s));
    // Even an explicit show must not reveal the card while its household is missing, since a
    // hidden widget is what makes the layout give it no room.
    card->show();
    waitUntil([] { return false; }, 50);
    EXPECT_FALSE(card->isVisible());

    put(u"households/h1"_s, {{"name", "The Burrow"}, {"createdBy", uid_},
        {"members", docstore::Array{uid_, u"u2"_s, u"u3"_s}}, {"pendingMemberUids", docstore::Array{u"u4"_s}},
        {"invitedEmails", docstore::Array{u"bea@example.com"_s}}});
    ASSERT_TRUE(waitUntil([card] { return card->isVisible(); }));
    EXPECT_EQ(labelText(card, u"hubCardTitle"_s), u"The Burrow"_s);
    EXPECT_EQ(card->memberLabel()->text(), u"3 members · 2 pending"_s);
    EXPECT_EQ(labelText(card, u"householdCardDescription"_s),
        u"Shopping lists, recipes, meal planning & shared tasks for you and your household"_s);

    // A document that can no longer be read keeps what the card shows.
    put(u"households/h1"_s, {{"name", "The Burrow"}, {"members", "not a list"}});
    // Without this pause the checks below could pass before the unreadable document had reached
    // the card.
    waitUntil([] { return false; }, 100);
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(card->memberLabel()->text(), u"3 members · 2 pending"_s);

    // Removal is treated differently from an unreadable document: the household is known to be
    // gone, so the card hides instead of keeping its last text.
    await(store().doc(u"households/h1"_s).remove());
    ASSERT_TRUE(waitUntil([card] { return !card->isVisible(); }));
}

TEST_F(DashboardCardsTest, HouseholdCardOpensTheHouseholdHub)
{
    put(u"households/h1"_s, {{"name", "Home"}, {"createdBy", uid_}, {"members", docstore::Array{uid_}}});
    auto* card = place(new HouseholdDashboardCard(u"h1"_s));
    ASSERT_TRUE(waitUntil([card] { return card->isVisible(); }));
    EXPECT_EQ(card->memberLabel()->text(), u"1 member"_s);

    QTest::mouseClick(card, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] {
        // The cast gives null while something other than a placeholder page is on top, so the name
        // is compared only once the new screen has opened.
        const auto* page = qobject_cast<PlaceholderPage*>(Navigator::instance().top());
        return page && page->screenName() == screens::kHouseholdHub;
    }));
}

// ---- favourite cards --------------------------------------------------------

TEST(FavRateRowTest, FormatsARateWithFewerDecimalsTheLargerItIs)
{
    // The table pins the steps: no decimals from 100 up, one from 10, two from 1, and four below
    // 1. The step is chosen from the unrounded rate, so 9.996 is below 10, gets two decimals and
    // prints as "10.00", while 10.0 prints as "10.0".
    const struct {
        double rate;
        const char* expected;
    } cases[] = {
        {1.1734, "1.17"}, {156.4, "156"}, {12.34, "12.3"}, {0.00861, "0.0086"},
        {100.0, "100"}, {99.94, "99.9"}, {10.0, "10.0"}, {9.996, "10.00"}, {1.0, "1.00"}, {0.5, "0.5000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FavRateRow::formatRate(c.rate), QString::fromLatin1(c.expected)) << c.rate;
}

TEST(FavRateRowTest, ShowsBothLinesOnlyOnceBothRatesAreIn)
{
    // In order: country, home currency, local currency, home to local, local to home, loading. The
    // rate 1.1734 is printed with two decimals as €1.17, and 0.8522 is below 1 and keeps four.
    FavRateRow::Inputs inputs{u"France"_s, u"GBP"_s, u"EUR"_s, 1.1734, 0.8522, false};
    EXPECT_EQ(FavRateRow::rateLines(inputs), (QStringList{u"1 GBP = €1.17"_s, u"1 EUR = £0.8522"_s}));

    FavRateRow row(inputs);
    EXPECT_EQ(labelText(&row, u"favRateCountry"_s), u"France"_s);
    EXPECT_TRUE(labelShown(&row, u"favRateHomeToLocal"_s));

    // One missing rate hides both lines, including the one whose rate is still known, but the
    // country stays.
    inputs.localToHome.reset();
    row.setInputs(inputs);
    EXPECT_TRUE(FavRateRow::rateLines(inputs).isEmpty());
    EXPECT_EQ(labelText(&row, u"favRateCountry"_s), u"France"_s);
    EXPECT_FALSE(labelShown(&row, u"favRateHomeToLocal"_s));
    EXPECT_FALSE(labelShown(&row, u"favRateLocalToHome"_s));

    inputs.localToHome = 0.8522;
    // Loading wins over the rates: both are present again, yet no line is given until the flag
    // clears.
    inputs.loading = true;
    row.setInputs(inputs);
    EXPECT_TRUE(FavRateRow::rateLines(inputs).isEmpty());
    EXPECT_TRUE(row.findChild<QWidget*>(u"favRateLoading"_s)->isVisibleTo(&row));
}

TEST_F(DashboardCardsTest, ConverterShowsBothRatesBetweenHomeAndLocalCurrency)
{
    // The home currency comes from this profile field and the local one from the located country.
    // The stub's 1.1734 euros to the pound gives the way back as 1 / 1.1734 = 0.8522.
    put(u"users/"_s + uid_, {{"email", "ann@example.com"}, {"defaultCurrency", "GBP"}});
    FavouriteCard* card = settledConverter();
    const FavouriteCardState* state = card->state();
    EXPECT_EQ(state->homeCurrency(), u"GBP"_s);
    EXPECT_EQ(state->localCurrency(), u"EUR"_s);
    EXPECT_FALSE(state->ratesLoading());
    ASSERT_NE(card->rateRow(), nullptr);
    EXPECT_TRUE(card->rateRow()->isVisible());
    EXPECT_EQ(labelText(card->rateRow(), u"favRateCountry"_s), u"France"_s);
    EXPECT_EQ(labelText(card->rateRow(), u"favRateHomeToLocal"_s), u"1 GBP = €1.17"_s);
    EXPECT_EQ(labelText(card->rateRow(), u"favRateLocalToHome"_s), u"1 EUR = £0.8522"_s);
    EXPECT_EQ(ipService_.requestCount(u"/json/"_s), 1);
}

TEST_F(DashboardCardsTest, ConverterWithoutAnotherCurrencyShowsNoSubtitle)
{
    // The rate row needs two different currencies. The second case has no profile, so home falls
    // back to GBP and equals the located GBP; in the third the lookup answers 503 and there is no
    // local currency to compare.
    const struct {
        const char* name;
        const char* homeCurrency; // nullptr: no user document
        bool locationFails;
        const char* localCurrency;
    } cases[] = {
        {"the same currency", "EUR", false, "EUR"},
        {"no user document: home is GBP", nullptr, false, "GBP"},
        {"no location", "GBP", true, "EUR"},
    };
    for (const auto& c : cases) {
        // The cases share one user document, so each has to write or remove it; otherwise the
        // currency of the case before would carry over.
        if (c.homeCurrency)
            put(u"users/"_s + uid_, {{"email", "ann@example.com"}, {"defaultCurrency", c.homeCurrency}});
        else
            await(store().doc(u"users/"_s + uid_).remove());
        if (c.locationFails)
            ipService_.setHandler([](const LocalHttpServer::Request&) { return LocalHttpServer::Reply::json("{}", 503); });
        else
            locateIn("Somewhere", "XX", c.localCurrency);
        // Clears what earlier cases sent, so that the zero checked below belongs to this case
        // alone.
        rateService_.clearRequests();
        // A service keeps the location it has found, so each case gets its own and cannot be
        // answered from the previous one.
        LocationService fresh;
        auto* card = place(new FavouriteCard(favourite(u"currency_converter"_s), {}, nullptr, &fresh));
        ASSERT_TRUE(waitUntil([card] { return card->state()->converterLoaded(); })) << c.name;
        EXPECT_FALSE(card->state()->showsRateRow()) << c.name;
        EXPECT_EQ(card->rateRow(), nullptr) << c.name;
        EXPECT_FALSE(labelShown(card, u"hubCardSubtitle"_s)) << c.name;
        EXPECT_EQ(rateService_.requestCount(), 0) << c.name;
        // The card holds a pointer to fresh, which goes out of scope at the end of this pass, so
        // the card has to be deleted first.
        delete card;
    }
}

TEST_F(DashboardCardsTest, ConverterWithoutRatesForTheCurrencyShowsTheCountryAlone)
{
    // The stub has no rate for ARS and the supplemental address answers 404, so loading ends with
    // a country but no rates.
    locateIn("Argentina", "AR", "ARS");
    FavouriteCard* card = settledConverter();
    ASSERT_NE(card->rateRow(), nullptr);
    EXPECT_EQ(labelText(card->rateRow(), u"favRateCountry"_s), u"Argentina"_s);
    EXPECT_FALSE(labelShown(card->rateRow(), u"favRateHomeToLocal"_s));
    // The loading mark must be gone too: a failed lookup is a finished one, not one that spins on.
    EXPECT_FALSE(card->rateRow()->findChild<QWidget*>(u"favRateLoading"_s)->isVisibleTo(card->rateRow()));
}

TEST_F(DashboardCardsTest, ConverterRemovedWhileLoadingIgnoresTheAnswers)
{
    // Keeps the location reply back until release, so the card can be deleted while its request is
    // still open.
    ipService_.hold();
    auto* card = place(new FavouriteCard(favourite(u"currency_converter"_s), {}, nullptr, &location_));
    // A QPointer turns null when its object is destroyed, which shows that the state dies together
    // with the card.
    QPointer<FavouriteCardState> state = card->state();
    ASSERT_TRUE(waitUntil([this] { return ipService_.requestCount() == 1; }));
    delete card;
    EXPECT_TRUE(state.isNull());
    ipService_.release();
    // The location service outlives the card and still takes the answer. Only after that would a
    // leftover continuation go on to ask for rates, so the check for no requests has to come
    // later.
    ASSERT_TRUE(waitUntil([this] { return location_.location().has_value(); }));
    waitUntil([] { return false; }, 50);
    EXPECT_EQ(rateService_.requestCount(), 0);
}

TEST_F(DashboardCardsTest, FavouriteChipsCountTheUsersListsLive)
{
    const TodoRepository todo;
    await(todo.createList(u"Chores"_s, 0xFF1E88E5));
    await(todo.createList(u"Garden"_s, 0xFF43A047));
    const ShoppingRepository shopping;
    await(shopping.createList(u"Weekly shop"_s, ShoppingPeriod::weekly, u"Tesco"_s));
    const QString done = await(shopping.createList(u"Party"_s, ShoppingPeriod::adhoc, u"Aldi"_s));
    // Archived lists drop out of the count, so the two shopping lists made here show as 1, and the
    // template is counted by its own chip.
    await(shopping.archiveList(done));
    await(shopping.createTemplate(u"Basics"_s, u"Tesco"_s, ShoppingPeriod::weekly));

    auto* todoCard = place(new FavouriteCard(favourite(u"todo"_s), {}));
    auto* shoppingCard = place(new FavouriteCard(favourite(u"shopping"_s), {}));
    auto* otherCard = place(new FavouriteCard(favourite(u"contacts"_s), {}));

    // The chips exist as soon as the card is built and only their counts come later. A fatal check
    // on the size stops the test before an element of an empty vector is read.
    ASSERT_EQ(todoCard->chips().size(), 1u);
    EXPECT_EQ(todoCard->chips()[0]->label(), u"Lists"_s);
    ASSERT_TRUE(waitUntil([todoCard] { return todoCard->chips()[0]->count() == 2; }));

    ASSERT_EQ(shoppingCard->chips().size(), 2u);
    EXPECT_EQ(shoppingCard->chips()[0]->label(), u"Lists"_s);
    EXPECT_EQ(shoppingCard->chips()[1]->label(), u"Templates"_s);
    ASSERT_TRUE(waitUntil([shoppingCard] {
        return shoppingCard->chips()[0]->count() == 1 && shoppingCard->chips()[1]->count() == 1;
    }));
    await(shopping.createTemplate(u"Party food"_s, u"Aldi"_s, ShoppingPeriod::adhoc));
    ASSERT_TRUE(waitUntil([shoppingCard] { return shoppingCard->chips()[1]->count() == 2; }));

    // A route with nothing to count gets no chips, and the card then shows neither a subtitle nor
    // an empty chip row.
    EXPECT_TRUE(otherCard->chips().empty());
    EXPECT_FALSE(labelShown(otherCard, u"hubCardSubtitle"_s));
    EXPECT_FALSE(labelShown(otherCard, u"hubCardChips"_s));
    EXPECT_EQ(labelText(otherCard, u"hubCardTitle"_s), u"Fav contacts"_s);
}

TEST_F(DashboardCardsTest, FavouriteChipsFollowAnotherMembersWriteToTheUsersLists)
{
    // Both people are members, and the list below is created inside this household, which is what
    // makes it a shared list rather than a private one.
    put(u"households/h1"_s, {{"createdBy", uid_}, {"members", testing_support::textList({uid_, u"ben"_s})}});
    ShoppingListOptions inHousehold;
    inHousehold.householdId = u"h1"_s;
    const QString weekly
        = await(ShoppingRepository().createList(u"Weekly shop"_s, ShoppingPeriod::weekly, u"Tesco"_s, inHousehold));
    auto* card = place(new FavouriteCard(favourite(u"shopping"_s), {}));
    ASSERT_EQ(card->chips().size(), 2u);
    ASSERT_TRUE(waitUntil([card] { return card->chips()[0]->count() == 1; }));

    // Another member's app, on its own connection to the store, archives
    // the household's list.
    const auto other = openSecond();
    await(other->doc(u"shoppingLists/"_s + weekly).update({{u"status"_s, "archived"}}));
    // The write did not go through this app's own connection, so the count can drop from 1 to 0
    // only if the card's query listens to the store.
    EXPECT_TRUE(waitUntil([card] { return card->chips()[0]->count() == 0; }));
}

TEST_F(DashboardCardsTest, FavouriteChipsCountTheUsersOwnRecipesOfEachBook)
{
    // Writes the same shape for recipes and cocktails; the collection in the path decides the
    // book, and ownerId decides whether the user's chip counts it.
    const auto recipe = [this](const QString& path, const QString& owner) {
        put(path, {{"ownerId", owner}, {"title", path}, {"access", docstore::Map{{"level", "private"}}},
            {"updatedAt", docstore::Timestamp{1700000000, 0}}});
    };
    recipe(u"recipes/soup"_s, uid_);
    recipe(u"recipes/stew"_s, uid_);
    recipe(u"recipes/theirs"_s, u"someone-else"_s);
    recipe(u"cocktails/mojito"_s, uid_);

    auto* cookbook = place(new FavouriteCard(favourite(u"cookbook"_s), {}));
    auto* cocktails = place(new FavouriteCard(favourite(u"cocktailbook"_s), {}));
    ASSERT_EQ(cookbook->chips().size(), 1u);
    EXPECT_EQ(cookbook->chips()[0]->label(), u"Recipes"_s);
    ASSERT_EQ(cocktails->chips().size(), 1u);
    EXPECT_EQ(cocktails->chips()[0]->label(), u"Cocktails"_s);
    // The recipe owned by someone else is left out, so the cookbook shows 2 of the 3 stored.
    ASSERT_TRUE(waitUntil([&] { return cookbook->chips()[0]->count() == 2 && cocktails->chips()[0]->count() == 1; }));

    recipe(u"cocktails/negroni"_s, uid_);
    ASSERT_TRUE(waitUntil([&] { return cocktails->chips()[0]->count() == 2; }));
    // A new cocktail must not move the recipe count, as each card counts its own collection.
    EXPECT_EQ(cookbook->chips()[0]->count(), 2);
}

TEST_F(DashboardCardsTest, FavouriteShowsItsStoredIconOrAStar)
{
    // The next line dereferences a lookup in the icon table, so the test stops here if the icons
    // could not be loaded.
    ASSERT_TRUE(Icons::instance().isAvailable());
    const char32_t group = *Icons::instance().codePoint(u"group"_s);
    // A code point from the icon table is accepted as it is; zero, negative numbers, and values
    // that are no icon or lie beyond Unicode's last code point 0x10FFFF give nothing.
    EXPECT_EQ(FavouriteCard::storedIcon(int(group)), group);
    // A snowman and the first private-use code point of plane 15 are not icons.
    for (const int unknown : {0, -3, 0x2603, 0xF0000, 0x110000})
        EXPECT_EQ(FavouriteCard::storedIcon(unknown), std::nullopt) << unknown;

    auto* starred = place(new FavouriteCard(favourite(u"contacts"_s, int(group)), {}));
    auto* fallback = place(new FavouriteCard(favourite(u"contacts"_s, 0x2603), {}));
    EXPECT_EQ(labelText(starred, u"hubCardIcon"_s), Icons::glyphFor(group));
    EXPECT_EQ(labelText(fallback, u"hubCardIcon"_s), iconGlyph(u"star"_s));
}

TEST_F(DashboardCardsTest, TappingAFavouriteOpensItsScreenAndReloadsOnceItCloses)
{
    int reloads = 0;
    auto* card = place(new FavouriteCard(favourite(u"todo"_s), [&reloads] { ++reloads; }));
    QTest::mouseClick(card, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] {
        const auto* page = qobject_cast<PlaceholderPage*>(Navigator::instance().top());
        return page && page->screenName() == screens::kToDoHome;
    }));
    // Opening the screen must not reload the home screen by itself; the callback is due when the
    // screen closes.
    waitUntil([] { return false; }, 20);
    EXPECT_EQ(reloads, 0);

    // Removed while its screen was open, the card still has the home screen
    // reload.
    delete card;
    ASSERT_TRUE(Navigator::instance().pop());
    // The callback writes to a local variable by reference, so the test stays in scope until the
    // reload has been seen.
    ASSERT_TRUE(waitUntil([&reloads] { return reloads == 1; }));
}

} // namespace

} // namespace dashboard_cards_test
