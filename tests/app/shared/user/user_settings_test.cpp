/*
 * Covers the settings kept as fields of the user's document by checking UserRepository's getters
 * against its savers. readAll() gathers the getters' answers into one Snapshot, and
 * expectDefaults() compares it with the built-in values, so the same expectations serve the
 * signed-out, missing-document and failed-read states. Other tests save values and read them back,
 * or use signInWithDocument() to store a raw document with legacy keys, partial maps or values of
 * the wrong type. Readers answer such trouble with a default, while writers pass a store error on
 * to the caller.
 */
#include "app/shared/services/category_service.h"
#include "app/shared/services/user_repository.h"

#include "tests/app/shared/user/map_of.h"
#include "tests/support/app_fixture.h"

using namespace orvello;
using docstore::Map;
using docstore::Value;
using testing_support::await;

namespace {

// Lets a raw document be written with plain string literals, each of which becomes a Value of its
// own.
docstore::Array list(std::initializer_list<const char*> items)
{
    docstore::Array out;
    for (const char* s : items)
        out.emplace_back(s);
    return out;
}

// Taken from the currency table instead of being written out, so the expectation follows the table
// when it changes. Order counts, because QStringList compares element by element.
QStringList allCurrencyCodes()
{
    QStringList codes;
    for (const Currency& c : builtInCurrencies())
        codes << c.code;
    return codes;
}

QStringList allCategoryIds()
{
    QStringList ids;
    for (const SpendingCategory& c : CategoryService::all())
        ids << c.id;
    return ids;
}

// Written out by hand, so a change to the repository's built-in splits makes the tests fail until
// this map is changed as well.
QMap<QString, QString> builtInSplits()
{
    return {{"home", "equal"}, {"college", "equal"}, {"trip", "equal"}, {"meal", "equalExceptPayer"},
        {"couple", "equalExceptPayer"}, {"other", "equal"}};
}

// Every reader's answer, in one comparable form.
struct Snapshot {
    QString defaultCurrency;
    QString numberFormat;
    QStringList enabledCurrencies;
    // Kept beside enabledCurrencies because the two differ when nothing has been chosen: that one
    // then holds every built-in code, this one is empty.
    QStringList explicitCurrencies;
    std::vector<Currency> customCurrencies;
    // The optional members have no built-in value to fall back on; nullopt covers both nothing
    // stored and a failed read.
    std::optional<QString> themeMode;
    TileLayoutConfig dashboard;
    TileLayoutConfig myTools;
    TileLayoutConfig householdHub;
    QMap<QString, QString> splitDefaults;
    QMap<QString, QStringList> categoryDefaults;
    QStringList enabledCategories;
    ConverterCodes converterCodes;
    QString converterMode;
    QMap<QString, double> manualRates;
    std::optional<QString> lastTravelPrompt;
    std::optional<QString> householdId;
};

// The getters are awaited one after another, so a snapshot is a series of separate reads and not
// one atomic view. A new setting needs a member in Snapshot, a line here and an expectation in
// expectDefaults().
Snapshot readAll(const UserRepository& r)
{
    Snapshot s;
    s.defaultCurrency = await(r.getDefaultCurrency());
    s.numberFormat = await(r.getNumberFormat());
    s.enabledCurrencies = await(r.getEnabledCurrencies());
    s.explicitCurrencies = await(r.getExplicitlyEnabledCurrencies());
    s.customCurrencies = await(r.getCustomCurrencies());
    s.themeMode = await(r.getThemeModePref());
    s.dashboard = await(r.getDashboardConfig());
    s.myTools = await(r.getMyToolsConfig());
    s.householdHub = await(r.getHouseholdHubConfig());
    s.splitDefaults = await(r.getSplitDefaults());
    s.categoryDefaults = await(r.getCategoryDefaults());
    s.enabledCategories = await(r.getEnabledCategories());
    s.converterCodes = await(r.getConverterCodes());
    s.converterMode = await(r.getConverterDefaultMode());
    s.manualRates = await(r.getManualRates());
    s.lastTravelPrompt = await(r.getLastTravelPromptIso2());
    s.householdId = await(r.getHouseholdId());
    return s;
}

// Uses EXPECT throughout, so one wrong default does not hide the others. The caller's SCOPED_TRACE
// names the state in which a check failed.
void expectDefaults(const Snapshot& s)
{
    EXPECT_EQ(s.defaultCurrency, QStringLiteral("GBP"));
    EXPECT_EQ(s.numberFormat, QStringLiteral("ukUs"));
    EXPECT_EQ(s.enabledCurrencies, allCurrencyCodes());
    EXPECT_TRUE(s.explicitCurrencies.isEmpty());
    EXPECT_TRUE(s.customCurrencies.empty());
    EXPECT_EQ(s.themeMode, std::nullopt);
    for (const TileLayoutConfig* c : {&s.dashboard, &s.myTools, &s.householdHub})
        EXPECT_EQ(*c, TileLayoutConfig());
    EXPECT_EQ(s.splitDefaults, builtInSplits());
    EXPECT_TRUE(s.categoryDefaults.isEmpty());
    EXPECT_EQ(s.enabledCategories, allCategoryIds());
    EXPECT_EQ(s.converterCodes.from, QStringLiteral("GBP"));
    EXPECT_EQ(s.converterCodes.to, QStringLiteral("USD"));
    EXPECT_EQ(s.converterMode, QStringLiteral("last_used"));
    EXPECT_TRUE(s.manualRates.isEmpty());
    EXPECT_EQ(s.lastTravelPrompt, std::nullopt);
    EXPECT_EQ(s.householdId, std::nullopt);
}

class UserSettingsTest : public AppFixture {
protected:
    // Signs up first, because the uid is part of the document's path. The data goes straight into
    // the store and not through the savers, which is how keys and types that the savers would not
    // write can be tested.
    QString signInWithDocument(Map data)
    {
        const QString uid = signUp(QStringLiteral("me@example.com")).uid;
        put(QStringLiteral("users/") + uid, std::move(data));
        return uid;
    }
    UserRepository repo;
};

} // namespace

