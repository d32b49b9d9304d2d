/*
 * Checks the optional details of a net worth item at three depths: the rows a card shows for them,
 * the form that turns them into text and back, and the sheet and detail screen that save and
 * remove them. The plain tests call the row and form functions directly with pinned dates and
 * number formats. The screen tests store an item, open the screen on it and answer its dialogs
 * through a responder, then compare the widgets with the stored document. The clock and the
 * responder are shared by the program, so a test that sets one must put it back.
 */
#include "app/features/net_worth/models/net_worth_item.h"
#include "app/features/net_worth/repositories/net_worth_repository.h"
#include "app/features/net_worth/screens/net_worth_item_detail_screen.h"
#include "app/features/net_worth/screens/net_worth_item_detail_state.h"
#include "app/features/net_worth/widgets/net_worth_asset_details_card.h"
#include "app/features/net_worth/widgets/net_worth_asset_details_sheet.h"
#include "app/shared/utils/clock.h"
#include "app/shared/widgets/app_dialog.h"

#include "app/shared/utils/async.h"
#include "app/shared/utils/pending_result.h"

#include "tests/support/app_fixture.h"
#include "tests/support/test_support.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using namespace orvello;
using docstore::Map;
using testing_support::s;
using AssetDetailsType = NetWorthItemType;

namespace {

// The registration is in small letters and the ISA type is a stored key, so that a row showing
// either as it stands would be noticed.
AssetDetails assetDetailsEveryField()
{
    AssetDetails d;
    d.provider = s("Acme");
    d.providerUrl = s("https://acme.test");
    d.accountNumber = s("12345678");
    d.expectedGrowthPercent = 5;
    d.vrn = s("ab12 cde");
    d.isaType = s("stocksAndShares");
    return d;
}

QStringList assetDetailsRowLabels(const std::vector<asset_details::Row>& rows)
{
    QStringList labels;
    for (const asset_details::Row& row : rows)
        labels << row.label;
    return labels;
}

// Points into the given rows, so the result must not be kept longer than they are; null when no
// row has the label.
const asset_details::Row* assetDetailsRowNamed(const std::vector<asset_details::Row>& rows, const char* label)
{
    for (const asset_details::Row& row : rows) {
        if (row.label == QLatin1String(label))
            return &row;
    }
    return nullptr;
}

// The value and the time of the last update are fixed because the estimate is worked out from
// both. With the clock set, a test can then expect exact amounts.
NetWorthItem assetDetailsPinnedItem(AssetDetailsType type, AssetDetails details, double value = 10000)
{
    NetWorthItem item;
    item.id = s("it");
    item.type = type;
    item.currentValue = value;
    item.updatedAt = QDateTime(QDate(2025, 3, 5), QTime(12, 0), Qt::UTC);
    item.assetDetails = std::move(details);
    return item;
}

} // namespace

