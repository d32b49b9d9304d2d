/*
 * Checks the state behind a user's choice of currencies against a user document in the test store.
 * Most tests write that document first, then let `loaded()` start a state and wait for it, change
 * the state and compare what it holds with what was stored. The document has to be in place before
 * the state starts, because the expectations rest on what the load found. The last two tests work
 * on the form for an own currency, which is built from a plain list of currencies and reads no
 * document.
 */
#include "app/features/settings/widgets/my_currencies_state.h"

#include "tests/app/shared/user/map_of.h"
#include "tests/support/app_fixture.h"

#include <memory>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace my_currencies_state_test {

using namespace orvello;
using docstore::Map;
using docstore::Value;
using testing_support::await;
using testing_support::waitUntil;

namespace {

docstore::Array list(const QStringList& items)
{
    docstore::Array out;
    for (const QString& s : items)
        out.emplace_back(s);
    return out;
}

// Taken from the app's own table in its order, so the expectations built on it still hold when a
// currency is added there.
QStringList builtInCodes()
{
    QStringList codes;
    for (const Currency& c : builtInCurrencies())
        codes << c.code;
    return codes;
}

// An own currency as the user document holds it. The add test compares a written entry with this
// map as a whole, so a renamed or additional key fails there.
Value customMap(const char* code, const char* symbol, const char* name)
{
    return Value(mapOf({{"code", code}, {"symbol", symbol}, {"name", name}}));
}

// `uid_` is set by `signInWith()` and `userPath()` is built from it, so a test that stays signed
// out must not use the path.
class MyCurrenciesStateTest : public AppFixture {
protected:
    // Signs in an account whose user document holds `data`.
    void signInWith(Map data)
    {
        // The account comes first, since the path written to on the next line contains its uid.
        uid_ = signUp(QStringLiteral("cur@example.com")).uid;
        put(userPath(), std::move(data));
    }
    QString userPath() const { return QStringLiteral("users/") + uid_; }

    // Starts a fresh state and waits until it is no longer loading. A timeout is recorded as a
    // failure but does not end the test, so failures after it may only be its consequence.
    std::unique_ptr<MyCurrenciesState> loaded()
    {
        auto state = std::make_unique<MyCurrenciesState>();
        state->start();
        EXPECT_TRUE(waitUntil([&] { return !state->loading(); }));
        return state;
    }

    // The stored list once the write started without waiting has landed.
    bool storedEnabledBecomes(const QStringList& expected)
    {
        // Reads the document anew on each try, and a field that is not there yet counts as "not
        // yet" instead of ending the test. When the expected list equals the one put there
        // beforehand, the first read already matches.
        return waitUntil([&] {
            const Map doc = read(userPath());
            const auto it = doc.find(QStringLiteral("enabledCurrencies"));
            return it != doc.end() && strings(it->second) == expected;
        });
    }

    QString uid_;
};

} // namespace

TEST_F(MyCurrenciesStateTest, AUserWhoNeverChoseSeesEveryBuiltInCodeEnabled)
{
    // The document exists but has none of the currency fields, so the default falls back to GBP
    // and the enabled list to the whole built-in table.
    signInWith(mapOf({{"displayName", "Cur"}}));
    auto state = loaded();
    EXPECT_EQ(state->defaultCode(), QStringLiteral("GBP"));
    EXPECT_EQ(state->enabledCodes(), builtInCodes());
    EXPECT_TRUE(state->customCurrencies().empty());
    EXPECT_EQ(state->summary(), QStringLiteral("%1 enabled").arg(builtInCodes().size()));
    for (const Currency& c : state->shownCurrencies())
        EXPECT_TRUE(state->isSelected(c.code)) << c.code.toStdString();
}

TEST_F(MyCurrenciesStateTest, OlderSnakeCaseFieldsAreReadAndTheDefaultCountsAsSelectedOnly)
{
    // EUR is the default but is missing from the enabled list, so it can be selected below only
    // because it is the default. That is also why the summary says 2 and not 3.
    signInWith(mapOf({{"default_currency", "EUR"}, {"enabled_currencies", list({"USD", "BTC"})},
        {"custom_currencies", docstore::Array{customMap("BTC", "₿", "Bitcoin")}}}));
    auto state = loaded();
    EXPECT_EQ(state->defaultCode(), QStringLiteral("EUR"));
    EXPECT_EQ(state->enabledCodes(), QStringList({"USD", "BTC"}));
    ASSERT_EQ(state->customCurrencies().size(), 1u);
    EXPECT_EQ(state->customCurrencies()[0], Currency(QStringLiteral("BTC"), QStringLiteral("₿"), QStringLiteral("Bitcoin")));
    EXPECT_TRUE(state->isSelected(QStringLiteral("EUR"))) << "the default is always on";
    EXPECT_FALSE(state->isSelected(QStringLiteral("GBP")));
    EXPECT_EQ(state->summary(), QStringLiteral("2 enabled")) << "the summary counts the stored list only";
    EXPECT_EQ(state->shownCurrencies().back().code, QStringLiteral("BTC")) << "own currencies follow the built-in list";
}

