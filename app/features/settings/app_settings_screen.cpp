/*
 * Builds the settings page and runs it from one shared state object. The constructor wires the
 * sections to the state's signals, and the first show starts the loads, so signals sent during
 * start() already find their listeners. A click on a choice goes to the state, which updates its
 * field, emits a change signal and starts a background save; the section's refresh() then reads
 * the state back and marks its rows. The theme differs: its mode lives in ThemeService, whose
 * modeChanged signal is relayed. Links open other pages by registered name, by route or as a newly
 * built widget.
 */
#include "app/features/settings/app_settings_screen.h"

#include "app/features/auth/onboarding_screen.h"
#include "app/features/settings/manage_favourites_screen.h"
#include "app/features/settings/settings_group_members_screen.h"
#include "app/features/settings/widgets/my_categories_section.h"
#include "app/features/settings/widgets/my_currencies_section.h"
#include "app/features/settings/widgets/settings_choice_row.h"
#include "app/features/settings/widgets/settings_group.h"
#include "app/features/settings/widgets/theme_preview_dot.h"
#include "app/shared/widgets/toggle_switch.h"
#include "app/routes.h"
#include "app/shared/models/currency.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/services/store_access.h"
#include "app/shared/services/theme_service.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/divider.h"
#include "app/shared/widgets/scroll_page.h"
#include "platform/core/plugin_names.h"
#include "platform/preferences/preferences.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace orvello {

namespace {

// These two words are what gets saved and what stored values are compared with. Changing
// "european" would make formats already saved under it read as UK / US, and "ukUs" must match the
// starting value of numberFormat_ in the header.
const QString kUkUs = QStringLiteral("ukUs");
const QString kEuropean = QStringLiteral("european");

// Fetches the preferences service anew on each call; callers must handle a null result.
std::shared_ptr<platform::Preferences> localPreferences()
{
    return PlatformServices::get<platform::Preferences>(platform::plugins::kPreferences);
}

// The saves run in frames of their own, so that nothing of the screen is
// needed once they have started.
QCoro::Task<> saveCurrency(QString code)
{
    // The repository and the task are locals of the coroutine, so they live in its frame until the
    // save ends. The code comes in by value for the same reason: a reference could dangle once the
    // click handler has returned.
    const UserRepository users;
    QCoro::Task<> save = users.saveDefaultCurrency(code);
    co_await std::move(save);
}

// Same shape as saveCurrency: the format is taken by value, and the frame owns what the save
// needs.
QCoro::Task<> saveFormat(QString format)
{
    const UserRepository users;
    QCoro::Task<> save = users.saveNumberFormat(format);
    co_await std::move(save);
}

// Stores the name of the mode rather than its enum number, so reordering the enum does not change
// what a saved value means.
QCoro::Task<> saveThemeName(QString name)
{
    const UserRepository users;
    QCoro::Task<> save = users.saveThemeModePref(name);
    co_await std::move(save);
}

// Unlike the currency, format and theme saves, this one writes to the preferences on the device
// and not through UserRepository.
QCoro::Task<> saveGalleryChoice(bool on)
{
    const std::shared_ptr<platform::Preferences> prefs = localPreferences();
    // Without a preferences service there is nothing to write to, and the choice lasts as long as
    // the state object does.
    if (!prefs)
        co_return;
    co_await prefs->setBool(AppSettingsScreenState::receiptPreferenceKey(), on);
}

// Opens a screen by its registered name, so this page needs no include for the screen's class. The
// name is a by-value parameter because the frame has to keep it while the screen is open.
QCoro::Task<> pushScreen(QString screen)
{
    QCoro::Task<std::optional<QVariant>> shown = ScreenRegistry::instance().push(screen);
    // The wait ends with whatever the screen returned, if anything; the settings page has no use
    // for it, and the cast marks the result as dropped on purpose.
    static_cast<void>(co_await std::move(shown));
}

// Makes the small muted text used inside the section bodies. It wraps, so a long sentence grows
// downwards instead of forcing the page wider.
QLabel* bodyText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    setTextStyle(label, TextRole::bodySmall);
    setTextTone(label, TextTone::muted);
    return label;
}

} // namespace

// ---- State -------------------------------------------------------------------------