// The card labels what is stored by the item's type, whatever type typed it.
TEST(AssetDetailsCard, LabelsEachRowByTheItemsType)
{
    // A year after the pinned update, because the row "Estimated today" needs at least one whole
    // day to have passed.
    Clock::setFixed(QDateTime(QDate(2026, 3, 5), QTime(12, 0), Qt::UTC));
    struct Case {
        AssetDetailsType type;
        const char* title;
        QStringList labels;
    };
    // These rows read the same for the listed types. Even a pension shows a registration here, as
    // the card goes by what is stored and not by what the type's form would offer.
    const QStringList tail{s("Last confirmed"), s("Estimated today"), s("Registration")};
    const std::vector<Case> cases{
        {AssetDetailsType::pension, "Account Details",
            QStringList{s("Provider"), s("Website"), s("ISA type"), s("Policy Number"), s("Expected Growth (% p.a.)")}
                + tail},
        {AssetDetailsType::isa, "Account Details",
            QStringList{s("Provider"), s("Website"), s("ISA type"), s("Account Number"), s("Expected Growth (% p.a.)")}
                + tail},
        {AssetDetailsType::nsAndI, "Account Details",
            QStringList{s("Provider"), s("Website"), s("ISA type"), s("Account Number"), s("Interest Rate (% p.a.)")}
                + tail},
        {AssetDetailsType::shares, "Account Details",
            QStringList{s("Platform / Broker"), s("Website"), s("ISA type"), s("Portfolio / Account No."),
                s("Expected Growth (% p.a.)")}
                + tail},
        {AssetDetailsType::cash, "Account Details",
            QStringList{s("Bank / Provider"), s("Website"), s("ISA type"), s("Account Number"),
                s("Interest Rate (% p.a.)")}
                + tail},
        {AssetDetailsType::businessEquity, "Business Details",
            QStringList{s("Business Name"), s("Website"), s("ISA type"), s("Account Number"),
                s("Expected Growth (% p.a.)")}
                + tail},
        {AssetDetailsType::car, "Vehicle Details",
            QStringList{s("Provider"), s("Website"), s("ISA type"), s("Account Number"),
                s("Depreciation Rate (% p.a.)")}
                + tail},
        {AssetDetailsType::campervan, "Vehicle Details",
            QStringList{s("Provider"), s("Website"), s("ISA type"), s("Account Number"),
                s("Depreciation Rate (% p.a.)")}
                + tail},
    };
    for (const Case& c : cases) {
        const auto rows = asset_details::cardRows(assetDetailsPinnedItem(c.type, assetDetailsEveryField()));
        EXPECT_EQ(assetDetailsRowLabels(rows), c.labels) << netWorthItemTypeLabel(c.type).toStdString();
        EXPECT_EQ(asset_details::title(c.type), s(c.title));
    }
    // The values are put into readable form on the way: the key becomes a name, the registration
    // capitals, and the rate gets two decimals.
    const auto rows = asset_details::cardRows(assetDetailsPinnedItem(AssetDetailsType::isa, assetDetailsEveryField()));
    EXPECT_EQ(assetDetailsRowNamed(rows, "ISA type")->value, s("Stocks & Shares ISA"));
    EXPECT_EQ(assetDetailsRowNamed(rows, "Registration")->value, s("AB12 CDE"));
    EXPECT_EQ(assetDetailsRowNamed(rows, "Expected Growth (% p.a.)")->value, s("5.00%"));
    EXPECT_EQ(assetDetailsRowNamed(rows, "Last confirmed")->value, s("£10,000.00  ·  as at 5 Mar 2025"));
    Clock::reset();
}

TEST(AssetDetailsCard, ShowsOnlyWhatIsSetAndAnUnknownIsaKeyAsStored)
{
    AssetDetails d;
    d.isaType = s("juniorIsa");
    // Without a rate there is nothing to estimate, so the row for the last confirmed value is left
    // out as well and a single row remains.
    const auto rows = asset_details::cardRows(assetDetailsPinnedItem(AssetDetailsType::isa, d));
    ASSERT_EQ(rows.size(), 1U);
    EXPECT_EQ(rows[0].label, s("ISA type"));
    EXPECT_EQ(rows[0].value, s("juniorIsa"));
}

TEST(AssetDetailsCard, TheEstimateFollowsTheRateAndTheDaysSinceTheLastUpdate)
{
    struct Case {
        const char* name;
        double rate;
        QDateTime now;
        bool estimated;
        QString note;
        QColor colour;
    };
    // Eleven hours after the pinned update, so no whole day has gone by.
    const QDateTime sameDay(QDate(2025, 3, 5), QTime(23, 0), Qt::UTC);
    // A year and six hours after the update. The expected amounts count 365 whole days of a
    // 365.25-day year: 10,000 × 1.05^(365/365.25) is 10,499.65. Were the six hours counted too,
    // the growth would come to exactly £500.00.
    const QDateTime yearOn(QDate(2026, 3, 5), QTime(18, 0), Qt::UTC);
    const std::vector<Case> cases{
        {"no estimate at a rate of 0", 0, yearOn, false, {}, {}},
        {"no estimate before a whole day", 5, sameDay, false, {}, {}},
        {"growth", 5, yearOn, true, s("+£499.65 since last confirmation"), QColor(0xFF388E3C)},
        {"depreciation", -15, yearOn, true, s("-£1,499.05 since last confirmation"), QColor(0xFFEF6C00)},
    };
    for (const Case& c : cases) {
        Clock::setFixed(c.now);
        AssetDetails d;
        d.expectedGrowthPercent = c.rate;
        const auto rows = asset_details::cardRows(assetDetailsPinnedItem(AssetDetailsType::car, d));
        // Expected in each case, also at a rate of 0: the row depends on a rate being set, not on
        // an estimate being possible.
        EXPECT_TRUE(assetDetailsRowNamed(rows, "Last confirmed")) << c.name;
        const asset_details::Row* estimate = assetDetailsRowNamed(rows, "Estimated today");
        // Must hold before the block below, which looks at the note only when there is an
        // estimate.
        ASSERT_EQ(estimate != nullptr, c.estimated) << c.name;
        if (estimate) {
            EXPECT_EQ(estimate->note, c.note) << c.name;
            EXPECT_EQ(estimate->noteColour, c.colour) << c.name;
        }
    }
    Clock::setFixed(yearOn);
    // A rate of 0 is a value someone entered, so it has its row and is not taken for a missing
    // one.
    AssetDetails zero;
    zero.expectedGrowthPercent = 0;
    EXPECT_EQ(assetDetailsRowNamed(asset_details::cardRows(assetDetailsPinnedItem(AssetDetailsType::cash, zero)), "Interest Rate (% p.a.)")->value,
        s("0.00%"));
    Clock::reset();
}

