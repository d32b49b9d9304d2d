/*
 * Exercises the settings screen, and in several tests just its state object with one or two
 * sections, against a stored user document, the device preferences and a theme service. A choice
 * changes the state and its summary at once, and the write follows later, so tests check the
 * summary directly but wait for the stored value. Loading begins when the screen is shown or when
 * start() is called, and the summaries have meaning only after the matching loaded flag is set.
 * The theme service is shared by the screens and states of a test, so a change made through it
 * reaches the one on display.
 */
#include "app/features/settings/app_settings_screen.h"
#include "app/features/settings/widgets/settings_choice_row.h"
#include "app/features/settings/widgets/settings_group.h"
#include "app/shared/widgets/toggle_switch.h"
#include "app/shared/models/currency.h"
#include "app/shared/services/theme_service.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/app_header.h"

#include "tests/app/features/settings/settings_test_fixture.h"

#include <QLayout>
#include <QTest>

using namespace orvello;
using testing_support::await;
using testing_support::waitUntil;

namespace {

class AppSettingsTest : public SettingsScreenTest {
protected:
    void SetUp() override
    {
        SettingsScreenTest::SetUp();
        // The theme service is tied to the preferences before a screen is built on it, as tests
        // later look for the chosen mode in those same preferences.
        await(theme_.init(preferences_));
    }

    // Shows a new screen and waits until the currency, number format, receipt setting and
    // administrator check are all settled. It needs a signed-in user: without one the
    // administrator check never gets a value and the wait would run out.
    AppSettingsScreen* open()
    {
        auto* screen = push(new AppSettingsScreen(&theme_));
        EXPECT_TRUE(waitUntil([screen] {
            const AppSettingsScreenState* s = screen->state();
            return s->currencyLoaded() && s->numberFormatLoaded() && s->receiptLoaded() && s->isAdmin().has_value();
        }));
        return screen;
    }

    // The titles of a group's entries, top to bottom.
    static QStringList entryTitles(SettingsGroup* group)
    {
        QStringList titles;
        QLayout* layout = group->entries()->layout();
        // Walks the layout, not the list of children, because the layout order is the order on
        // screen. Anything that is neither a card nor a section is left out, including spacers,
        // whose widget is null.
        for (int i = 0; i < layout->count(); ++i) {
            QWidget* w = layout->itemAt(i)->widget();
            if (auto* card = qobject_cast<SettingsCard*>(w))
                titles << card->title();
            else if (auto* section = qobject_cast<SettingsSection*>(w))
                titles << section->title();
        }
        return titles;
    }

    // Clicks the middle of the widget with a real mouse event, so the widget's own handling is
    // tested and not just its signal.
    static void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