TEST_F(UserSettingsTest, EveryReaderGivesItsDefaultSignedOutWithoutADocumentAndOnAFailedRead)
{
    {
        // Each trace ends with its block, so a failure is labelled with the one state it belongs
        // to.
        SCOPED_TRACE("signed out");
        expectDefaults(readAll(repo));
    }
    signUp(QStringLiteral("me@example.com"));
    {
        SCOPED_TRACE("no document");
        expectDefaults(readAll(repo));
    }
    setReadsFail(true);
    {
        SCOPED_TRACE("failed read");
        expectDefaults(readAll(repo));
    }
}

TEST_F(UserSettingsTest, EveryWriterRoundTripsThroughItsReader)
{
    const QString uid = signUp(QStringLiteral("me@example.com")).uid;
    // The saved values differ from the defaults, for example CHF against GBP and local against
    // last_used. A reader that fell back to its default would therefore be noticed.
    await(repo.saveDefaultCurrency(QStringLiteral("CHF")));
    await(repo.saveNumberFormat(QStringLiteral("european")));
    await(repo.saveEnabledCurrencies({QStringLiteral("CHF"), QStringLiteral("EUR")}));
    const std::vector<Currency> custom = {Currency(QStringLiteral("XTS"), QStringLiteral("T$"), QStringLiteral("Test"))};
    await(repo.saveCustomCurrencies(custom));
    await(repo.saveThemeModePref(QStringLiteral("dark")));
    // The hidden tiles come first, then the order. games is in both lists, which shows that hiding
    // a tile does not take it out of the stored order.
    await(repo.saveDashboardConfig({QStringLiteral("games")}, {QStringLiteral("groups"), QStringLiteral("games")}));
    await(repo.saveMyToolsConfig({}, {QStringLiteral("finance")}));
    await(repo.saveHouseholdHubConfig({QStringLiteral("todo")}, {}));
    // Only trip is saved. The expected map further down is the built-in one with this single entry
    // changed, as the reader fills in the other types.
    await(repo.saveSplitDefaults({{QStringLiteral("trip"), QStringLiteral("shares")}}));
    await(repo.saveCategoryDefaults({{QStringLiteral("home"), {QStringLiteral("FOOD_GROCERIES")}}}));
    await(repo.saveEnabledCategories({QStringLiteral("FOOD_GROCERIES")}));
    await(repo.saveConverterCodes(QStringLiteral("EUR"), QStringLiteral("JPY")));
    await(repo.saveConverterDefaultMode(QStringLiteral("local")));
    await(repo.saveManualRate(QStringLiteral("GBP_EUR"), 1.17));
    await(repo.saveLastTravelPromptIso2(QStringLiteral("FR")));

    const Snapshot s = readAll(repo);
    EXPECT_EQ(s.defaultCurrency, QStringLiteral("CHF"));
    EXPECT_EQ(s.numberFormat, QStringLiteral("european"));
    EXPECT_EQ(s.enabledCurrencies, QStringList({"CHF", "EUR"}));
    EXPECT_EQ(s.explicitCurrencies, QStringList({"CHF", "EUR"}));
    EXPECT_EQ(s.customCurrencies, custom);
    EXPECT_EQ(s.themeMode, QStringLiteral("dark"));
    // The extra parentheses are needed because the preprocessor does not treat braces as grouping;
    // without them the commas inside would split the macro's arguments.
    EXPECT_EQ(s.dashboard, (TileLayoutConfig{{"games"}, QStringList{"groups", "games"}}));
    EXPECT_EQ(s.myTools, (TileLayoutConfig{{}, QStringList{"finance"}}));
    EXPECT_EQ(s.householdHub, (TileLayoutConfig{{"todo"}, QStringList{}}));
    QMap<QString, QString> splits = builtInSplits();
    splits[QStringLiteral("trip")] = QStringLiteral("shares");
    EXPECT_EQ(s.splitDefaults, splits);
    EXPECT_EQ(s.categoryDefaults.value(QStringLiteral("home")), QStringList({"FOOD_GROCERIES"}));
    EXPECT_EQ(s.enabledCategories, QStringList({"FOOD_GROCERIES"}));
    EXPECT_EQ(s.converterCodes, (ConverterCodes{QStringLiteral("EUR"), QStringLiteral("JPY")}));
    EXPECT_EQ(s.converterMode, QStringLiteral("local"));
    EXPECT_EQ(s.manualRates.value(QStringLiteral("GBP_EUR")), 1.17);
    EXPECT_EQ(s.lastTravelPrompt, QStringLiteral("FR"));

    const Map doc = read(QStringLiteral("users/") + uid);
    EXPECT_TRUE(doc.at("updatedAt").isTimestamp());
    EXPECT_EQ(doc.at("customCurrencies").toArray()[0].toMap().size(), 3u) << "code, symbol and name only";
}