TEST(AssetDetailsForm, PrefillsTheRateInTheUsersFormatAndReadsItBackUnchanged)
{
    // `shown` is the text the field starts with. It has two decimals and no thousands separator:
    // 1234.567 becomes "1234,57" in the European format.
    struct Case {
        const char* format;
        double stored;
        const char* shown;
    };
    for (const Case& c : std::vector<Case>{{"ukUs", 4.5, "4.50"}, {"european", 4.5, "4,50"},
             {"european", 1234.567, "1234,57"}, {"ukUs", -15, "-15.00"}}) {
        AssetDetails d;
        d.expectedGrowthPercent = c.stored;
        const asset_details::Form form = asset_details::prefill(AssetDetailsType::pension, d, s(c.format), {});
        EXPECT_EQ(form.rate, s(c.shown)) << c.format;
        // Read with the format it was written in. The comma in "4,50" is a decimal sign in one
        // format and a thousands separator in the other.
        const AssetDetails back = asset_details::build(AssetDetailsType::pension, form, s(c.format));
        ASSERT_TRUE(back.expectedGrowthPercent) << c.format;
        // Half of the last decimal shown. 1234.567 comes back as 1234.57, which is 0.003 off and
        // still within it.
        EXPECT_NEAR(*back.expectedGrowthPercent, c.stored, 0.005) << c.format;
    }
    // Text that is no number leaves the rate unset instead of turning it into 0, which would be
    // stored as a real rate.
    asset_details::Form typed;
    typed.rate = s("lots");
    EXPECT_FALSE(asset_details::build(AssetDetailsType::cash, typed, s("ukUs")).expectedGrowthPercent);
}

TEST(AssetDetailsForm, ASavingsBondStartsWithItsProviderOnlyWhenTheAddressIsSet)
{
    // No stored details at all: this is the case in which the defaults may fill the form.
    const asset_details::Form configured
        = asset_details::prefill(AssetDetailsType::nsAndI, std::nullopt, s("ukUs"), s("https://bonds.test"));
    EXPECT_EQ(configured.provider, s("National Savings & Investments"));
    EXPECT_EQ(configured.providerUrl, s("https://bonds.test"));
    EXPECT_EQ(asset_details::prefill(AssetDetailsType::nsAndI, std::nullopt, s("ukUs"), {}).providerUrl, QString());
    // Another type, or a stored value, takes nothing from the defaults.
    EXPECT_EQ(asset_details::prefill(AssetDetailsType::cash, std::nullopt, s("ukUs"), s("https://bonds.test")).provider, QString());
    // The configured address gives way to the stored one, so editing an existing bond does not
    // overwrite the person's own entry.
    AssetDetails stored;
    stored.providerUrl = s("https://mine.test");
    EXPECT_EQ(asset_details::prefill(AssetDetailsType::nsAndI, stored, s("ukUs"), s("https://bonds.test")).providerUrl,
        s("https://mine.test"));
}