const QString& AppSettingsScreenState::loadingText()
{
    // A function-local static, so the returned reference stays valid after the call and the text
    // is built once.
    static const QString text = QStringLiteral("Loading…");
    return text;
}

// Falls back to the app-wide service when no theme service is given, so theme_ starts out
// non-null. It can still become null later, because a QPointer clears itself when its object is
// deleted.
AppSettingsScreenState::AppSettingsScreenState(ThemeService* theme, QObject* parent)
    : QObject(parent)
    , theme_(theme ? theme : &ThemeService::instance())
{
    // Signal to signal: the sections listen to this object alone, and a mode change made elsewhere
    // in the app reaches them the same way as one made here.
    connect(theme_, &ThemeService::modeChanged, this, &AppSettingsScreenState::themeChanged);
}

void AppSettingsScreenState::start()
{
    // state() is public, so start() can be called from outside the screen too; a second call must
    // not repeat the reads.
    if (started_)
        return;
    started_ = true;
    // A QCoro task begins running when it is called, so each load runs up to its first wait right
    // here and the reads then overlap. A failure in one does not hold up the others.
    runInBackground(loadCurrency(), QStringLiteral("AppSettingsScreenState.loadCurrency"), log::user());
    runInBackground(loadNumberFormat(), QStringLiteral("AppSettingsScreenState.loadNumberFormat"), log::user());
    loadReceipt();
    runInBackground(checkAdmin(), QStringLiteral("AppSettingsScreenState.checkAdmin"), log::user());
}

QCoro::Task<> AppSettingsScreenState::loadCurrency()
{
    // The page may be closed while the read is pending. The guard is taken before the first wait,
    // and after it no member may be touched until the guard has been checked.
    QPointer<AppSettingsScreenState> self(this);
    const UserRepository users;
    const QString code = co_await users.getDefaultCurrency();
    if (!self)
        co_return;
    // Example: the field starts as GBP, the user picks EUR while the read is pending, then the
    // stored USD arrives. The flag is set, so EUR stays; without the test the page would mark USD
    // although EUR was the value sent to be saved.
    if (!currencyChosen_)
        currencyCode_ = code;
    // Set even when the stored value was ignored, since this flag is what ends the loading text.
    // The signal has to follow both assignments, because refresh() reads them at once.
    currencyLoaded_ = true;
    emit currencyChanged();
}

// Works like loadCurrency: guard first, then the read, and a format chosen in the meantime wins
// over the stored one.
QCoro::Task<> AppSettingsScreenState::loadNumberFormat()
{
    QPointer<AppSettingsScreenState> self(this);
    const UserRepository users;
    const QString format = co_await users.getNumberFormat();
    if (!self)
        co_return;
    if (!numberFormatChosen_)
        numberFormat_ = format;
    numberFormatLoaded_ = true;
    emit numberFormatChanged();
}

// A plain function, not a task, so receiptChanged is emitted while start() is still running. A key
// that was never stored reads as true, and without a preferences service the field keeps its
// initial true.
void AppSettingsScreenState::loadReceipt()
{
    // The device's preferences answer from memory, so the value is there
    // before the first frame.
    if (const std::shared_ptr<platform::Preferences> prefs = localPreferences())
        saveToGallery_ = prefs->getBool(receiptPreferenceKey()).value_or(true);
    receiptLoaded_ = true;
    emit receiptChanged();
}

// Decides whether the administrator entry shows, by looking for a document named after the user:
// for the id "abc" it reads admins/abc. Its existence is what counts; the contents are not looked
// at.
QCoro::Task<> AppSettingsScreenState::checkAdmin()
{
    QPointer<AppSettingsScreenState> self(this);
    const QString uid = signedInUserId();
    // With nobody signed in, isAdmin_ stays unset and no signal is sent; showsAdminTile() reads
    // unset as false, so the tile remains hidden.
    if (uid.isEmpty())
        co_return;
    // Kept in a local until the guard has been checked. It starts as false, so any exception
    // caught below ends as "not an administrator".
    bool admin = false;
    try {
        // Runs before the id becomes part of a document path, and inside the try so that a
        // rejected id is logged like a failed read.
        checkId(uid);
        const std::shared_ptr<docstore::DocumentStore> store = defaultStore();
        const docstore::DocumentReference doc = store->doc(QStringLiteral("admins/") + uid);
        const docstore::DocumentSnapshot snapshot = co_await doc.get();
        admin = snapshot.exists();
    } catch (const std::exception& e) {
        // A refused or failed read hides the entry, as for anyone else.
        log::logFailure(log::user(), u"AppSettingsScreenState.checkAdmin", e);
    }
    // The catch above falls through to here, so this check covers the failed read as well as the
    // answered one.
    if (!self)
        co_return;
    isAdmin_ = admin;
    emit adminChanged();
}