    ThemeService theme_;
};

TEST_F(AppSettingsTest, OpensWithEveryGroupCollapsedInItsOrderAndFillsTheSummariesOnceLoaded)
{
    docstore::Map older;
    // Uses the older spelling of the currency key, to show that documents written with it still
    // fill both summaries.
    older["default_currency"] = docstore::Value("EUR");
    mergeUser(std::move(older));

    // Built without being pushed, so the text from before the load can be seen. open() would
    // already have waited past it.
    auto* screen = new AppSettingsScreen(&theme_);
    // Not yet shown: nothing has been read.
    EXPECT_EQ(screen->section("Default Currency")->summary(), "Loading…");
    EXPECT_EQ(screen->section("Number Format")->summary(), "Loading…");
    push(screen);

    ASSERT_EQ(screen->groups().size(), 3u);
    QStringList groupTitles;
    for (SettingsGroup* g : screen->groups()) {
        groupTitles << g->title();
        EXPECT_FALSE(g->isExpanded()) << g->title().toStdString();
        EXPECT_FALSE(g->entries()->isVisible());
    }
    EXPECT_EQ(groupTitles, (QStringList{"My Settings", "Group Settings", "App Settings"}));
    for (SettingsSection* s : screen->findChildren<SettingsSection*>())
        EXPECT_FALSE(s->isExpanded()) << s->title().toStdString();

    EXPECT_EQ(entryTitles(screen->group("My Settings")),
              (QStringList{"My Household", "Set up app features", "Manage My Details", "Default Currency",
                           "Number Format", "My Currencies", "Manage My Contacts", "Manage Favourites",
                           "My Expense Categories"}));
    EXPECT_EQ(entryTitles(screen->group("Group Settings")),
              (QStringList{"Manage Group Members", "Manage Group Split Defaults",
                           "Manage Category Defaults by Group Type"}));
    EXPECT_EQ(entryTitles(screen->group("App Settings")), (QStringList{"Receipt Scanning", "Appearance"}));
    EXPECT_EQ(screen->card("Manage Favourites")->subtitle(), "View, reorder and remove your saved favourite pages");

    click(screen->group("My Settings")->header());
    EXPECT_TRUE(screen->group("My Settings")->isExpanded());
    // The expanded flag changes with the click, but the entries may appear a little later, so
    // their visibility is waited for.
    EXPECT_TRUE(waitUntil([screen] { return screen->group("My Settings")->entries()->isVisible(); }));
    EXPECT_FALSE(screen->group("Group Settings")->isExpanded()) << "groups open independently";
    EXPECT_TRUE(waitUntil([screen] { return screen->section("Default Currency")->summary() == "€ Euro (EUR)"; }));
    // No number format is stored. EUR leads to the European style, which writes the number as
    // 1.234,56.
    EXPECT_EQ(screen->section("Number Format")->summary(), "European  ·  1.234,56")
        << "derived from the older currency field";
    // Opening the group leaves the sections inside it closed; the summary can be read without
    // opening them.
    EXPECT_FALSE(screen->section("Default Currency")->body()->isVisible());

    click(screen->group("My Settings")->header());
    EXPECT_TRUE(waitUntil([screen] { return !screen->group("My Settings")->entries()->isVisible(); }));

    const AppHeader* header = screen->findChild<AppHeader*>();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->titleLabel()->text(), "App Settings");
    // The help sections are optional, so their presence is asserted before the loop dereferences
    // them.
    ASSERT_TRUE(header->state().options().helpSections.has_value());
    QStringList helpTitles;
    for (const HelpSection& h : *header->state().options().helpSections)
        helpTitles << h.title;
    EXPECT_EQ(helpTitles,
              (QStringList{"Your Profile", "Default Currency", "Expense Categories", "Group Members", "Notifications"}));
}

TEST_F(AppSettingsTest, SummariesFollowTheStoredFieldsAndTheirFallbacks)
{
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> fields;
        QString currency;
        QString marked;
        QString format;
    };
    // An empty currency text means that the summary is not checked in that row. CHF alone gives
    // the European format, but CHF with a stored "ukUs" gives 1,234.56, so a stored format beats
    // the derived one. The unknown code QQQ falls back to the text for pounds with no choice
    // marked, so the fallback does not pass for a selection.
    const Case cases[] = {
        {"nothing stored", {}, "£ British Pound (GBP)", "GBP", "UK / US  ·  1,234.56"},
        {"older key", {{"default_currency", "EUR"}}, "€ Euro (EUR)", "EUR", "European  ·  1.234,56"},
        {"new key wins", {{"defaultCurrency", "USD"}, {"default_currency", "EUR"}}, "$ US Dollar (USD)", "USD",
         "UK / US  ·  1,234.56"},
        {"CHF derives european", {{"defaultCurrency", "CHF"}}, "", "CHF", "European  ·  1.234,56"},
        {"stored format wins", {{"defaultCurrency", "CHF"}, {"numberFormat", "ukUs"}}, "", "CHF",
         "UK / US  ·  1,234.56"},
        {"unknown code", {{"defaultCurrency", "QQQ"}}, "£ British Pound (GBP)", "", "UK / US  ·  1,234.56"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        docstore::Map data;
        // The values are read as UTF-8 while the keys are plain Latin-1 names.
        for (const auto& [k, v] : c.fields)
            data[QString::fromLatin1(k)] = docstore::Value(QString::fromUtf8(v));
        // Writes the document with set() and not with the merging helper, because a key left from
        // the row before, such as the older currency key, would change the result of the next one.
        await(store().doc(userPath()).set(std::move(data)));

        AppSettingsScreenState state(&theme_);
        // The sections are attached before start(), so they are in place when the loaded values
        // arrive. Being declared after the state, they are also destroyed before it.
        DefaultCurrencySection currency(&state);
        NumberFormatSection format(&state);
        state.start();
        ASSERT_TRUE(waitUntil([&] { return state.currencyLoaded() && state.numberFormatLoaded(); }));
        if (!c.currency.isEmpty()) {
            EXPECT_EQ(currency.summary(), c.currency);
        }
        EXPECT_EQ(currency.markedCode(), c.marked);
        EXPECT_EQ(format.summary(), c.format);
    }
}

