/*
 * Checks the table of supermarkets by country and the shop picker that turns it into chips for the
 * user's country. The fixture installs a plugin registry with a real HTTP client and points the
 * location lookup at a local server, so a test decides the answer, its status and its timing. A
 * picker without a known location starts the lookup when it is built, and its country row and
 * chips are meaningful once isLoading() is false. The country dialog is reached through the app
 * dialog responder, which hands the test the open dialog to answer.
 */
#include "app/features/shopping/widgets/shop_picker_field.h"
#include "app/shared/services/location_service.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/chip.h"
#include "platform/core/local/local_app_core.h"
#include "platform/core/plugin_names.h"
#include "platform/core/plugin_registry.h"
#include "platform/http/local/qt_http_client.h"
#include "tests/support/local_http_server.h"
#include "tests/support/test_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace shop_picker_field_test {

using orvello::AppDialog;
using orvello::Chip;
using orvello::LocationService;
using orvello::ShopPickerField;
using testing_support::LocalHttpServer;
using testing_support::waitUntil;

// Builds the lookup's body, for example {"country_name":"Japan","country_code":"JP"}. The
// arguments go in unescaped, so they must not contain quotes or backslashes.
QByteArray answerFor(const char* country, const char* code)
{
    return QByteArray(R"({"country_name":")") + country + R"(","country_code":")" + code + "\"}";
}

QStringList chipNames(const ShopPickerField& picker)
{
    QStringList names;
    for (const Chip* chip : picker.chips())
        names << chip->text();
    return names;
}

// Returns all checked chips rather than the first, so a comparison also catches a chip that
// wrongly stayed selected.
QStringList selectedChips(const ShopPickerField& picker)
{
    QStringList names;
    for (const Chip* chip : picker.chips()) {
        if (chip->isChecked())
            names << chip->text();
    }
    return names;
}

// Matches the exact text and gives null when there is no such chip. The callers click the result
// directly, so they ask for names that are on show.
Chip* chipNamed(const ShopPickerField& picker, const QString& name)
{
    for (Chip* chip : picker.chips()) {
        if (chip->text() == name)
            return chip;
    }
    return nullptr;
}

// The IP lookup answers from 127.0.0.1 with one country.
class ShopPickerFieldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        core_ = std::make_shared<platform::LocalAppCore>(dir_.path(), dir_.path(), QStringLiteral("1.0.0+1"));
        // Sends the lookup to the local server instead of the address configured for the service.
        core_->overrideSetting(LocationService::urlSettingKey(), server_.address());
        registry_.add<platform::AppCore>(QString::fromLatin1(platform::plugins::kCore), core_);
        registry_.add<platform::HttpClient>(QString::fromLatin1(platform::plugins::kHttp),
                                            std::make_shared<platform::QtHttpClient>());
        // The registry is installed by address, and it is a member of the fixture. TearDown has to
        // uninstall it before the fixture is destroyed.
        orvello::PlatformServices::install(&registry_);
        // The default answer. A test that wants another one replaces it before it builds a picker.
        answer(answerFor("United Kingdom", "GB"));
    }
    void TearDown() override
    {
        // Responders set in the tests refer to local variables, so none may stay set once the test
        // is over.
        orvello::setAppDialogResponder({});
        orvello::PlatformServices::install(nullptr);
    }

    void answer(QByteArray body, int status = 200)
    {
        // Body and status are captured by value because the handler runs later, when a request
        // comes in.
        server_.setHandler([body, status](const LocalHttpServer::Request&) { return LocalHttpServer::Reply::json(body, status); });
    }

    // The picker once its lookup has finished.
    std::unique_ptr<ShopPickerField> settledPicker()
    {
        auto picker = std::make_unique<ShopPickerField>(nullptr, &location_);
        EXPECT_TRUE(waitUntil([&picker] { return !picker->isLoading(); }));
        return picker;
    }

    // Opens "Select country" and picks the row with `text` (or dismisses
    // it for an empty text); returns the rows it listed.
    QStringList chooseCountry(ShopPickerField& picker, const QString& text)
    {
        QPointer<AppDialog> shown;
        // The responder just notes the dialog and leaves it open, so the rows can be read before
        // an answer is given. The QPointer turns null if the dialog is destroyed.
        orvello::setAppDialogResponder([&shown](AppDialog& dialog) { shown = &dialog; });
        picker.changeButton()->click();
        EXPECT_TRUE(waitUntil([&shown] { return !shown.isNull(); }));
        if (!shown)
            return {};
        EXPECT_EQ(shown->title(), QStringLiteral("Select country"));
        auto* list = shown->findChild<QListWidget*>(QStringLiteral("selectCountryList"));
        QStringList rows;
        for (int i = 0; list && i < list->count(); ++i)
            rows << list->item(i)->text();
        if (text.isEmpty()) {
            shown->dismiss();
        } else {
            // An exact match, so a country cannot be confused with another whose name merely
            // contains the text.
            const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
            EXPECT_EQ(found.size(), 1) << text.toStdString();
            if (!found.isEmpty())
                emit list->itemClicked(found.first());
        }
        // Gives the picker a chance to act on the answer before the caller reads its country and
        // chips.
        QCoreApplication::processEvents();
        return rows;
    }

    // Members are destroyed in reverse order, so the folder goes after the core that was given its
    // path.
    QTemporaryDir dir_;
    LocalHttpServer server_;
    std::shared_ptr<platform::LocalAppCore> core_;
    platform::PluginRegistry registry_;
    // Keeps a location once it is fetched, and pickers that share the service share that result. A
    // test that needs several independent lookups makes its own service.
    LocationService location_;
};