// The text is built from the currency that was found, code included, and not from the argument. An
// unknown code therefore shows the fallback's own symbol, name and code together, without mixing
// the two.
QString AppSettingsScreenState::currencySummaryFor(const QString& code)
{
    const Currency c = currencyFromCodeOrDefault(code);
    return c.symbol + QLatin1Char(' ') + c.name + QStringLiteral(" (") + c.code + QLatin1Char(')');
}

QString AppSettingsScreenState::currencySummary() const
{
    // The flag holds back the text alone. The rows are marked from currencyCode_, which is GBP
    // until a stored or chosen value replaces it.
    return currencyLoaded_ ? currencySummaryFor(currencyCode_) : loadingText();
}

// The flag and the code are set before the signal, so listeners see the new value, and the save
// starts last. The page does not wait for the save, nor does a failed one put the old code back.
void AppSettingsScreenState::chooseCurrency(const QString& code)
{
    currencyChosen_ = true;
    currencyCode_ = code;
    emit currencyChanged();
    runInBackground(saveCurrency(code), QStringLiteral("AppSettingsScreenState.chooseCurrency"), log::user());
}

// Anything other than "european", an empty string included, gets the UK / US label;
// NumberFormatSection::refresh() marks its rows by the same rule.
QString AppSettingsScreenState::formatLabel(const QString& format)
{
    return format == kEuropean ? QStringLiteral("European  ·  1.234,56") : QStringLiteral("UK / US  ·  1,234.56");
}

QString AppSettingsScreenState::numberFormatSummary() const
{
    return numberFormatLoaded_ ? formatLabel(numberFormat_) : loadingText();
}

// Follows the order of chooseCurrency: flag and value, then the signal, then the save.
void AppSettingsScreenState::chooseNumberFormat(const QString& format)
{
    numberFormatChosen_ = true;
    numberFormat_ = format;
    emit numberFormatChanged();
    runInBackground(saveFormat(format), QStringLiteral("AppSettingsScreenState.chooseNumberFormat"), log::user());
}

// Needs no "chosen" flag like the currency and the format, because loadReceipt() finishes inside
// start() and so has no pending answer that could overwrite a later click.
void AppSettingsScreenState::setSaveToGallery(bool on)
{
    saveToGallery_ = on;
    emit receiptChanged();
    runInBackground(saveGalleryChoice(on), QStringLiteral("AppSettingsScreenState.setSaveToGallery"), log::user());
}

// Reads the live mode from the service instead of keeping a copy, so the two cannot drift apart.
// Light is the answer once the service is gone.
AppThemeMode AppSettingsScreenState::themeMode() const
{
    return theme_ ? theme_->mode() : AppThemeMode::light;
}

// Emits nothing itself: the marked row moves when the service reports the change through
// modeChanged.
void AppSettingsScreenState::chooseTheme(AppThemeMode mode)
{
    // setMode switches the app before its first wait; the user document
    // follows only then.
    if (theme_)
        runInBackground(theme_->setMode(mode), QStringLiteral("AppSettingsScreenState.chooseTheme"), log::user());
    // A separate task from the switch above, so a failure while setting the mode does not stop the
    // name from being saved to the user's data, and the reverse.
    runInBackground(saveThemeName(AppThemeModeX::name(mode)), QStringLiteral("AppSettingsScreenState.chooseTheme"),
                    log::user());
}

QString AppSettingsScreenState::themeLabel(AppThemeMode mode)
{
    // There is no default case, so a compiler that checks enum switches can point out a mode added
    // later. High contrast leaves by break, and the return after the switch also serves any value
    // outside the enum.
    switch (mode) {
    case AppThemeMode::light: return QStringLiteral("Light");
    case AppThemeMode::dark: return QStringLiteral("Dark");
    case AppThemeMode::classic: return QStringLiteral("Classic");
    case AppThemeMode::highContrast: break;
    }
    return QStringLiteral("High Contrast");
}