TEST(AssetDetailsForm, KeepsOnlyTheTypesOwnFieldsTrimmed)
{
    // One form filled beyond what a single type uses, as if the fields of several types had been
    // typed into it. Each build below must pick its own fields out of it.
    asset_details::Form typed;
    typed.provider = s("  Acme  ");
    typed.providerUrl = s(" ");
    typed.isaType = s("cash");
    typed.accountNumber = s(" 99 ");
    typed.rate = s("3");
    typed.vrn = s(" ab12 cde ");

    // A vehicle keeps the registration, trimmed and in capitals, and the rate; the account fields
    // are dropped although they hold text.
    const AssetDetails car = asset_details::build(AssetDetailsType::car, typed, s("ukUs"));
    EXPECT_EQ(car.vrn, s("AB12 CDE"));
    EXPECT_EQ(car.expectedGrowthPercent, 3.0);
    EXPECT_FALSE(car.provider || car.providerUrl || car.accountNumber || car.isaType);

    // The website is among a business's fields, but the blank typed there is trimmed away to
    // nothing and therefore not set. The rate is dropped, since this type's form has none.
    const AssetDetails business = asset_details::build(AssetDetailsType::businessEquity, typed, s("ukUs"));
    EXPECT_EQ(business.provider, s("Acme"));
    EXPECT_FALSE(business.providerUrl || business.accountNumber || business.expectedGrowthPercent || business.vrn
        || business.isaType);

    const AssetDetails isa = asset_details::build(AssetDetailsType::isa, typed, s("ukUs"));
    EXPECT_EQ(isa.isaType, s("cash"));
    EXPECT_EQ(isa.accountNumber, s("99"));
    EXPECT_FALSE(isa.vrn);
    // An untouched form has to count as empty, because the screen takes empty details to mean that
    // there are none.
    EXPECT_TRUE(asset_details::isEmpty(asset_details::build(AssetDetailsType::pension, asset_details::Form(), s("ukUs"))));
}

namespace {

// Goes by the exact text on the button, so a changed caption gives null here.
QPushButton* assetDetailsSheetButton(AppDialog& dialog, const char* text)
{
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->text() == QLatin1String(text))
            return button;
    }
    return nullptr;
}

QStringList assetDetailsCardTexts(const QWidget* card)
{
    QStringList texts;
    for (const QLabel* label : card->findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

// Works on a store with two accounts. Items of `me_` can be edited on the screen, and those of
// `other_` serve to show what a mere reader sees.
class AssetDetailsScreenTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // The order matters: `me_` signs up last and is the person the screens are opened as.
        other_ = signUp(s("them@example.com")).uid;
        me_ = signUp(s("me@example.com")).uid;
    }
    void TearDown() override
    {
        // The responders set by the tests refer to their local variables, so none may stay
        // installed once the test has returned.
        setAppDialogResponder({});
        AppFixture::TearDown();
    }

    // Stands in for what the screen needs from the rest of the app. The number format arrives
    // through a task, as it would when loaded, and proposals are merely counted.
    NetWorthItemDetailBackend backend(QString numberFormat, QString nsAndI = {})
    {
        NetWorthItemDetailBackend b;
        b.getNumberFormat = [numberFormat]() -> QCoro::Task<QString> { co_return numberFormat; };
        b.sendUpdateProposal = [this](NetWorthItem, NetWorthProposalContent) -> QCoro::Task<bool> {
            ++proposals_;
            co_return true;
        };
        b.nsAndIWebAddress = std::move(nsAndI);
        return b;
    }

    // Hides the fixture's own put(), hence the qualified call inside. The item is built from the
    // document as read back, so the screen starts with what the store really holds.
    NetWorthItem put(const QString& id, const QString& owner, const char* type, std::optional<Map> details = {})
    {
        Map fields;
        fields[s("userId")] = owner;
        fields[s("name")] = s("Rainy day pot");
        fields[s("type")] = s(type);
        fields[s("currentValue")] = 2000.0;
        if (details)
            fields[s("assetDetails")] = *details;
        AppFixture::put(s("netWorthItems/") + id, fields);
        return NetWorthItem::fromJson(id, read(s("netWorthItems/") + id));
    }

    std::unique_ptr<NetWorthItemDetailScreen> open(NetWorthItem item, const QString& format, QString nsAndI = {})
    {
        auto screen = std::make_unique<NetWorthItemDetailScreen>(
            std::move(item), NetWorthRepository(), backend(format, std::move(nsAndI)));
        screen->resize(1000, 800);
        screen->show();
        // The format is loaded after the screen opens. Without this wait the sheet could be filled
        // and read in another format than the test expects.
        EXPECT_TRUE(testing_support::waitUntil([&] { return screen->state()->numberFormat() == format; }));
        return screen;
    }

    // Gives an empty map when the document has no details, so the tests can use empty() to ask
    // whether any are stored. The document itself must exist.
    Map storedDetails(const QString& id)
    {
        const Map doc = read(s("netWorthItems/") + id);
        const auto it = doc.find(s("assetDetails"));
        return it == doc.end() ? Map() : it->second.toMap();
    }

    QString me_, other_;
    int proposals_ = 0;
};

} // namespace