TEST(SupermarketTableTest, ListsTheCountriesInCodeUnitOrder)
{
    // Capitals sort before small letters in code units, so "UAE" comes before "United Kingdom":
    // "A" is lower than "n".
    const QStringList expected {"Australia", "Brazil", "Canada", "China", "France", "Germany", "India", "Indonesia",
        "Italy", "Japan", "Malaysia", "Mexico", "Netherlands", "Saudi Arabia", "Singapore", "South Africa", "Spain",
        "Thailand", "UAE", "United Kingdom", "United States"};
    EXPECT_EQ(orvello::supermarketCountries(), expected);
    qsizetype entries = 0;
    for (const QString& country : expected)
        entries += qsizetype(orvello::supermarketsForCountry(country).size());
    // The total over all 21 countries reveals a lost or added entry that the spot checks in the
    // next test would miss.
    EXPECT_EQ(entries, 101);
}

TEST(SupermarketTableTest, FindsAChainListOnlyByItsExactCountryName)
{
    const std::vector<orvello::SupermarketEntry> brazil = orvello::supermarketsForCountry(QStringLiteral("Brazil"));
    ASSERT_EQ(brazil.size(), 4u);
    EXPECT_EQ(brazil[0].name, QStringLiteral("Grupo P\u00e3o de A\u00e7\u00facar"));
    EXPECT_EQ(brazil[2].name, QStringLiteral("Assa\u00ed Atacadista"));
    EXPECT_EQ(brazil[2].kind, QStringLiteral("Wholesaler"));
    EXPECT_EQ(orvello::supermarketsForCountry(QStringLiteral("Thailand")).back().kind, QStringLiteral("Mini Market"));
    EXPECT_EQ(orvello::supermarketsForCountry(QStringLiteral("China")).back().kind, QStringLiteral("Online"));
    // Wrong case, a trailing blank, the long form of a country listed as "UAE", and no name at
    // all: none of them is mapped to a near match.
    for (const char* miss : {"united kingdom", "United Kingdom ", "United Arab Emirates", ""})
        EXPECT_TRUE(orvello::supermarketsForCountry(QString::fromUtf8(miss)).empty()) << miss;
    EXPECT_TRUE(orvello::supermarketsForCountry(std::nullopt).empty());
}