QString AppSettingsScreenState::themeDescription(AppThemeMode mode)
{
    // Built like themeLabel, and a new mode needs an entry in both.
    switch (mode) {
    case AppThemeMode::light: return QStringLiteral("Clean white background");
    case AppThemeMode::dark: return QStringLiteral("Dark background, easy on the eyes");
    case AppThemeMode::classic: return QStringLiteral("Traditional blue Material style");
    case AppThemeMode::highContrast: break;
    }
    return QStringLiteral("Maximum contrast for accessibility");
}

// Each entry is an icon name, a heading and its text. The list is built anew on each call, so the
// caller may move it into the header options.
std::vector<HelpSection> AppSettingsScreenState::helpSections()
{
    return {
        {QStringLiteral("person"), QStringLiteral("Your Profile"),
            QStringLiteral("View and update your display name and email address. Your profile details are shown to "
                           "other members of shared bill-split groups.")},
        {QStringLiteral("currency_exchange"), QStringLiteral("Default Currency"),
            QStringLiteral("Set your preferred currency. This is used as the default when creating new bill-split "
                           "groups and in the currency converter.")},
        {QStringLiteral("category"), QStringLiteral("Expense Categories"),
            QStringLiteral("Configure the categories available for expense claims. Enable or disable categories, "
                           "reorder them, set the mileage rate, and add custom types.")},
        {QStringLiteral("groups"), QStringLiteral("Group Members"),
            QStringLiteral("Manage the contacts you frequently split bills with. These appear as quick-select options "
                           "when adding members to a bill-split group.")},
        {QStringLiteral("notifications"), QStringLiteral("Notifications"),
            QStringLiteral("Task reminders are sent as push notifications. Notification permissions are requested the "
                           "first time you open a to-do list. Manage notification settings from your device's system "
                           "settings.")},
    };
}

// ---- Sections ----------------------------------------------------------------------

ThemeSection::ThemeSection(AppSettingsScreenState* state, QWidget* parent)
    : SettingsSection(QStringLiteral("palette"), QStringLiteral("Appearance"), parent)
    , state_(state)
{
    setSummary(QStringLiteral("Choose the app colour theme"));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new Divider(body));
    // The rows come from the shared list of modes, so a mode added there gets a row without a
    // change here, but it still needs its own label and description.
    for (const AppThemeMode mode : kAllThemeModes) {
        auto* row = new SettingsChoiceRow(AppSettingsScreenState::themeLabel(mode),
                                          AppSettingsScreenState::themeDescription(mode), body);
        row->setObjectName(QStringLiteral("themeChoice_") + AppThemeModeX::name(mode));
        row->setLeading(new ThemePreviewDot(mode));
        // The mode is captured by value because the loop variable is gone when a click arrives.
        // Passing this as context ends the connection together with the section.
        connect(row, &SettingsChoiceRow::chosen, this, [this, mode] {
            if (state_)
                state_->chooseTheme(mode);
        });
        choices_[mode] = row;
        column->addWidget(row);
    }
    setBody(body);
    connect(state_, &AppSettingsScreenState::themeChanged, this, &ThemeSection::refresh);
    // Called once by hand, since the mode may not change for as long as the page is open and no
    // signal would then mark the current row.
    refresh();
}

// Uses find() and not the index operator, which would insert a null row for an unknown mode and
// leave refresh() to dereference it.
SettingsChoiceRow* ThemeSection::choiceFor(AppThemeMode mode) const
{
    const auto it = choices_.find(mode);
    return it == choices_.end() ? nullptr : it->second;
}

void ThemeSection::refresh()
{
    // The QPointer is null once the state object has been deleted; the rows then keep their last
    // marks.
    if (!state_)
        return;
    for (const auto& [mode, row] : choices_)
        row->setSelected(mode == state_->themeMode());
}