TEST_F(AppSettingsTest, ACurrencyOfTheIsoTableOnlyIsSummarisedFromItWithNoChoiceMarked)
{
    QString code;
    // Looks for the first code that the ISO table knows and the built-in list does not. Picking it
    // at run time keeps the test valid when a currency is added to the list.
    for (const QString& c : isoCurrencyCodes()) {
        if (!currencyFromCode(c)) {
            code = c;
            break;
        }
    }
    ASSERT_FALSE(code.isEmpty()) << "the case needs a code outside the built-in list";
    const std::optional<IsoCurrencyName> iso = isoCurrencyName(code);
    ASSERT_TRUE(iso.has_value());
    docstore::Map data;
    data["defaultCurrency"] = docstore::Value(code);
    mergeUser(std::move(data));
    AppSettingsScreenState state(&theme_);
    DefaultCurrencySection section(&state);
    state.start();
    ASSERT_TRUE(waitUntil([&] { return state.currencyLoaded(); }));
    // The text is put together from the ISO entry as symbol, name and code in brackets. No choice
    // is marked, since this currency has no row of its own.
    EXPECT_EQ(section.summary(), iso->symbol + " " + iso->name + " (" + code + ")");
    EXPECT_EQ(section.markedCode(), "");
}

TEST_F(AppSettingsTest, ChoosingShowsAtOnceAndSavesOnlyThatField)
{
    docstore::Map data;
    data["defaultCurrency"] = docstore::Value("GBP");
    mergeUser(std::move(data));
    AppSettingsScreen* screen = open();
    // The lookup by title returns the base type, and the cast is not checked. The title must
    // belong to this section type, or the calls after it are undefined.
    auto* currency = static_cast<DefaultCurrencySection*>(screen->section("Default Currency"));
    auto* format = static_cast<NumberFormatSection*>(screen->section("Number Format"));

    // Calls the row's chosen() directly, so neither the group nor the section has to be open. The
    // summary must change before the write is done.
    currency->choiceFor("CHF")->chosen();
    EXPECT_EQ(currency->summary(), "Fr Swiss Franc (CHF)");
    EXPECT_EQ(currency->markedCode(), "CHF");
    EXPECT_TRUE(waitUntil([this] { return user()["defaultCurrency"].toString() == "CHF"; }));
    EXPECT_EQ(user().count("numberFormat"), 0u) << "the number format keeps its stored value";
    // A fresh load with CHF would derive the European format, but the open screen keeps showing
    // the one it loaded for GBP.
    EXPECT_EQ(format->summary(), "UK / US  ·  1,234.56") << "sections do not tell one another";

    format->choiceFor("european")->chosen();
    EXPECT_EQ(format->summary(), "European  ·  1.234,56");
    EXPECT_TRUE(format->choiceFor("european")->isSelected());
    EXPECT_FALSE(format->choiceFor("ukUs")->isSelected());
    EXPECT_TRUE(waitUntil([this] { return user()["numberFormat"].toString() == "european"; }));
}

TEST_F(AppSettingsTest, AChoiceMadeBeforeTheStoredValueArrivesIsTheOneThatStays)
{
    docstore::Map data;
    data["defaultCurrency"] = docstore::Value("USD");
    data["numberFormat"] = docstore::Value("ukUs");
    mergeUser(std::move(data));
    AppSettingsScreenState state(&theme_);
    state.start();
    // Both choices follow start() without a wait between them, so the stored USD and "ukUs" arrive
    // after the user has decided. They may set the loaded flags, but not overwrite JPY and
    // "european".
    state.chooseCurrency("JPY");
    state.chooseNumberFormat("european");
    ASSERT_TRUE(waitUntil([&] { return state.currencyLoaded() && state.numberFormatLoaded(); }));
    EXPECT_EQ(state.currencyCode(), "JPY");
    EXPECT_EQ(state.numberFormat(), "european");
    EXPECT_TRUE(waitUntil([this] { return user()["defaultCurrency"].toString() == "JPY"; }));
}