TEST_F(ShopPickerFieldTest, AKnownLocationShowsItsCountryAndChainsAtOnce)
{
    // Fetching first means the location is known when the picker is built, so it can be checked
    // right away without waiting.
    ASSERT_TRUE(testing_support::await(location_.fetch()));
    ShopPickerField picker(nullptr, &location_);
    EXPECT_FALSE(picker.isLoading());
    EXPECT_EQ(picker.findChild<QLabel*>(QStringLiteral("shopNameCaption"))->text(), QStringLiteral("Shop name *"));
    EXPECT_EQ(picker.country(), QStringLiteral("United Kingdom"));
    EXPECT_FALSE(picker.countryRow()->isHidden());
    EXPECT_EQ(picker.countryLabel()->text(), QStringLiteral("United Kingdom"));
    EXPECT_EQ(picker.changeButton()->text(), QStringLiteral("Change"));
    const QStringList uk {"Tesco", "Sainsbury's", "Asda", "Morrisons", "Aldi", "Lidl", "Co-op", "Waitrose", "Costco", "Booker"};
    EXPECT_EQ(chipNames(picker), uk);
    // The single request is the fetch above; the picker used the known location and sent none of
    // its own.
    EXPECT_EQ(server_.requestCount(), 1);
}

TEST_F(ShopPickerFieldTest, ShowsOnlyTheTextFieldWhileTheLocationIsFetched)
{
    // Held before the picker exists, so the request arrives but stays unanswered and the loading
    // state lasts until release().
    server_.hold();
    ShopPickerField picker(nullptr, &location_);
    ASSERT_TRUE(waitUntil([this] { return server_.requestCount() == 1; }));
    EXPECT_TRUE(picker.isLoading());
    // The picker is not shown in this test, so isVisible() would be false for all its parts.
    // isHidden() tells what the picker itself hid.
    EXPECT_TRUE(picker.countryRow()->isHidden());
    EXPECT_TRUE(picker.chips().empty());
    EXPECT_FALSE(picker.field()->isHidden());

    server_.release();
    ASSERT_TRUE(waitUntil([&picker] { return !picker.isLoading(); }));
    EXPECT_EQ(picker.countryLabel()->text(), QStringLiteral("United Kingdom"));
    EXPECT_EQ(picker.chips().size(), 10u);
}

TEST_F(ShopPickerFieldTest, AFailedLookupOffersAllCountriesAndNoChips)
{
    // Two ways to fail: status 200 with a body that is not JSON, and status 503 with a perfectly
    // good body. The second shows that the status counts and not just the content.
    for (int status : {200, 503}) {
        SCOPED_TRACE(status);
        // A service of its own for each round, so that no result carries over from one to the
        // next.
        LocationService location;
        answer(status == 200 ? QByteArray("not json") : answerFor("United Kingdom", "GB"), status);
        ShopPickerField picker(nullptr, &location);
        ASSERT_TRUE(waitUntil([&picker] { return !picker.isLoading(); }));
        EXPECT_EQ(picker.country(), std::nullopt);
        EXPECT_EQ(picker.countryLabel()->text(), QStringLiteral("All countries"));
        EXPECT_TRUE(picker.chips().empty());
        picker.field()->setText(QStringLiteral("Corner shop"));
        EXPECT_EQ(picker.shopName(), QStringLiteral("Corner shop"));
    }
}

TEST_F(ShopPickerFieldTest, APickerClosedDuringTheLookupIsLeftAlone)
{
    server_.hold();
    auto picker = std::make_unique<ShopPickerField>(nullptr, &location_);
    ASSERT_TRUE(waitUntil([this] { return server_.requestCount() == 1; }));
    // Destroys the picker while its request is still open; the late answer must not touch it.
    picker.reset();
    server_.release();
    // The lookup belongs to the service, so it completes and stores the location although the
    // picker that started it is gone.
    ASSERT_TRUE(waitUntil([this] { return location_.location().has_value(); }));
    // A new picker takes the location the closed one was waiting for.
    ShopPickerField next(nullptr, &location_);
    EXPECT_EQ(next.country(), QStringLiteral("United Kingdom"));
}

TEST_F(ShopPickerFieldTest, ACountryOutsideTheTableHasNoChipsUntilOneIsChosen)
{
    // The table lists this country as "UAE". The looked-up name is shown as it came and finds no
    // chains until the user picks the table's own entry.
    answer(answerFor("United Arab Emirates", "AE"));
    auto picker = settledPicker();
    EXPECT_EQ(picker->countryLabel()->text(), QStringLiteral("United Arab Emirates"));
    EXPECT_TRUE(picker->chips().empty());

    const QStringList rows = chooseCountry(*picker, QStringLiteral("UAE"));
    // The 21 countries of the table plus "All countries" at the top.
    ASSERT_EQ(rows.size(), 22);
    EXPECT_EQ(rows.first(), QStringLiteral("All countries"));
    EXPECT_LT(rows.indexOf(QStringLiteral("UAE")), rows.indexOf(QStringLiteral("United Kingdom")));
    EXPECT_EQ(picker->country(), QStringLiteral("UAE"));
    EXPECT_EQ(chipNames(*picker), (QStringList {"Carrefour UAE", "Lulu Hypermarket", "Spinneys", "Choithrams"}));
}