TEST_F(AssetDetailsScreenTest, AnIsaWithoutDetailsOffersTheSheetAndShowsTheCardOnceSaved)
{
    // No details are passed, so the screen has only the button to offer and no card yet.
    auto screen = open(put(s("isa"), me_, "isa"), s("ukUs"));
    ASSERT_TRUE(screen->addAssetDetailsButton());
    EXPECT_EQ(screen->addAssetDetailsButton()->text(), s("Add account details"));
    EXPECT_FALSE(screen->assetDetailsCard());

    QStringList fields;
    // Set before the click below, as the sheet opens from that click and the responder plays the
    // person filling it in.
    setAppDialogResponder([&](AppDialog& sheet) {
        EXPECT_EQ(sheet.title(), s("Account Details"));
        for (const QLineEdit* field : sheet.findChildren<QLineEdit*>())
            fields << field->objectName();
        sheet.findChild<QLineEdit*>(s("providerField"))->setText(s("Acme Invest"));
        auto* isa = sheet.findChild<QComboBox*>(s("isaTypeField"));
        // Nothing is chosen beforehand, so a person who skips the question does not store an ISA
        // type by accident.
        EXPECT_EQ(isa->currentIndex(), -1);
        // The third entry; the stored key "lifetime" checked further down shows which one it is.
        isa->setCurrentIndex(2);
        sheet.findChild<QLineEdit*>(s("accountField"))->setText(s("ISA-77"));
        sheet.findChild<QLineEdit*>(s("rateField"))->setText(s("6.25"));
        assetDetailsSheetButton(sheet, "Save")->click();
    });
    screen->addAssetDetailsButton()->click();

    ASSERT_TRUE(testing_support::waitUntil([&] { return screen->assetDetailsCard() != nullptr; }));
    // The ISA type is missing here because it is a combo box and only line edits were collected.
    EXPECT_EQ(fields, (QStringList{s("providerField"), s("websiteField"), s("accountField"), s("rateField")}));
    const Map stored = storedDetails(s("isa"));
    EXPECT_EQ(stored.at(s("provider")).toString(), s("Acme Invest"));
    EXPECT_EQ(stored.at(s("isaType")).toString(), s("lifetime"));
    EXPECT_EQ(stored.at(s("accountNumber")).toString(), s("ISA-77"));
    EXPECT_DOUBLE_EQ(stored.at(s("expectedGrowthPercent")).toDouble(), 6.25);
    // The website was left blank, and a blank field is left out of the document rather than stored
    // as empty text.
    EXPECT_EQ(stored.count(s("providerUrl")), 0U);
    const QStringList texts = assetDetailsCardTexts(screen->assetDetailsCard());
    for (const char* shown : {"Account Details", "Acme Invest", "Lifetime ISA (LISA)", "ISA-77", "6.25%"})
        EXPECT_TRUE(texts.contains(s(shown))) << shown;
    EXPECT_FALSE(screen->addAssetDetailsButton());
    // Details of one's own item are written directly, without a proposal to anyone.
    EXPECT_EQ(proposals_, 0);
}