TEST_F(AppSettingsTest, ChoosingDarkSwitchesAtOnceAndStoresItOnTheDeviceAndInTheProfile)
{
    AppSettingsScreen* screen = open();
    auto* appearance = static_cast<ThemeSection*>(screen->section("Appearance"));
    EXPECT_EQ(appearance->summary(), "Choose the app colour theme");
    QStringList labels;
    for (const AppThemeMode mode : kAllThemeModes)
        labels << appearance->choiceFor(mode)->label();
    EXPECT_EQ(labels, (QStringList{"Light", "Dark", "Classic", "High Contrast"}));
    EXPECT_EQ(appearance->choiceFor(AppThemeMode::dark)->description(), "Dark background, easy on the eyes");
    EXPECT_TRUE(appearance->choiceFor(AppThemeMode::light)->isSelected());

    appearance->choiceFor(AppThemeMode::dark)->chosen();
    // Checked without a wait, as the mode has to change in the same call. The two stores, the
    // device preferences and the user document, are waited for separately below.
    EXPECT_EQ(theme_.mode(), AppThemeMode::dark) << "the switch does not wait for a save";
    EXPECT_TRUE(appearance->choiceFor(AppThemeMode::dark)->isSelected());
    EXPECT_FALSE(appearance->choiceFor(AppThemeMode::light)->isSelected());
    EXPECT_TRUE(waitUntil([this] { return preferences_->getString("app_theme_mode") == QStringLiteral("dark"); }));
    EXPECT_TRUE(waitUntil([this] { return user()["themeMode"].toString() == "dark"; }));

    // A change made elsewhere shows here too.
    await(theme_.setMode(AppThemeMode::highContrast));
    EXPECT_TRUE(appearance->choiceFor(AppThemeMode::highContrast)->isSelected());
    EXPECT_FALSE(appearance->choiceFor(AppThemeMode::dark)->isSelected());
}

TEST_F(AppSettingsTest, SignedOutTheThemeStillChangesOnThisDevice)
{
    signOut();
    AppSettingsScreenState state(&theme_);
    // The state was never started, and there is no user document to write to. The theme and the
    // device preference must change all the same.
    state.chooseTheme(AppThemeMode::classic);
    EXPECT_EQ(theme_.mode(), AppThemeMode::classic);
    EXPECT_TRUE(waitUntil([this] { return preferences_->getString("app_theme_mode") == QStringLiteral("classic"); }));
}

TEST_F(AppSettingsTest, TheGallerySwitchIsOnUntilSwitchedOffAndStaysOffNextTime)
{
    // With no stored key the switch has to show as on, so the test first makes sure that the key
    // is really missing.
    ASSERT_FALSE(preferences_->containsKey("receipt_save_to_gallery"));
    AppSettingsScreen* screen = open();
    auto* receipts = static_cast<ReceiptScanningSection*>(screen->section("Receipt Scanning"));
    EXPECT_EQ(receipts->summary(), "Camera and scanning preferences");
    EXPECT_TRUE(receipts->gallerySwitch()->isChecked());

    // A mouse click needs a visible target, so the group is opened first and then the section
    // inside it.
    click(screen->group("App Settings")->header());
    receipts->setExpanded(true);
    ASSERT_TRUE(waitUntil([receipts] { return receipts->gallerySwitch()->isVisible(); }));
    click(receipts->gallerySwitch());
    EXPECT_FALSE(receipts->gallerySwitch()->isChecked());
    EXPECT_FALSE(screen->state()->saveToGallery());
    // Comparing with an optional false tells a stored "off" from a missing value, which would read
    // as on again.
    ASSERT_TRUE(waitUntil([this] { return preferences_->getBool("receipt_save_to_gallery") == std::optional<bool>(false); }));

    // A second screen reads the preference afresh, so the result does not come from the first
    // screen's memory.
    AppSettingsScreen* again = open();
    auto* next = static_cast<ReceiptScanningSection*>(again->section("Receipt Scanning"));
    EXPECT_FALSE(next->gallerySwitch()->isChecked());
}