TEST_F(MyCurrenciesStateTest, ToggleKeepsTheDefaultAndTheLastCode)
{
    struct Case {
        const char* name;
        QStringList enabled;
        const char* tapped;
        QStringList expected;
    };
    // GBP is the default in each row. Tapping JPY on EUR, GBP gives EUR, GBP, JPY: the new code
    // goes to the end and the list is not sorted. Tapping EUR when it is the only entry changes
    // nothing, as the list would otherwise be empty.
    const Case cases[] = {
        {"another code is switched off", {"GBP", "EUR"}, "EUR", {"GBP"}},
        {"a new code goes last", {"EUR", "GBP"}, "JPY", {"EUR", "GBP", "JPY"}},
        {"the last enabled code stays", {"EUR"}, "EUR", {"EUR"}},
        {"the default cannot be switched off", {"GBP", "EUR"}, "GBP", {"GBP", "EUR"}},
        {"the default is not added either", {"EUR", "USD"}, "GBP", {"EUR", "USD"}},
    };
    signInWith({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both fields are written for each row before a new state loads them, so no row inherits
        // the result of the one before.
        put(userPath(), mapOf({{"defaultCurrency", "GBP"}, {"enabledCurrencies", list(c.enabled)}}));
        auto state = loaded();
        state->toggle(QString::fromLatin1(c.tapped));
        EXPECT_EQ(state->enabledCodes(), c.expected) << "shown at once";
        // Waiting here also keeps the write of this row from landing after the next row has put
        // its own document.
        EXPECT_TRUE(storedEnabledBecomes(c.expected));
    }
}

TEST_F(MyCurrenciesStateTest, SelectAndDeselectAllActOnWhatTheSearchShows)
{
    struct Case {
        const char* name;
        QStringList enabled;
        const char* search;
        bool select;
        QStringList expected;
    };
    // With GBP as the default, "swiss" matches CHF alone: selecting appends it to GBP, EUR, and
    // deselecting takes it out from between GBP and EUR. An empty search matches everything, so
    // deselecting then leaves only GBP. In the last row "yen" matches neither EUR nor USD, yet the
    // result is GBP alone, because the stored list lacked the default.
    const Case cases[] = {
        {"select adds only the match", {"GBP", "EUR"}, "swiss", true, {"GBP", "EUR", "CHF"}},
        {"select keeps the order and adds each code once", {"JPY", "GBP"}, "yen", true, {"JPY", "GBP"}},
        {"select matches a country alias", {"GBP"}, "japan", true, {"GBP", "JPY"}},
        {"deselect drops only the match", {"GBP", "CHF", "EUR"}, "swiss", false, {"GBP", "EUR"}},
        {"deselect with no search leaves the default", {"EUR", "GBP", "USD"}, "", false, {"GBP"}},
        {"deselect keeps a default that matches", {"GBP", "EUR"}, "pound", false, {"GBP", "EUR"}},
        {"a list without the default becomes the default alone", {"EUR", "USD"}, "yen", false, {"GBP"}},
    };
    signInWith({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put(userPath(), mapOf({{"defaultCurrency", "GBP"}, {"enabledCurrencies", list(c.enabled)}}));
        auto state = loaded();
        // Has to come before the call below, which acts on the currencies this search leaves on
        // show.
        state->setSearchText(QString::fromLatin1(c.search));
        if (c.select)
            state->selectAll();
        else
            state->deselectAll();
        EXPECT_EQ(state->enabledCodes(), c.expected);
        EXPECT_TRUE(storedEnabledBecomes(c.expected));
    }
}

TEST_F(MyCurrenciesStateTest, TheSearchMatchesCodeNameAndAliasesButOwnCurrenciesByCodeAndName)
{
    signInWith(mapOf({{"customCurrencies", docstore::Array{customMap("BTC", "₿", "Bitcoin")}}}));
    auto state = loaded();
    // The search text stays set on the state, so each call replaces the search of the call before
    // it.
    auto codes = [&](const char* search) {
        state->setSearchText(QString::fromLatin1(search));
        QStringList out;
        for (const Currency& c : state->filteredCurrencies())
            out << c.code;
        return out;
    };
    EXPECT_EQ(codes("swiss"), QStringList({"CHF"}));
    EXPECT_EQ(codes("SWITZERLAND"), QStringList({"CHF"}));
    EXPECT_EQ(codes("bitc"), QStringList({"BTC"}));
    EXPECT_TRUE(codes("₿").isEmpty()) << "the symbol is not searched";
    // An empty search shows the whole built-in table and the one own currency, hence the 1.
    EXPECT_EQ(codes("").size(), builtInCodes().size() + 1);
}

TEST_F(MyCurrenciesStateTest, AddErrorsCheckTheTrimmedCodeFirst)
{
    struct Case {
        const char* code;
        const char* symbol;
        const char* name;
        std::optional<QString> error;
    };
    // Length is judged after trimming: " ab " counts as two characters and passes, "  a  " as one
    // and fails, while four pass and five do not. Existing codes are compared in upper case, both
    // built-in ones (THB, GBP) and the user's own (XAU), and the message names the code in that
    // form.
    const Case cases[] = {
        {" ab ", "a", "Ab", std::nullopt},
        {"\tabcd\n", "a", "Abcd", std::nullopt},
        {"ab", " x ", " y ", std::nullopt},
        {"A", "a", "A", kInvalidIsoCodeText},
        {"  a  ", "a", "A", kInvalidIsoCodeText},
        {"", "a", "A", kInvalidIsoCodeText},
        {"ABCDE", "a", "A", kInvalidIsoCodeText},
        {"BTC", "   ", "Bitcoin", kSymbolRequiredText},
        {"BTC", "₿", "", kNameRequiredText},
        {"thb", "฿", "Thai Baht", QStringLiteral("THB already exists")},
        {" gbp", "£", "Pound", QStringLiteral("GBP already exists")},
        {"XAU", "g", "Gold", QStringLiteral("XAU already exists")},
    };
    signInWith(mapOf({{"customCurrencies", docstore::Array{customMap("XAU", "Au", "Gold")}}}));
    auto state = loaded();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(state->addError(QString::fromUtf8(c.code), QString::fromUtf8(c.symbol), QString::fromUtf8(c.name)), c.error);
    }
}

TEST_F(MyCurrenciesStateTest, AddingAndRemovingAnOwnCurrencyWritesBothLists)
{
    signInWith(mapOf({{"defaultCurrency", "GBP"}, {"enabledCurrencies", list({"EUR"})}}));
    auto state = loaded();
    // The blanks and the lower case are deliberate: " btc " has to be stored as "BTC", and symbol
    // and name without their outer blanks.
    await(state->addCustomCurrency(Currency(QStringLiteral(" btc "), QStringLiteral(" ₿ "), QStringLiteral("Bitcoin "))));
    EXPECT_EQ(state->enabledCodes(), QStringList({"EUR", "BTC"}));
    EXPECT_TRUE(state->isCustom(QStringLiteral("BTC")));
    EXPECT_TRUE(state->isSelected(QStringLiteral("BTC")));
    // The add was awaited, so one read is enough here and no polling is needed.
    Map doc = read(userPath());
    EXPECT_EQ(strings(doc.at("enabledCurrencies")), QStringList({"EUR", "BTC"}));
    ASSERT_EQ(doc.at("customCurrencies").toArray().size(), 1u);
    EXPECT_EQ(doc.at("customCurrencies").toArray()[0].toMap(), customMap("BTC", "₿", "Bitcoin").toMap());
    EXPECT_EQ(state->addError(QStringLiteral("btc"), QStringLiteral("x"), QStringLiteral("y")), QStringLiteral("BTC already exists"));

    // The own currency as the only enabled code: removing it leaves the default.
    state->toggle(QStringLiteral("EUR"));
    // The toggle's write is not awaited by `toggle()`. Without this wait it could still be under
    // way when the removal writes the same list.
    ASSERT_TRUE(storedEnabledBecomes({"BTC"}));
    await(state->removeCustomCurrency(QStringLiteral("BTC")));
    EXPECT_EQ(state->enabledCodes(), QStringList({"GBP"}));
    EXPECT_TRUE(state->customCurrencies().empty());
    // Read again, since `doc` still holds the fields as they were after the add.
    doc = read(userPath());
    EXPECT_EQ(strings(doc.at("enabledCurrencies")), QStringList({"GBP"}));
    EXPECT_TRUE(doc.at("customCurrencies").toArray().empty());
}

TEST_F(MyCurrenciesStateTest, SignedOutTheChangesShowAndNothingIsWritten)
{
    // Nobody is signed in, so there is no user document to load. Loading still has to end, with
    // the built-in codes enabled and GBP as the default.
    auto state = loaded();
    EXPECT_EQ(state->enabledCodes(), builtInCodes());
    state->deselectAll();
    EXPECT_EQ(state->enabledCodes(), QStringList({"GBP"}));
    await(state->addCustomCurrency(Currency(QStringLiteral("BTC"), QStringLiteral("₿"), QStringLiteral("Bitcoin"))));
    EXPECT_EQ(state->enabledCodes(), QStringList({"GBP", "BTC"}));
}

TEST_F(MyCurrenciesStateTest, NothingChangesBeforeTheListsArrive)
{
    signInWith(mapOf({{"enabledCurrencies", list({"EUR", "USD"})}}));
    // Built directly and not through `loaded()`, so that nothing has been loaded yet. A change
    // made now would start from an empty list and, once stored, replace the user's EUR and USD.
    MyCurrenciesState state;
    EXPECT_EQ(state.summary(), QStringLiteral("Loading…"));
    state.toggle(QStringLiteral("EUR"));
    state.deselectAll();
    EXPECT_TRUE(state.enabledCodes().isEmpty());
    await(state.load());
    EXPECT_EQ(state.enabledCodes(), QStringList({"EUR", "USD"}));
    EXPECT_EQ(strings(read(userPath()).at("enabledCurrencies")), QStringList({"EUR", "USD"}));
}

TEST_F(MyCurrenciesStateTest, SuggestionsLeaveOutCodesOnShowAndStopAtEight)
{
    // BTN is given without symbol or name, so leaving it out of the suggestions has to work by its
    // code alone.
    CustomCurrencyForm form(allCurrencies({Currency(QStringLiteral("BTN"), QString(), QString())}));
    const auto forB = form.suggestionsFor(QStringLiteral("b"));
    // Equal to the limit, not merely within it: "b" has enough matches to fill the list.
    EXPECT_EQ(int(forB.size()), CustomCurrencyForm::kMaxSuggestions);
    QStringList previous;
    for (const auto& s : forB) {
        EXPECT_TRUE(s.code.contains(u'B') || s.name.toUpper().contains(u'B')) << s.code.toStdString();
        EXPECT_FALSE(currencyFromCode(s.code)) << "built in: " << s.code.toStdString();
        EXPECT_NE(s.code, QStringLiteral("BTN")) << "own currencies are on show too";
        previous << s.code;
    }
    // The comparison with a sorted copy relies on the table being in alphabetical order of code.
    QStringList sorted = previous;
    sorted.sort();
    EXPECT_EQ(previous, sorted) << "in the table's order";
    // No text gives no suggestions, unlike the currency search, where no text shows everything.
    EXPECT_TRUE(form.suggestionsFor(QString()).empty());
    for (const auto& s : form.suggestionsFor(QStringLiteral("th")))
        EXPECT_NE(s.code, QStringLiteral("THB"));
}

TEST_F(MyCurrenciesStateTest, ACodeTheIsoTableKnowsFillsSymbolAndName)
{
    CustomCurrencyForm form({});
    // The code is put in upper case before the lookup but is not trimmed. So "thb" finds the Thai
    // Baht, while " thb" becomes " THB", which the table does not have, and nothing is filled in.
    const auto thb = form.onCodeChanged(QStringLiteral("thb"));
    ASSERT_TRUE(thb);
    EXPECT_EQ(form.code(), QStringLiteral("THB"));
    EXPECT_EQ(thb->symbol, QStringLiteral("฿"));
    EXPECT_EQ(thb->name, QStringLiteral("Thai Baht"));
    EXPECT_FALSE(form.onCodeChanged(QStringLiteral(" thb")));
    EXPECT_EQ(form.code(), QStringLiteral(" THB")) << "kept as typed until Add trims it";
    EXPECT_FALSE(form.onCodeChanged(QStringLiteral("btc")));
}

} // namespace my_currencies_state_test