TEST_F(AssetDetailsScreenTest, TheSheetOpensAndSavesTheRateInEitherNumberFormat)
{
    // A null `typed` saves the sheet as it opened, which must not change the rate. The other
    // rounds type a new one: "1,234.5" and "1.234,5" both mean 1234.5, each in its own format.
    struct Case {
        const char* format;
        const char* opened;
        const char* typed;
        double stored;
    };
    int n = 0;
    for (const Case& c : std::vector<Case>{{"ukUs", "4.50", "1,234.5", 1234.5}, {"european", "4,50", "1.234,5", 1234.5},
             {"european", "4,50", nullptr, 4.5}, {"ukUs", "4.50", "-2.5", -2.5}}) {
        // A new id for each round, so that no round sees the details saved by the one before.
        const QString id = s("pension") + QString::number(n++);
        Map details;
        details[s("expectedGrowthPercent")] = 4.5;
        details[s("provider")] = s("Old Provider");
        auto screen = open(put(id, me_, "pension", details), s(c.format));
        ASSERT_TRUE(screen->assetDetailsCard()) << c.format;
        QString opened;
        setAppDialogResponder([&](AppDialog& sheet) {
            auto* rate = sheet.findChild<QLineEdit*>(s("rateField"));
            opened = rate->text();
            if (c.typed)
                rate->setText(s(c.typed));
            assetDetailsSheetButton(sheet, "Save")->click();
        });
        screen->assetDetailsCard()->findChild<QPushButton*>(s("editAssetDetailsButton"))->click();
        // Saving runs on after the click, so the test waits for the stored rate itself. The lookup
        // guards against a document that has no rate at that moment.
        ASSERT_TRUE(testing_support::waitUntil([&] {
            const Map stored = storedDetails(id);
            const auto rate = stored.find(s("expectedGrowthPercent"));
            return rate != stored.end() && rate->second.toDouble() == c.stored;
        })) << c.format;
        EXPECT_EQ(opened, s(c.opened)) << c.format;
        // The sheet writes its details as a whole, so a field nobody touched has to come through
        // its prefilled text.
        EXPECT_EQ(storedDetails(id).at(s("provider")).toString(), s("Old Provider")) << c.format;
        // The responder refers to this round's `opened` and must be gone before that variable is.
        setAppDialogResponder({});
    }
}

TEST_F(AssetDetailsScreenTest, ASavingsBondSheetStoresThePrefilledProviderAndAddress)
{
    auto screen = open(put(s("bond"), me_, "nsAndI"), s("ukUs"), s("https://bonds.test/"));
    // Nothing is typed: what the sheet was prefilled with is saved as though the person had
    // entered it.
    setAppDialogResponder([&](AppDialog& sheet) { assetDetailsSheetButton(sheet, "Save")->click(); });
    screen->addAssetDetailsButton()->click();
    ASSERT_TRUE(testing_support::waitUntil([&] { return screen->assetDetailsCard() != nullptr; }));
    const Map stored = storedDetails(s("bond"));
    EXPECT_EQ(stored.at(s("provider")).toString(), s("National Savings & Investments"));
    EXPECT_EQ(stored.at(s("providerUrl")).toString(), s("https://bonds.test/"));
}