DefaultCurrencySection::DefaultCurrencySection(AppSettingsScreenState* state, QWidget* parent)
    : SettingsSection(QStringLiteral("currency_exchange"), QStringLiteral("Default Currency"), parent)
    , state_(state)
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new Divider(body));
    for (const Currency& c : builtInCurrencies()) {
        auto* row = new SettingsChoiceRow(c.symbol + QStringLiteral("  ") + c.name, c.code, body);
        row->setObjectName(QStringLiteral("currencyChoice_") + c.code);
        // The slot needs a copy of its own, as c refers to an element that is in scope for one
        // pass of the loop.
        const QString code = c.code;
        connect(row, &SettingsChoiceRow::chosen, this, [this, code] {
            if (state_)
                state_->chooseCurrency(code);
        });
        // The same code keys the row here and is compared with currencyCode() in refresh(), so
        // both must be spelled alike, upper and lower case included.
        choices_[code] = row;
        column->addWidget(row);
    }
    setBody(body);
    connect(state_, &AppSettingsScreenState::currencyChanged, this, &DefaultCurrencySection::refresh);
    refresh();
}

SettingsChoiceRow* DefaultCurrencySection::choiceFor(const QString& code) const
{
    const auto it = choices_.find(code);
    return it == choices_.end() ? nullptr : it->second;
}

// Asks the row widgets and not the state, so it reports what the page really shows. The map is
// walked in code order.
QString DefaultCurrencySection::markedCode() const
{
    for (const auto& [code, row] : choices_)
        if (row->isSelected())
            return code;
    return {};
}

void DefaultCurrencySection::refresh()
{
    if (!state_)
        return;
    setSummary(state_->currencySummary());
    // Every row is set on each pass, which also clears the previous mark. A stored code outside
    // the built-in list matches none, so no row is marked and markedCode() returns an empty
    // string.
    for (const auto& [code, row] : choices_)
        row->setSelected(code == state_->currencyCode());
}

NumberFormatSection::NumberFormatSection(AppSettingsScreenState* state, QWidget* parent)
    : SettingsSection(QStringLiteral("pin"), QStringLiteral("Number Format"), parent)
    , state_(state)
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(new Divider(body));
    column->addWidget(
        bodyText(QStringLiteral("Controls how numbers with commas and dots are interpreted when you type them."), body));
    // Stored value first, then the title and example of its row. The table is local to the
    // constructor, which is why the click handlers below take copies.
    const std::pair<QString, std::pair<QString, QString>> rows[] = {
        {kUkUs, {QStringLiteral("UK / US"), QStringLiteral("1,234.56 — dot is decimal")}},
        {kEuropean, {QStringLiteral("European"), QStringLiteral("1.234,56 — comma is decimal")}},
    };
    for (const auto& [format, texts] : rows) {
        auto* row = new SettingsChoiceRow(texts.first, texts.second, body);
        row->setObjectName(QStringLiteral("formatChoice_") + format);
        // A plain QString for the lambda to own, so that a click does not reach back into the
        // local table.
        const QString chosen = format;
        connect(row, &SettingsChoiceRow::chosen, this, [this, chosen] {
            if (state_)
                state_->chooseNumberFormat(chosen);
        });
        choices_[format] = row;
        column->addWidget(row);
    }
    setBody(body);
    connect(state_, &AppSettingsScreenState::numberFormatChanged, this, &NumberFormatSection::refresh);
    refresh();
}

SettingsChoiceRow* NumberFormatSection::choiceFor(const QString& format) const
{
    const auto it = choices_.find(format);
    return it == choices_.end() ? nullptr : it->second;
}

void NumberFormatSection::refresh()
{
    if (!state_)
        return;
    setSummary(state_->numberFormatSummary());
    // Anything but "european" reads as UK / US, as the summary says.
    const QString shown = state_->numberFormat() == kEuropean ? kEuropean : kUkUs;
    // Comparing with the resolved value instead of the raw one leaves exactly one row marked: a
    // stored "xyz" becomes "ukUs" and marks UK / US.
    for (const auto& [format, row] : choices_)
        row->setSelected(format == shown);
}