TEST_F(ShopPickerFieldTest, TheCountryDialogSetsClearsOrKeepsTheCountry)
{
    auto picker = settledPicker();
    // An empty text dismisses the dialog, which keeps the country. Choosing "All countries" below
    // is a real answer and clears it.
    chooseCountry(*picker, QString());
    EXPECT_EQ(picker->country(), QStringLiteral("United Kingdom"));
    EXPECT_EQ(picker->chips().size(), 10u);

    chooseCountry(*picker, QStringLiteral("All countries"));
    EXPECT_EQ(picker->country(), std::nullopt);
    EXPECT_EQ(picker->countryLabel()->text(), QStringLiteral("All countries"));
    EXPECT_TRUE(picker->chips().empty());

    chooseCountry(*picker, QStringLiteral("Japan"));
    EXPECT_EQ(picker->countryLabel()->text(), QStringLiteral("Japan"));
    EXPECT_EQ(chipNames(*picker).first(), QStringLiteral("AEON"));
}

TEST_F(ShopPickerFieldTest, TheCountryDialogStartsOnTheChosenCountryAndTakesEnter)
{
    auto picker = settledPicker();
    QPointer<AppDialog> shown;
    // chooseCountry() answers with a click, so this test opens the dialog itself in order to use
    // the keyboard.
    orvello::setAppDialogResponder([&shown](AppDialog& dialog) { shown = &dialog; });
    picker->changeButton()->click();
    ASSERT_TRUE(waitUntil([&shown] { return !shown.isNull(); }));
    auto* list = shown->findChild<QListWidget*>(QStringLiteral("selectCountryList"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->currentItem()->text(), QStringLiteral("United Kingdom"));
    // Moves the current row without clicking, so it is the Return key that makes the choice.
    list->setCurrentRow(list->row(list->findItems(QStringLiteral("Germany"), Qt::MatchExactly).first()));
    QTest::keyClick(list, Qt::Key_Return);
    // The choice may reach the picker after the key press has returned, hence the wait.
    ASSERT_TRUE(waitUntil([&picker] { return picker->country() == QStringLiteral("Germany"); }));
    EXPECT_EQ(chipNames(*picker).first(), QStringLiteral("Edeka"));
}

TEST_F(ShopPickerFieldTest, ChipsFollowTheTypedNameAndFillTheField)
{
    auto picker = settledPicker();
    QSignalSpy changed(picker.get(), &ShopPickerField::shopNameChanged);
    // Typed with blanks around it and in small letters, yet the Tesco chip lights up: the
    // comparison ignores both.
    QTest::keyClicks(picker->field(), QStringLiteral("  tesco "));
    EXPECT_EQ(selectedChips(*picker), QStringList {"Tesco"});

    chipNamed(*picker, QStringLiteral("Aldi"))->click();
    EXPECT_EQ(picker->shopName(), QStringLiteral("Aldi"));
    // "Aldi" has four characters, so the cursor stands at the end, ready for more typing.
    EXPECT_EQ(picker->field()->cursorPosition(), 4);
    EXPECT_EQ(selectedChips(*picker), QStringList {"Aldi"});
    // The typing above has its own signals, so it is the latest one that has to carry the chip's
    // name.
    EXPECT_EQ(changed.last().at(0).toString(), QStringLiteral("Aldi"));

    // A second tap keeps the shop rather than clearing it.
    chipNamed(*picker, QStringLiteral("Aldi"))->click();
    EXPECT_EQ(picker->shopName(), QStringLiteral("Aldi"));
    EXPECT_EQ(selectedChips(*picker), QStringList {"Aldi"});

    // The whole name has to match: starting with "Aldi" is not enough to keep that chip selected.
    picker->setShopName(QStringLiteral("Aldi Süd"));
    EXPECT_TRUE(selectedChips(*picker).isEmpty());
}

} // namespace shop_picker_field_test