TEST_F(AssetDetailsScreenTest, AFailedWriteKeepsTheSheetOpenWithTheInput)
{
    // An item whose document has gone: the repository refuses the write.
    NetWorthItem ghost = put(s("gone"), me_, "car");
    // The document is replaced by one that belongs to the other account, while `ghost` still names
    // `me_` as its owner. The screen therefore offers the edit, and the write is what fails.
    AppFixture::put(s("netWorthItems/gone"), Map{{s("userId"), other_}, {s("type"), s("car")}});
    std::vector<BannerRequest> banners;
    auto screen = open(ghost, s("ukUs"));
    NetWorthItemDetailPrompts prompts;
    // Turns null by itself when the dialog is deleted, so it can tell a sheet that stayed open
    // from one that is gone.
    QPointer<AppDialog> kept;
    // Builds the real sheet, as the screen would, but keeps hold of it so that it can be looked at
    // after the failure.
    prompts.editAssetDetails = [&](NetWorthAssetDetailsSheetInput input) -> QCoro::Task<> {
        AppDialog* sheet = buildNetWorthAssetDetailsSheet(std::move(input), screen.get());
        kept = sheet;
        co_await sheet->showAndWait();
    };
    prompts.showBanner = [&](BannerRequest request) { banners.push_back(std::move(request)); };
    screen->state()->setPrompts(prompts);
    // Only presses Save and leaves the sheet alone afterwards; whether it closes is up to the
    // outcome of the write.
    setAppDialogResponder([&](AppDialog& sheet) {
        sheet.findChild<QLineEdit*>(s("vrnField"))->setText(s("ab12 cde"));
        assetDetailsSheetButton(sheet, "Save")->click();
    });
    ASSERT_EQ(screen->addAssetDetailsButton()->text(), s("Add vehicle details"));
    screen->addAssetDetailsButton()->click();

    // The banner is the sign that the write has failed. Before it appears the buttons may still be
    // held.
    ASSERT_TRUE(testing_support::waitUntil([&] { return !banners.empty(); }));
    EXPECT_TRUE(banners.front().text.startsWith(s("Failed: "))) << banners.front().text.toStdString();
    ASSERT_TRUE(kept);
    // Both buttons work again and the text is as it was typed, not in the capitals it would be
    // stored in, so the person can try again or give up.
    EXPECT_TRUE(assetDetailsSheetButton(*kept, "Save")->isEnabled());
    EXPECT_TRUE(assetDetailsSheetButton(*kept, "Cancel")->isEnabled());
    EXPECT_EQ(kept->findChild<QLineEdit*>(s("vrnField"))->text(), s("ab12 cde"));
    // Neither the screen's item nor the store may show details that were never accepted.
    EXPECT_FALSE(screen->state()->item().assetDetails);
    EXPECT_TRUE(storedDetails(s("gone")).empty());
    // Closes the sheet, so that the task waiting in showAndWait() can end before the test's
    // variables go.
    assetDetailsSheetButton(*kept, "Cancel")->click();
}

// While the write is under way nothing can be pressed twice.
TEST(AssetDetailsSheet, HoldsItsButtonsUntilTheWriteAnswers)
{
    // Keeps the write open until the test resolves it, which gives it time to look at the sheet in
    // between.
    PendingResult<bool> write;
    std::optional<AssetDetails> saved;
    NetWorthAssetDetailsSheetInput input;
    input.type = AssetDetailsType::car;
    // The sheet waits for this task, so it stays busy as long as `write` has no answer.
    input.save = [&](AssetDetails details) -> QCoro::Task<> {
        saved = details;
        co_await write.wait();
    };
    AppDialog* sheet = buildNetWorthAssetDetailsSheet(std::move(input), nullptr);
    bool closed = false;
    setAppDialogResponder([&](AppDialog& dialog) {
        dialog.findChild<QLineEdit*>(s("vrnField"))->setText(s("ab12 cde"));
        assetDetailsSheetButton(dialog, "Save")->click();
    });
    // The dialog and the flag are passed as arguments because a coroutine copies its parameters
    // into its own frame. Captures would belong to the temporary lambda, which is gone once this
    // statement ends, while the task is still waiting.
    runInBackground(
        [](AppDialog* dialog, bool* done) -> QCoro::Task<> {
            co_await dialog->showAndWait();
            *done = true;
        }(sheet, &closed),
        {});
    // Checked without waiting: by now the responder has pressed Save and the sheet has handed over
    // its details.
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->vrn, s("AB12 CDE"));
    EXPECT_FALSE(assetDetailsSheetButton(*sheet, "Save")->isEnabled());
    EXPECT_FALSE(assetDetailsSheetButton(*sheet, "Cancel")->isEnabled());
    // Escape must not close it either, under a write still going on.
    EXPECT_FALSE(sheet->isDismissible());
    EXPECT_FALSE(sheet->findChild<QWidget*>(s("saveSpinner"))->isHidden());
    // Saving alone does not close the sheet; that has to wait for the answer of the write.
    EXPECT_FALSE(closed);
    // A write that succeeds closes the sheet without a further click, and showAndWait() returns.
    write.resolve(true);
    EXPECT_TRUE(testing_support::waitUntil([&] { return closed; }));
    setAppDialogResponder({});
}