TEST_F(UserSettingsTest, LegacyKeysAreReadWhenTheCurrentOnesAreMissing)
{
    // Only underscore keys are stored, without their current counterparts, so each value found
    // below must have come through the legacy name.
    signInWithDocument(mapOf({{"default_currency", "EUR"}, {"enabled_currencies", list({"EUR"})},
        {"custom_currencies", docstore::Array{Value(mapOf({{"code", "XTS"}}))}},
        {"split_defaults", mapOf({{"home", "shares"}})}, {"dashboard_order", list({"groups"})},
        {"dashboard_hidden", list({"games"})}, {"household_id", "h1"}}));
    const Snapshot s = readAll(repo);
    EXPECT_EQ(s.defaultCurrency, QStringLiteral("EUR"));
    EXPECT_EQ(s.numberFormat, QStringLiteral("european")) << "from the legacy currency";
    EXPECT_EQ(s.enabledCurrencies, QStringList({"EUR"}));
    ASSERT_EQ(s.customCurrencies.size(), 1u);
    // The stored entry has a code only. The missing symbol and name become empty strings, and the
    // currency is kept, not dropped.
    EXPECT_EQ(s.customCurrencies[0], Currency(QStringLiteral("XTS"), QString(), QString()));
    EXPECT_EQ(s.splitDefaults.value(QStringLiteral("home")), QStringLiteral("shares"));
    EXPECT_EQ(s.dashboard, (TileLayoutConfig{{"games"}, QStringList{"groups"}}));
    EXPECT_EQ(s.householdId, QStringLiteral("h1"));
}