TEST_F(AppSettingsTest, TheAdministratorEntryShowsOnlyWithAnAdminsDocument)
{
    AppSettingsScreen* plain = open();
    EXPECT_EQ(plain->state()->isAdmin(), std::optional<bool>(false));
    EXPECT_FALSE(plain->adminTile()->isVisible());

    docstore::Map marker;
    marker["note"] = docstore::Value("operator");
    // The check depends on a document at this path that carries the user's id. A new screen is
    // opened afterwards, because the first one has already finished its check.
    put(QStringLiteral("admins/") + uid_, std::move(marker));
    AppSettingsScreen* admin = open();
    EXPECT_TRUE(admin->adminTile()->isVisible());
    EXPECT_EQ(admin->adminTile()->title(), "Admin Panel");
    EXPECT_EQ(admin->adminTile()->subtitle(), "User management — admin only");
    EXPECT_GT(admin->adminTile()->y(), admin->group("App Settings")->y()) << "below the last group";

    click(admin->adminTile());
    EXPECT_TRUE(waitUntil([] { return topName() == screens::kAdmin; }));
}

TEST_F(AppSettingsTest, AFailedAdministratorCheckAndASignedOutUserBothHideTheEntry)
{
    docstore::Map marker;
    // The user does have an administrator document here, so the hidden entry can be explained only
    // by the failed read.
    put(QStringLiteral("admins/") + uid_, std::move(marker));
    setReadsFail(true);
    AppSettingsScreen* failed = open();
    // A failed check ends as a definite false, so open() can finish. With nobody signed in the
    // value stays empty, which is why the second half uses a bare state and waits for the currency
    // alone.
    EXPECT_EQ(failed->state()->isAdmin(), std::optional<bool>(false));
    EXPECT_FALSE(failed->adminTile()->isVisible());
    EXPECT_EQ(failed->state()->currencySummary(), "£ British Pound (GBP)") << "a failed read shows the default";
    // Reads are allowed again before the second half, so that its result comes from being signed
    // out and not from the failure.
    setReadsFail(false);

    signOut();
    AppSettingsScreenState state(&theme_);
    state.start();
    ASSERT_TRUE(waitUntil([&] { return state.currencyLoaded(); }));
    EXPECT_FALSE(state.isAdmin().has_value()) << "with nobody signed in the check stops at once";
    EXPECT_FALSE(state.showsAdminTile());
}

TEST_F(AppSettingsTest, LinkCardsOpenTheirScreens)
{
    // Another feature's screen opens as its placeholder in this binary,
    // unless that feature set its builder; then only "something else is on
    // top" can be told.
    const std::pair<const char*, QString> links[] = {
        {"Manage Favourites", QStringLiteral("manageFavouritesScreen")},
        {"Manage Group Members", QStringLiteral("settingsGroupMembersScreen")},
        {"Manage My Contacts", screens::kManageContacts},
        {"My Household", screens::kHouseholdHub},
        {"Manage Group Split Defaults", screens::kGroupSplitDefaults},
        {"Manage Category Defaults by Group Type", screens::kGroupCategoryDefaults},
    };
    AppSettingsScreen* screen = open();
    for (const auto& [title, expected] : links) {
        SCOPED_TRACE(title);
        // Worked out before the click, as the registry decides how much can be checked. A known
        // name without a builder opens a placeholder with that name, and a name the registry does
        // not know belongs to a screen opened directly; both can be compared. For a known name
        // with a builder, the test settles for the top page having changed.
        const bool placeholder = ScreenRegistry::instance().isKnown(expected) && !ScreenRegistry::instance().hasBuilder(expected);
        const bool ours = !ScreenRegistry::instance().isKnown(expected);
        click(screen->card(QString::fromLatin1(title)));
        EXPECT_TRUE(waitUntil([screen] { return Navigator::instance().top() != screen; }));
        if (placeholder || ours) {
            EXPECT_EQ(topName(), expected);
        }
        // The settings screen has to be on top again before the next card is clicked, otherwise
        // the next wait for a different top page would be met at once by the old one.
        Navigator::instance().pop();
        EXPECT_TRUE(waitUntil([screen] { return Navigator::instance().top() == screen; }));
    }
}

} // namespace