TEST_F(AssetDetailsScreenTest, RemovingAsksThenBringsTheAddButtonBack)
{
    Map details;
    details[s("vrn")] = s("AB12 CDE");
    auto screen = open(put(s("van"), me_, "campervan", details), s("ukUs"));
    NetWorthItemDetailPrompts prompts;
    // Changed between the two clicks: the first is answered no, the second yes, through the same
    // prompt.
    bool answer = false;
    int asked = 0;
    prompts.confirmRemoveAssetDetails = [&]() -> QCoro::Task<bool> {
        ++asked;
        co_return answer;
    };
    screen->state()->setPrompts(prompts);
    ASSERT_TRUE(screen->assetDetailsCard());
    auto* remove = screen->assetDetailsCard()->findChild<QToolButton*>(s("removeAssetDetailsButton"));
    EXPECT_EQ(remove->toolTip(), s("Remove details"));

    remove->click();
    // Waiting for the question itself matters here, as a refusal changes nothing on the screen
    // that could be waited for.
    ASSERT_TRUE(testing_support::waitUntil([&] { return asked == 1; }));
    EXPECT_TRUE(screen->assetDetailsCard());
    EXPECT_FALSE(storedDetails(s("van")).empty());

    answer = true;
    // The button is looked up again instead of using `remove`, so the test does not depend on the
    // card being the same widget as before.
    screen->assetDetailsCard()->findChild<QToolButton*>(s("removeAssetDetailsButton"))->click();
    ASSERT_TRUE(testing_support::waitUntil([&] { return screen->addAssetDetailsButton() != nullptr; }));
    EXPECT_EQ(screen->addAssetDetailsButton()->text(), s("Add vehicle details"));
    // The document stays and only its details are gone; reading it would otherwise fail the test.
    EXPECT_TRUE(storedDetails(s("van")).empty());
}

TEST_F(AssetDetailsScreenTest, SavingAnEmptyFormShowsTheAddButtonAgain)
{
    Map details;
    details[s("provider")] = s("Family Firm Ltd");
    auto screen = open(put(s("firm"), me_, "businessEquity", details), s("ukUs"));
    QStringList fields;
    setAppDialogResponder([&](AppDialog& sheet) {
        // Clears whatever fields the sheet has, noting their names on the way, so that nothing is
        // left to save.
        for (QLineEdit* field : sheet.findChildren<QLineEdit*>()) {
            fields << field->accessibleName();
            field->clear();
        }
        assetDetailsSheetButton(sheet, "Save")->click();
    });
    screen->assetDetailsCard()->findChild<QPushButton*>(s("editAssetDetailsButton"))->click();
    // Emptied details are treated like removed ones: the card makes way for the button, without
    // the question that removing asks.
    ASSERT_TRUE(testing_support::waitUntil([&] { return screen->addAssetDetailsButton() != nullptr; }));
    // These are the names read out to assistive technology. A business sheet calls its provider
    // field "Business Name" and has no rate or account field.
    EXPECT_EQ(fields, (QStringList{s("Business Name"), s("Website URL")}));
    EXPECT_EQ(screen->addAssetDetailsButton()->text(), s("Add business details"));
    EXPECT_TRUE(storedDetails(s("firm")).empty());
}

TEST_F(AssetDetailsScreenTest, SomeoneElsesItemShowsTheCardForReadingOnly)
{
    Map details;
    details[s("accountNumber")] = s("0042");
    // The item belongs to `other_`, so the card must show its values without offering to change
    // them.
    auto screen = open(put(s("theirs"), other_, "cash", details), s("ukUs"));
    ASSERT_TRUE(screen->assetDetailsCard());
    EXPECT_FALSE(screen->assetDetailsCard()->findChild<QPushButton*>(s("editAssetDetailsButton")));
    EXPECT_FALSE(screen->assetDetailsCard()->findChild<QToolButton*>(s("removeAssetDetailsButton")));
    EXPECT_TRUE(assetDetailsCardTexts(screen->assetDetailsCard()).contains(s("0042")));

    // With no details and no right to add them there is nothing to show, so the slot has to
    // disappear and not leave an empty gap.
    auto bare = open(put(s("theirs2"), other_, "cash"), s("ukUs"));
    EXPECT_FALSE(bare->addAssetDetailsButton());
    // Asks whether the slot itself is hidden within the screen, whatever the state of the window
    // around it.
    EXPECT_FALSE(bare->assetDetailsSlot()->isVisibleTo(bare.get()));
}