TEST_F(UserSettingsTest, NumberFormatFollowsTheStoredChoiceElseTheDefaultCurrency)
{
    signInWithDocument(mapOf({{"defaultCurrency", "EUR"}}));
    EXPECT_EQ(await(repo.getNumberFormat()), QStringLiteral("european"));
    // The currency stays EUR, which by itself gives european. Getting ukUs afterwards shows that a
    // stored choice wins over the derived one.
    await(repo.saveNumberFormat(QStringLiteral("ukUs")));
    EXPECT_EQ(await(repo.getNumberFormat()), QStringLiteral("ukUs"));
}

TEST_F(UserSettingsTest, AnEmptyCurrencyChoiceMeansAllOnlyForTheGeneralReader)
{
    // The key exists but holds an empty list. One reader treats that as no choice and returns
    // every code, the other returns the list as it stands.
    signInWithDocument(mapOf({{"enabledCurrencies", docstore::Array{}}}));
    EXPECT_EQ(await(repo.getEnabledCurrencies()), allCurrencyCodes());
    EXPECT_TRUE(await(repo.getExplicitlyEnabledCurrencies()).isEmpty());
}

TEST_F(UserSettingsTest, SplitDefaultsAlwaysHoldExactlyTheSixGroupTypes)
{
    // meal is a known type and replaces the built-in equalExceptPayer, party is unknown and
    // dropped, and the five types not stored keep their built-in split.
    signInWithDocument(mapOf({{"splitDefaults", mapOf({{"meal", "equal"}, {"party", "shares"}})}}));
    QMap<QString, QString> expected = builtInSplits();
    expected[QStringLiteral("meal")] = QStringLiteral("equal");
    EXPECT_EQ(await(repo.getSplitDefaults()), expected);
}

// A value of the wrong form fails that reader's whole read: it gives its
// default, and the other settings are unaffected.
TEST_F(UserSettingsTest, ValuesOfTheWrongFormGiveTheReadersDefault)
{
    // One bad entry spoils the whole value: GBP_EUR is a proper number, but the string under
    // GBP_USD empties the result. In the same way the 7 in converterToCode discards the valid EUR
    // in converterFromCode, and the pair falls back to GBP and USD.
    signInWithDocument(mapOf({{"converterManualRates", mapOf({{"GBP_EUR", 1.1}, {"GBP_USD", "1.3"}})},
        {"converterToCode", 7}, {"converterFromCode", "EUR"}, {"enabledCategories", docstore::Array{Value(1)}},
        {"categoryDefaults", mapOf({{"home", "FOOD"}})}, {"customCurrencies", list({"XTS"})},
        {"splitDefaults", mapOf({{"home", 3}})}, {"dashboardOrder", "groups"}, {"defaultCurrency", "JPY"}}));
    const Snapshot s = readAll(repo);
    EXPECT_TRUE(s.manualRates.isEmpty());
    EXPECT_EQ(s.converterCodes, ConverterCodes());
    EXPECT_EQ(s.enabledCategories, allCategoryIds());
    EXPECT_TRUE(s.categoryDefaults.isEmpty());
    EXPECT_TRUE(s.customCurrencies.empty());
    EXPECT_EQ(s.splitDefaults, builtInSplits());
    EXPECT_EQ(s.dashboard, TileLayoutConfig());
    // JPY is the counterproof: a well-formed field in the same document is still read, since it is
    // not the default GBP.
    EXPECT_EQ(s.defaultCurrency, QStringLiteral("JPY"));
}