ReceiptScanningSection::ReceiptScanningSection(AppSettingsScreenState* state, QWidget* parent)
    : SettingsSection(QStringLiteral("receipt_long"), QStringLiteral("Receipt Scanning"), parent)
    , state_(state)
{
    setSummary(QStringLiteral("Camera and scanning preferences"));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(new Divider(body));
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(QStringLiteral("Save photos to gallery"), body);
    setTextStyle(title, TextRole::bodyLarge);
    texts->addWidget(title);
    texts->addWidget(bodyText(
        QStringLiteral("Automatically save receipt photos taken with the camera to your device gallery."), body));
    // The stretch factor gives the texts the spare width, while the switch keeps its own size at
    // the end of the row.
    row->addLayout(texts, 1);
    switch_ = new ToggleSwitch(body);
    switch_->setObjectName(QStringLiteral("saveToGallerySwitch"));
    // The visible title is a separate label, so the switch needs this name for screen readers to
    // announce what it controls.
    switch_->setAccessibleName(QStringLiteral("Save photos to gallery"));
    row->addWidget(switch_, 0, Qt::AlignVCenter);
    column->addLayout(row);
    setBody(body);
    connect(switch_, &ToggleSwitch::clicked, this, [this](bool on) {
        if (state_)
            state_->setSaveToGallery(on);
    });
    connect(state_, &AppSettingsScreenState::receiptChanged, this, &ReceiptScanningSection::refresh);
    // Shows the state's initial value, on, until loadReceipt() reports the stored one.
    refresh();
}

// Sets the switch from the state after a load as well as after a click, so the state remains the
// one source of the value.
void ReceiptScanningSection::refresh()
{
    if (state_)
        switch_->setChecked(state_->saveToGallery());
}

// ---- Screen ------------------------------------------------------------------------