TEST_F(UserSettingsTest, ConverterCodesAreDefaultedEachByItself)
{
    // A missing code is milder than one of the wrong type. Only the absent side gets its default,
    // GBP, and the stored EUR is kept.
    signInWithDocument(mapOf({{"converterToCode", "EUR"}}));
    EXPECT_EQ(await(repo.getConverterCodes()), (ConverterCodes{QStringLiteral("GBP"), QStringLiteral("EUR")}));
}

TEST_F(UserSettingsTest, CategoryDefaultsAreReplacedWholeAndManualRatesPairByPair)
{
    // 160 is stored as an integer on purpose, to be read back as a double below.
    const QString uid = signInWithDocument(mapOf({{"converterManualRates", mapOf({{"GBP_USD", 1.3}, {"EUR_JPY", 160}})}}));
    await(repo.saveCategoryDefaults(
        {{QStringLiteral("home"), {QStringLiteral("A")}}, {QStringLiteral("trip"), {QStringLiteral("B")}}}));
    // The second save leaves only trip with C. A merge into the stored map would have kept home
    // from the first save.
    await(repo.saveCategoryDefaults({{QStringLiteral("trip"), {QStringLiteral("C")}}}));
    const auto defaults = await(repo.getCategoryDefaults());
    EXPECT_FALSE(defaults.contains(QStringLiteral("home")));
    EXPECT_EQ(defaults.value(QStringLiteral("trip")), QStringList({"C"}));

    // Saving one pair must leave the two already stored in place, so this write touches a single
    // entry of the map and not the whole.
    await(repo.saveManualRate(QStringLiteral("GBP_EUR"), 1.17));
    const auto rates = await(repo.getManualRates());
    EXPECT_EQ(rates.value(QStringLiteral("GBP_USD")), 1.3);
    EXPECT_EQ(rates.value(QStringLiteral("EUR_JPY")), 160.0) << "integers read as doubles";
    EXPECT_EQ(rates.value(QStringLiteral("GBP_EUR")), 1.17);
    // A rate that is not a number and an empty pair name are both refused with an exception, and
    // the 1.17 saved before has to survive both attempts.
    EXPECT_THROW(await(repo.saveManualRate(QStringLiteral("GBP_EUR"), std::nan(""))), docstore::StoreError);
    EXPECT_THROW(await(repo.saveManualRate(QString(), 1.0)), docstore::StoreError);
    EXPECT_EQ(await(repo.getManualRates()).value(QStringLiteral("GBP_EUR")), 1.17);
    EXPECT_TRUE(read(QStringLiteral("users/") + uid).at("updatedAt").isTimestamp());
}

TEST_F(UserSettingsTest, WritersDoNothingSignedOutAndPassAFailedWriteOn)
{
    // Signed out, the savers return without an exception and without creating a document, which
    // the empty collection confirms.
    await(repo.saveThemeModePref(QStringLiteral("dark")));
    await(repo.saveCategoryDefaults({}));
    EXPECT_EQ(testing_support::await(store().collection(QStringLiteral("users")).get()).size(), 0);

    // An account is needed for the failing case: signed out, the saver would return quietly and
    // the store would never get to refuse the empty field name.
    signUp(QStringLiteral("me@example.com"));
    // A field name the store refuses stands in for a failing write.
    EXPECT_THROW(await(repo.saveSplitDefaults({{QString(), QStringLiteral("equal")}})), docstore::StoreError);
}