AppSettingsScreen::AppSettingsScreen(ThemeService* theme, QWidget* parent)
    : QWidget(parent)
    , state_(new AppSettingsScreenState(theme, this))
{
    setObjectName(QStringLiteral("appSettingsScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    AppHeaderOptions options;
    options.title = QStringLiteral("App Settings");
    options.helpSections = AppSettingsScreenState::helpSections();
    layout->addWidget(new AppHeader(std::move(options), this));

    auto* body = new QWidget(this);
    layout->addWidget(body, 1);
    const ScrollPage page = makeScrollPage(body, QMargins(16, 12, 16, 24), 12, PageWidth::Form);

    // Entries appear in the order they are added, and the sections that edit a value in place sit
    // among links that lead to other pages.
    auto* mine = new SettingsGroup(QStringLiteral("person"), QStringLiteral("My Settings"), page.content);
    addLink(mine, QStringLiteral("family_restroom"), QStringLiteral("My Household"),
            QStringLiteral("Create or manage your shared household"), [] { return pushScreen(screens::kHouseholdHub); });
    // The widget is created inside the lambda, so each click opens a new page and none is built
    // before it is asked for.
    addLink(mine, QStringLiteral("rocket_launch"), QStringLiteral("Set up app features"),
            QStringLiteral("Choose which features you need and configure your menus"),
            [] { return pushPage(new OnboardingScreen()); });
    // This lambda is itself a coroutine and captures nothing. Captures would live in the lambda
    // object and not in the coroutine's frame, so they would be at risk if the card went away
    // during the wait.
    addLink(mine, QStringLiteral("badge"), QStringLiteral("Manage My Details"),
            QStringLiteral("Edit your name and account information"), []() -> QCoro::Task<> {
                static_cast<void>(co_await Navigator::instance().pushNamed(routes::kProfile));
            });
    mine->addEntry(new DefaultCurrencySection(state_));
    mine->addEntry(new NumberFormatSection(state_));
    mine->addEntry(new MyCurrenciesSection);
    addLink(mine, QStringLiteral("contacts"), QStringLiteral("Manage My Contacts"),
            QStringLiteral("View and manage your contacts"), [] { return pushScreen(screens::kManageContacts); });
    addLink(mine, QStringLiteral("star"), QStringLiteral("Manage Favourites"),
            QStringLiteral("View, reorder and remove your saved favourite pages"),
            [] { return pushPage(new ManageFavouritesScreen()); });
    mine->addEntry(new MyCategoriesSection);

    auto* groupSettings = new SettingsGroup(QStringLiteral("groups"), QStringLiteral("Group Settings"), page.content);
    addLink(groupSettings, QStringLiteral("manage_accounts"), QStringLiteral("Manage Group Members"),
            QStringLiteral("View and manage members across all groups"),
            [] { return pushPage(new SettingsGroupMembersScreen()); });
    addLink(groupSettings, QStringLiteral("call_split"), QStringLiteral("Manage Group Split Defaults"),
            QStringLiteral("Set default split rules for each group type"),
            [] { return pushScreen(screens::kGroupSplitDefaults); });
    addLink(groupSettings, QStringLiteral("category"), QStringLiteral("Manage Category Defaults by Group Type"),
            QStringLiteral("Set default expense categories shown when adding an expense"),
            [] { return pushScreen(screens::kGroupCategoryDefaults); });

    auto* app = new SettingsGroup(QStringLiteral("settings"), QStringLiteral("App Settings"), page.content);
    app->addEntry(new ReceiptScanningSection(state_));
    app->addEntry(new ThemeSection(state_));

    // This order is both the order on the page and the order in which group() searches.
    for (SettingsGroup* g : {mine, groupSettings, app}) {
        groups_.push_back(g);
        page.column->addWidget(g);
    }

    SettingsCard::Accent red;
    red.badge = QColor(0xFF, 0xEB, 0xEE);
    red.foreground = QColor(0xB7, 0x1C, 0x1C);
    red.outline = QColor(0xE5, 0x39, 0x35);
    adminTile_ = new SettingsCard(QStringLiteral("admin_panel_settings"), QStringLiteral("Admin Panel"),
                                  QStringLiteral("User management — admin only"), page.content, red);
    adminTile_->setObjectName(QStringLiteral("adminTile"));
    // Hidden explicitly, because showing the page would otherwise show the tile with it. It stays
    // so until the administrator check says yes.
    adminTile_->setVisible(false);
    connect(adminTile_, &Card::clicked, this,
            [] { runInBackground(pushScreen(screens::kAdmin), QStringLiteral("AppSettingsScreen.openAdmin")); });
    page.column->addWidget(adminTile_);
    // Takes up the spare height at the end, so the groups stay at the top of a tall window.
    page.column->addStretch(1);

    // adminChanged is also sent for a negative answer, so the visibility is set from the state and
    // not simply switched on.
    connect(state_, &AppSettingsScreenState::adminChanged, this,
            [this] { adminTile_->setVisible(state_->showsAdminTile()); });
}

// Adds a link card to a group and ties its click to a function that returns a task. The function
// is kept in the connection and called anew for each click, so it has to be repeatable.
SettingsCard* AppSettingsScreen::addLink(SettingsGroup* group, const QString& iconName, const QString& title,
                                         const QString& subtitle, std::function<QCoro::Task<>()> open)
{
    auto* card = new SettingsCard(iconName, title, subtitle);
    group->addEntry(card);
    // The task is handed to runInBackground because a slot cannot wait for it; the opened page may
    // stay up for a long time.
    connect(card, &Card::clicked, this, [open = std::move(open)] {
        runInBackground(open(), QStringLiteral("AppSettingsScreen.open"));
    });
    return card;
}

void AppSettingsScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Qt sends a show event each time the page appears, for instance when it is restored after
    // being minimised, so the flag keeps the loads to the first one. Loading here and not in the
    // constructor means a page that is built but not shown reads nothing.
    if (!started_) {
        started_ = true;
        state_->start();
    }
}

// Looks for an exact match with the displayed title, so changing a title changes what callers must
// ask for. Returns null when there is none.
SettingsGroup* AppSettingsScreen::group(const QString& title) const
{
    for (SettingsGroup* g : groups_)
        if (g->title() == title)
            return g;
    return nullptr;
}

// Searches all descendants, hidden ones too, so "Admin Panel" can return the administrator tile
// while it is not visible. If two cards share a title, the first one found is returned.
SettingsCard* AppSettingsScreen::card(const QString& title) const
{
    for (SettingsCard* c : findChildren<SettingsCard*>())
        if (c->title() == title)
            return c;
    return nullptr;
}

// Searches like card(), but for the sections that are edited in place; a link's title finds
// nothing here unless a section carries the same one.
SettingsSection* AppSettingsScreen::section(const QString& title) const
{
    for (SettingsSection* s : findChildren<SettingsSection*>())
        if (s->title() == title)
            return s;
    return nullptr;
}

} // namespace orvello
