/*
 * Runs the setup steps: a state object holds the answers, the position and the background work,
 * and a page widget shows one step at a time. A step's callbacks call the state, the state emits
 * signals, and the page rebuilds the step or pushes fresh values into it. The list of steps
 * follows from the chosen bundles and the household flag, so changes to either go through
 * reshapeSteps() to keep the position right. Saves and creations run while the page moves on; a
 * failed save only reaches the log, a failed creation also the summary. The first show starts the
 * prefill from stored data.
 */
#include "app/features/auth/onboarding_screen.h"

#include "app/features/auth/feature_bundles.h"
#include "app/features/auth/setup_choices.h"
#include "app/shared/models/currency.h"
#include "app/shared/models/user.h"
#include "app/shared/services/group_repository.h"
#include "app/shared/services/household_repository.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/services/store_access.h"
#include "app/shared/services/theme_service.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/utils/pending_result.h"
#include "app/shared/utils/validators.h"
#include "app/shared/widgets/scroll_page.h"
#include "platform/auth/auth.h"
#include "platform/core/plugin_names.h"

#include <QGraphicsOpacityEffect>
#include <QKeySequence>
#include <QPropertyAnimation>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace orvello {

namespace {

QString text(const char* latin1) { return QString::fromLatin1(latin1); }

// The first answer of the signed-in user's group stream: the documents, or
// none when the stream failed (its error is logged).
QCoro::Task<std::optional<docstore::QuerySnapshot>> firstGroupsSnapshot()
{
    const GroupRepository groups;
    PendingResult<docstore::QuerySnapshot> first;
    // Held in a local, so the registration lives through the wait below and goes when the
    // coroutine returns.
    const docstore::ListenerRegistration registration = groups.streamMyGroups(
        [first](const docstore::QuerySnapshot& snapshot) mutable { first.resolve(snapshot); },
        [first](const docstore::StoreError& error) mutable {
            log::logFailure(log::ui(), u"OnboardingScreen.prefillProfile", error);
            // An error has to end the wait too, with no value; otherwise the caller would be left
            // suspended after a failed stream.
            first.resolve(std::nullopt);
        });
    const std::optional<docstore::QuerySnapshot> snapshot = co_await first.wait();
    co_return snapshot;
}

// The names of the groups a user may be reminded of: not archived, named.
QStringList listedGroupNames(const docstore::QuerySnapshot& snapshot)
{
    QStringList names;
    for (const docstore::DocumentSnapshot& doc : snapshot.docs()) {
        // A flag that is missing or not a boolean counts as not archived, while a name that is
        // missing or not a string drops the group.
        const docstore::Value archived = doc.get("archived");
        if (archived.isBool() && archived.toBool())
            continue;
        const docstore::Value name = doc.get("name");
        const QString n = name.isString() ? name.toString() : QString();
        if (!n.isEmpty())
            names << n;
    }
    return names;
}

} // namespace

OnboardingServices OnboardingServices::defaults()
{
    // Only the account service is looked up here; the state's constructor supplies the theme
    // service and the two creation functions where they are unset.
    OnboardingServices s;
    s.auth = PlatformServices::get<platform::Auth>(QString::fromLatin1(platform::plugins::kAuth));
    return s;
}

// ---- State

OnboardingScreenState::OnboardingScreenState(OnboardingServices services, QObject* parent)
    : QObject(parent)
    , services_(std::move(services))
    , theme_(services_.theme ? services_.theme : &ThemeService::instance())
    , themeMode_(theme_->mode())
    , enabledCurrencies_(builtInCurrencyCodes())
{
    // The default creations make their repository inside the coroutine, so it lives in the
    // coroutine's frame until the creation has ended. The lambdas capture nothing, since captures
    // would live in the function object and not in that frame.
    if (!services_.createHousehold) {
        services_.createHousehold = [](QString name) -> QCoro::Task<QString> {
            const HouseholdRepository households;
            co_return co_await households.createHousehold(std::move(name));
        };
    }
    if (!services_.createGroup) {
        services_.createGroup = [](QString name, GroupType type, QString currency) -> QCoro::Task<QString> {
            GroupRepository groups;
            co_return co_await groups.createGroup(std::move(name), type, std::move(currency));
        };
    }
}

void OnboardingScreenState::start()
{
    // A second prefill would write the stored currency and number format over what the user has
    // chosen since.
    if (started_)
        return;
    started_ = true;
    runInBackground(prefillProfile(), QStringLiteral("OnboardingScreen.prefillProfile"));
}

// Computed anew on each call from the current answers. Without bundles there are six steps;
// "household" and "trips_finance" each add one before allSet, which makes eight at most. A user
// who already has a household is not offered that step.
std::vector<OnboardingStep> OnboardingScreenState::activeSteps() const
{
    std::vector<OnboardingStep> steps = {OnboardingStep::welcome, OnboardingStep::features, OnboardingStep::theme,
                                         OnboardingStep::details, OnboardingStep::currency};
    if (selectedBundles_.contains(text("household")) && !hasHousehold_)
        steps.push_back(OnboardingStep::household);
    if (selectedBundles_.contains(text("trips_finance")))
        steps.push_back(OnboardingStep::group);
    steps.push_back(OnboardingStep::allSet);
    return steps;
}

OnboardingStep OnboardingScreenState::currentStep() const
{
    // The list is never empty, so the clamp always has a valid range and an index beyond the end
    // gives the last step.
    const std::vector<OnboardingStep> steps = activeSteps();
    return steps[std::size_t(std::clamp(stepIndex_, 0, int(steps.size()) - 1))];
}

QString OnboardingScreenState::accountEmail() const
{
    // Asked of the account service at each call and not stored, so a user who signs in after the
    // page opened is found at the next refresh. Empty without a service or a user.
    const std::optional<platform::AuthUser> user = services_.auth ? services_.auth->currentUser() : std::nullopt;
    return user ? user->email : QString();
}

// A copy of the answers as they are now. A creation that is still running appears as pending; when
// it ends, `changed` makes the page fetch a new summary.
SetupSummary OnboardingScreenState::summary() const
{
    SetupSummary s;
    s.fullName = fullName_.trimmed();
    s.mainCurrency = mainCurrency_;
    s.selectedBundles = selectedBundles_;
    s.household = householdOutcome_;
    s.group = groupOutcome_;
    return s;
}

void OnboardingScreenState::setFullName(const QString& t)
{
    // No signal goes out, because the text comes from the field itself. It is kept as typed;
    // trimming waits until it is saved or summarised.
    fullName_ = t;
}

void OnboardingScreenState::setPhone(const QString& t)
{
    phone_ = t;
}

// ---- Moving

void OnboardingScreenState::next()
{
    // The length is read at each move, since a changed selection can lengthen or shorten the list.
    // On the last step this does nothing.
    if (stepIndex_ >= int(activeSteps().size()) - 1)
        return;
    ++stepIndex_;
    emit stepChanged();
}

void OnboardingScreenState::back()
{
    if (stepIndex_ <= 0)
        return;
    --stepIndex_;
    emit stepChanged();
}

void OnboardingScreenState::goToWelcome()
{
    // The signal goes out even when the index was 0 already; showStep() then finds the same step
    // and only refreshes it.
    stepIndex_ = 0;
    emit stepChanged();
}

// Runs `change` and corrects the index for the list it leaves. With both optional steps offered,
// household is at 5 and group at 6. If the user turns out to have a household, someone on the
// group step moves from 6 to 5 with it, and someone on the household step stays at 5, which is now
// the group step.
void OnboardingScreenState::reshapeSteps(const std::function<void()>& change)
{
    const std::vector<OnboardingStep> before = activeSteps();
    const OnboardingStep shown = currentStep();
    change();
    const std::vector<OnboardingStep> after = activeSteps();
    // With an unchanged list the index is still right, so the step on the screen is left alone.
    if (after == before)
        return;
    // The step on the screen stays on the screen where it is still offered;
    // a step that went away gives its place to the one after it.
    const auto at = std::find(after.begin(), after.end(), shown);
    if (at != after.end())
        stepIndex_ = int(at - after.begin());
    else
        stepIndex_ = std::min(stepIndex_, int(after.size()) - 1);
    emit stepChanged();
}

// ---- Features

void OnboardingScreenState::setSelection(QStringList keys)
{
    if (keys == selectedBundles_)
        return;
    // Toggling back to the first choice does not clear this, so applyFeatureConfig() then writes
    // the layout without looking at the stored one.
    selectionChanged_ = true;
    // The old selection has to be in place until reshapeSteps() has noted the old steps, so the
    // assignment happens inside the change. Capturing `keys` by reference works because the lambda
    // runs before the call returns.
    reshapeSteps([this, &keys] { selectedBundles_ = std::move(keys); });
    emit changed();
}

void OnboardingScreenState::toggleBundle(const QString& key)
{
    QStringList keys = selectedBundles_;
    if (keys.contains(key))
        keys.removeAll(key);
    else
        keys << key;
    setSelection(std::move(keys));
}

void OnboardingScreenState::selectAllBundles()
{
    // Missing keys go after those already chosen, so a full selection comes out equal and
    // setSelection() does nothing.
    QStringList keys = selectedBundles_;
    for (const QString& key : allFeatureBundleKeys()) {
        if (!keys.contains(key))
            keys << key;
    }
    setSelection(std::move(keys));
}

void OnboardingScreenState::deselectAllBundles()
{
    setSelection({});
}

void OnboardingScreenState::continueFromFeatures()
{
    // The task begins running in this call, before the move to the next step, so it takes the
    // selection as it stands on leaving this one.
    runSave(applyFeatureConfig(), QStringLiteral("OnboardingScreen.applyFeatureConfig"));
    next();
}

QCoro::Task<> OnboardingScreenState::applyFeatureConfig()
{
    // Copied before the first await: the user can go back and toggle bundles, or close the page,
    // while the reads are pending. After an await only locals are used.
    const QStringList selected = selectedBundles_;
    const bool selectionChanged = selectionChanged_;
    const UserRepository users;
    if (!selectionChanged) {
        // Reopened without a change of features: the tile orders the user
        // arranged since stay. Only an account that never stored its hubs'
        // layout gets the bundles' (here: every tile hidden) on this pass.
        const TileLayoutConfig tools = co_await users.getMyToolsConfig();
        const TileLayoutConfig household = co_await users.getHouseholdHubConfig();
        // Both hubs need a stored order to be left alone; if either lacks one, both are written.
        if (tools.order && household.order)
            co_return;
    }
    // The namespace is needed to reach the free function; the bare name would find this method,
    // which takes no arguments.
    co_await orvello::applyFeatureConfig(selected, users);
}

// ---- Theme

void OnboardingScreenState::pickTheme(AppThemeMode mode)
{
    // The theme service gets the mode as soon as it is picked, whereas the user's stored
    // preference is written only by continueFromTheme().
    themeMode_ = mode;
    runInBackground(theme_->setMode(mode), QStringLiteral("OnboardingScreen.pickTheme"));
    emit changed();
}

void OnboardingScreenState::continueFromTheme()
{
    runSave(saveTheme(), QStringLiteral("OnboardingScreen.saveTheme"));
    next();
}

QCoro::Task<> OnboardingScreenState::saveTheme()
{
    const QString name = AppThemeModeX::name(themeMode_);
    const UserRepository users;
    co_await users.saveThemeModePref(name);
}

// ---- Details

void OnboardingScreenState::continueFromDetails()
{
    runSave(saveProfile(), QStringLiteral("OnboardingScreen.saveProfile"));
    next();
}

QCoro::Task<> OnboardingScreenState::saveProfile()
{
    // Taken before the stored profile is awaited, because the fields can change or the state can
    // go away in the meantime.
    const QString name = fullName_.trimmed();
    const QString phone = phone_.trimmed();
    // Two blank fields end the save before anything is read or written.
    if (name.isEmpty() && phone.isEmpty())
        co_return;
    const UserRepository users;
    const std::optional<User> profile = co_await users.getCurrentUser();
    const QString storedName = profile ? profile->displayName.value_or(QString()) : QString();
    const QString storedPhone = profile ? profile->phoneNumber.value_or(QString()) : QString();
    // A blank field keeps the stored value and does not erase it: a new name with an empty phone
    // field writes the new name and the old number.
    const QString newName = name.isEmpty() ? storedName : name;
    const QString newPhone = phone.isEmpty() ? storedPhone : phone;
    // The rest of the profile goes back as it is stored.
    std::optional<std::vector<SocialHandle>> handles;
    std::optional<QString> whatsapp;
    std::optional<QString> photo;
    if (profile) {
        handles = profile->socialHandles;
        whatsapp = profile->whatsappNumber;
        photo = profile->photoUrl;
    }
    co_await users.updateUserProfile(newName, newPhone, handles, whatsapp, photo);
}

// ---- Currency

void OnboardingScreenState::chooseCurrency(const QString& code)
{
    mainCurrency_ = code;
    // The format follows the currency until the user picks one; after that, changing the currency
    // leaves it alone.
    if (!formatChosenByHand_)
        numberFormat_ = numberFormatForCurrency(code);
    emit changed();
}

void OnboardingScreenState::chooseFormat(const QString& format)
{
    numberFormat_ = format;
    // Set even when the picked format is the suggested one, so that this pick also survives a
    // change of currency.
    formatChosenByHand_ = true;
    emit changed();
}

void OnboardingScreenState::continueFromCurrency()
{
    runSave(saveCurrency(), QStringLiteral("OnboardingScreen.saveCurrency"));
    next();
}

QCoro::Task<> OnboardingScreenState::saveCurrency()
{
    // The enabled currencies are the built-in ones unless the prefill has found an explicit list
    // of the user's.
    QCoro::Task<> save = saveCurrencyChoices(mainCurrency_, enabledCurrencies_, numberFormat_,
                                             QStringLiteral("OnboardingScreen.saveCurrency"));
    co_await std::move(save);
}

// ---- Household and group

void OnboardingScreenState::createHousehold(const QString& name)
{
    const QString trimmed = name.trimmed();
    // A blank name creates nothing and keeps the user on this step.
    if (trimmed.isEmpty())
        return;
    householdOutcome_ = CreationOutcome::pending;
    // Each attempt gets its own number. If the user comes back and tries again, say with 2 after
    // 1, a late failure of 1 no longer matches and leaves the outcome of 2 alone.
    const int generation = ++householdGeneration_;
    // The group type and the empty currency only fill the shared signature; the household branch
    // does not read them.
    runInBackground(runCreation(true, generation, trimmed, GroupType::home, QString()),
                    QStringLiteral("OnboardingScreen.createHousehold"));
    emit changed();
    // The page does not wait for the creation; its outcome reaches the summary through `changed`.
    next();
}

void OnboardingScreenState::chooseGroupType(GroupType type)
{
    groupType_ = type;
    emit changed();
}

void OnboardingScreenState::createGroup(const QString& name, GroupType type)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return;
    groupOutcome_ = CreationOutcome::pending;
    const int generation = ++groupGeneration_;
    // The currency is handed over as it is now, so changing it later does not touch a group that
    // is already being created.
    runInBackground(runCreation(false, generation, trimmed, type, mainCurrency_),
                    QStringLiteral("OnboardingScreen.createGroup"));
    emit changed();
    next();
}

// Runs one creation of either kind to its end and records how it went. `household` selects the
// function to call, the generation counter to compare with and the outcome to set. Exceptions
// derived from std::exception become a failed outcome.
QCoro::Task<> OnboardingScreenState::runCreation(bool household, int generation, QString name, GroupType type,
                                                 QString currency)
{
    // The page can close while the server works. The pointer turns null with the state and is
    // tested before any member is touched after the await.
    QPointer<OnboardingScreenState> self(this);
    ++pendingWork_;
    bool created = false;
    try {
        if (household) {
            // A copy in this frame keeps the callable alive during the await, even if the state
            // and its services are destroyed.
            const std::function<QCoro::Task<QString>(QString)> create = services_.createHousehold;
            QCoro::Task<QString> task = create(name);
            static_cast<void>(co_await std::move(task));
        } else {
            const std::function<QCoro::Task<QString>(QString, GroupType, QString)> create = services_.createGroup;
            QCoro::Task<QString> task = create(name, type, currency);
            static_cast<void>(co_await std::move(task));
        }
        // Reached only when the awaited creation did not throw; the string it returns is not
        // needed.
        created = true;
    } catch (const std::exception& e) {
        log::logFailure(log::ui(), household ? u"OnboardingScreen.createHousehold" : u"OnboardingScreen.createGroup", e);
    }
    if (!self)
        co_return;
    --pendingWork_;
    // Only the latest creation of each kind speaks for the summary.
    const int latest = household ? householdGeneration_ : groupGeneration_;
    if (generation == latest) {
        const CreationOutcome outcome = created ? CreationOutcome::created : CreationOutcome::failed;
        if (household)
            householdOutcome_ = outcome;
        else
            groupOutcome_ = outcome;
        emit changed();
    }
    // Sent for overtaken attempts as well, since each of them was counted in pendingWork_.
    emit backgroundWorkDone();
}

// Takes a task that is already running and counts it as pending until it ends, whether it succeeds
// or throws. The caller goes on at once.
void OnboardingScreenState::runSave(QCoro::Task<> task, QString where)
{
    ++pendingWork_;
    // The lambda captures nothing and gets everything as parameters, because a coroutine's
    // parameters move into its frame, while captures would be gone with the temporary lambda at
    // the end of this statement.
    runInBackground(
        [](QCoro::Task<> t, QString at, QPointer<OnboardingScreenState> self) -> QCoro::Task<> {
            try {
                co_await std::move(t);
            } catch (...) {
                // No step reports a failed save to the user; the log keeps it.
                log::logFailure(log::ui(), at, std::current_exception());
            }
            if (self) {
                --self->pendingWork_;
                emit self->backgroundWorkDone();
            }
        }(std::move(task), std::move(where), QPointer<OnboardingScreenState>(this)),
        QStringLiteral("OnboardingScreen.runSave"));
}

// ---- Finishing

QCoro::Task<> OnboardingScreenState::complete()
{
    // The flag is not lowered again here, so further presses of the finish button start no second
    // write, not even after a failed one.
    if (finishing_)
        co_return;
    finishing_ = true;
    emit changed();
    QPointer<OnboardingScreenState> self(this);
    try {
        const UserRepository users;
        // Unlike the saves of the steps, this write is awaited: the page closes only once it has
        // succeeded or failed.
        co_await users.saveWelcomeSeen(QStringLiteral("onboarding"));
    } catch (const std::exception& e) {
        // The page still closes.
        log::logFailure(log::ui(), u"OnboardingScreen.complete", e);
    }
    if (!self)
        co_return;
    emit closeRequested();
}

// ---- Prefill

QCoro::Task<> OnboardingScreenState::prefillProfile()
{
    // Loads the account's name, the profile, the currency settings and the groups one after the
    // other. The page may close during any of the awaits, so the guarded pointer is tested after
    // each stage.
    QPointer<OnboardingScreenState> self(this);
    // Held through its own shared pointer, so the end of the prefill can be marked even when the
    // state no longer exists.
    const std::shared_ptr<bool> finished = prefillFinished_;
    const std::shared_ptr<platform::Auth> auth = services_.auth;
    std::optional<platform::AuthUser> user = auth ? auth->currentUser() : std::nullopt;
    if (!user && auth) {
        // The page can open before the sign-in has come through, so the prefill waits for a user
        // within this limit. If none appears, it ends and the fields keep their values.
        const std::chrono::milliseconds wait = services_.userWait;
        user = co_await waitForSignedInUser(auth, wait);
    }
    if (!user || !self) {
        *finished = true;
        co_return;
    }
    // The account's own name goes in as it is, even over something typed
    // meanwhile: only a user who signed in late can have typed by now. The
    // account service keeps no phone number.
    if (!user->displayName.isEmpty()) {
        fullName_ = user->displayName;
        emit fieldsChanged();
    }

    // Each block below fails on its own and leaves its values as they were.
    try {
        const UserRepository users;
        const std::optional<User> profile = co_await users.getCurrentUser();
        if (self && profile) {
            // Stored values fill only empty fields, so the account's own name and anything typed
            // in the meantime take precedence.
            if (fullName_.isEmpty() && !profile->displayName.value_or(QString()).isEmpty()) {
                fullName_ = *profile->displayName;
                emit fieldsChanged();
            }
            if (phone_.isEmpty() && !profile->phoneNumber.value_or(QString()).isEmpty()) {
                phone_ = *profile->phoneNumber;
                emit fieldsChanged();
            }
            if (!profile->householdId.value_or(QString()).isEmpty())
                reshapeSteps([this] { hasHousehold_ = true; });
            emit changed();
        }
    } catch (const std::exception& e) {
        log::logFailure(log::ui(), u"OnboardingScreen.prefillProfile", e);
    }
    if (!self) {
        *finished = true;
        co_return;
    }

    try {
        const UserRepository users;
        // All three settings are read into locals before any is applied. If one read throws, none
        // of them takes effect and the earlier values stay together.
        const QString currency = co_await users.getDefaultCurrency();
        const QString format = co_await users.getNumberFormat();
        const QStringList explicitList = co_await users.getExplicitlyEnabledCurrencies();
        if (self) {
            // Assigned directly and not through chooseCurrency(), which would replace the stored
            // format with the one suggested for the currency.
            mainCurrency_ = currency;
            numberFormat_ = format;
            // An empty list means the user never made an explicit choice, so the built-in
            // currencies set by the constructor stay enabled.
            if (!explicitList.isEmpty())
                enabledCurrencies_ = enabledWithMainCurrency(explicitList, currency);
            emit changed();
        }
    } catch (const std::exception& e) {
        log::logFailure(log::ui(), u"OnboardingScreen.prefillProfile", e);
    }
    if (!self) {
        *finished = true;
        co_return;
    }

    try {
        const std::optional<docstore::QuerySnapshot> groups = co_await firstGroupsSnapshot();
        if (self && groups) {
            const QStringList names = listedGroupNames(*groups);
            // Without any names there is nothing new to show, so the earlier list stays and no
            // signal is sent.
            if (!names.isEmpty()) {
                existingGroupNames_ = names;
                emit changed();
            }
        }
    } catch (const std::exception& e) {
        log::logFailure(log::ui(), u"OnboardingScreen.prefillProfile", e);
    }
    *finished = true;
    // Sent after the flag is set, so whoever reads it on this signal sees the prefill as ended,
    // even when nothing was loaded.
    if (self)
        emit changed();
}

// ---- View

OnboardingScreen::OnboardingScreen(QWidget* parent)
    : OnboardingScreen(OnboardingServices::defaults(), parent)
{
}

OnboardingScreen::OnboardingScreen(OnboardingServices services, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("OnboardingScreen"));
    setAutoFillBackground(true);
    // The page is the state's parent, so both go together; tasks still running notice it through
    // their guarded pointers.
    state_ = new OnboardingScreenState(std::move(services), this);

    // The steps are a form: a centred column of a form's width, however wide
    // the window.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget(this);
    column->setObjectName(QStringLiteral("onboardingColumn"));
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 0, 16, 16);
    layout->setSpacing(0);
    dots_ = new ProgressDots(column);
    dots_->setObjectName(QStringLiteral("progressDots"));
    layout->addWidget(dots_);
    host_ = new QStackedWidget(column);
    layout->addWidget(host_, 1);
    outer->addWidget(boundedColumn(column, PageWidth::Form, this));

    // The system back action is not held back: it closes the page at once.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Back),
                                     QKeySequence(Qt::Key_Back)}) {
        auto* shortcut = new QShortcut(keys, this);
        // The keys work while the focus is anywhere in this page, including a step's text field,
        // but not while it is in another part of the window.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, &OnboardingScreen::closePage);
    }

    connect(state_, &OnboardingScreenState::stepChanged, this, &OnboardingScreen::showStep);
    connect(state_, &OnboardingScreenState::changed, this, &OnboardingScreen::refresh);
    connect(state_, &OnboardingScreenState::fieldsChanged, this, &OnboardingScreen::refreshFields);
    connect(state_, &OnboardingScreenState::closeRequested, this, &OnboardingScreen::closePage);
    // No signal announces the first step, so it is built here. The page is not visible yet, so it
    // appears without the fade.
    showStep();
}

void OnboardingScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A page can be shown more than once, but the prefill belongs to the first show. A page that
    // is built and never shown loads nothing.
    if (!started_) {
        started_ = true;
        state_->start();
    }
}

void OnboardingScreen::closePage()
{
    Navigator::instance().close(this);
}

// Makes a new widget for the step and ties its actions to the state. The widget gets no values
// here; showStep() pushes them in once it is the current one.
QWidget* OnboardingScreen::buildStep(OnboardingStep step)
{
    // Callbacks hold this guarded pointer, so one that runs after the state is gone does nothing.
    const QPointer<OnboardingScreenState> s(state_);
    // Wraps a method of the state as a plain callback. The pointer and the method are copied into
    // it, so it does not depend on this function's frame.
    const auto act = [s](void (OnboardingScreenState::*method)()) -> Action {
        return [s, method] {
            if (s)
                (s.data()->*method)();
        };
    };
    const auto actText = [s](void (OnboardingScreenState::*method)(const QString&)) -> TextAction {
        return [s, method](const QString& value) {
            if (s)
                (s.data()->*method)(value);
        };
    };
    switch (step) {
    case OnboardingStep::welcome:
        return new WelcomeStep(SetupFlow::onboarding, act(&OnboardingScreenState::next), {});
    case OnboardingStep::features: {
        FeatureStep::Actions a;
        a.toggle = actText(&OnboardingScreenState::toggleBundle);
        a.selectAll = act(&OnboardingScreenState::selectAllBundles);
        a.deselectAll = act(&OnboardingScreenState::deselectAllBundles);
        a.next = act(&OnboardingScreenState::continueFromFeatures);
        // The features step is at index 1 in every list, so this is the same move as back().
        a.back = act(&OnboardingScreenState::goToWelcome);
        return new FeatureStep(std::move(a));
    }
    case OnboardingStep::theme: {
        ThemeStep::Actions a;
        a.select = [s](AppThemeMode mode) {
            if (s)
                s->pickTheme(mode);
        };
        a.next = act(&OnboardingScreenState::continueFromTheme);
        a.back = act(&OnboardingScreenState::back);
        return new ThemeStep(std::move(a));
    }
    case OnboardingStep::details: {
        DetailsStep::Actions a;
        a.nameEdited = actText(&OnboardingScreenState::setFullName);
        a.phoneEdited = actText(&OnboardingScreenState::setPhone);
        a.main = act(&OnboardingScreenState::continueFromDetails);
        a.skip = act(&OnboardingScreenState::skip);
        a.back = act(&OnboardingScreenState::back);
        return new DetailsStep(SetupFlow::onboarding, std::move(a));
    }
    case OnboardingStep::currency: {
        CurrencyStep::Actions a;
        a.changeCurrency = actText(&OnboardingScreenState::chooseCurrency);
        a.changeFormat = actText(&OnboardingScreenState::chooseFormat);
        a.next = act(&OnboardingScreenState::continueFromCurrency);
        a.skip = act(&OnboardingScreenState::skip);
        a.back = act(&OnboardingScreenState::back);
        return new CurrencyStep(SetupFlow::onboarding, std::move(a));
    }
    case OnboardingStep::household: {
        HouseholdStep::Actions a;
        a.nameEdited = [s](const QString& value) {
            if (s)
                s->setHouseholdName(value);
        };
        a.create = actText(&OnboardingScreenState::createHousehold);
        a.skip = act(&OnboardingScreenState::skip);
        a.back = act(&OnboardingScreenState::back);
        return new HouseholdStep(SetupFlow::onboarding, std::move(a));
    }
    case OnboardingStep::group: {
        GroupStep::Actions a;
        a.nameEdited = [s](const QString& value) {
            if (s)
                s->setGroupName(value);
        };
        a.changeType = [s](GroupType type) {
            if (s)
                s->chooseGroupType(type);
        };
        a.create = [s](const QString& name, GroupType type) {
            if (s)
                s->createGroup(name, type);
        };
        a.skip = act(&OnboardingScreenState::skip);
        a.back = act(&OnboardingScreenState::back);
        // Moves on without creating a group.
        a.next = act(&OnboardingScreenState::next);
        return new GroupStep(SetupFlow::onboarding, std::move(a));
    }
    case OnboardingStep::allSet: {
        AllSetStep::Actions a;
        // complete() returns a task, so it cannot go through act(), which takes methods returning
        // nothing; it has to be started in the background.
        a.finish = [s] {
            if (s)
                runInBackground(s->complete(), QStringLiteral("OnboardingScreen.complete"));
        };
        return new AllSetStep(SetupFlow::onboarding, std::move(a));
    }
    }
    // Only a value outside the handled steps gets here, and the empty widget spares showStep() a
    // null pointer. Without a default case the compiler can warn about a step that was added and
    // not handled.
    return new QWidget;
}

void OnboardingScreen::showStep()
{
    const OnboardingStep step = state_->currentStep();
    const int index = state_->stepIndex();
    const int count = int(state_->activeSteps().size());
    dots_->setVisible(step != OnboardingStep::welcome);
    dots_->setProgress(index, count);
    // The same step in the same place only gets fresh values, since a rebuild would take the focus
    // away from a field in use. The index counts too: a step that has moved within the list is
    // built again.
    if (current_ && shownStep_ == step && shownIndex_ == index) {
        refresh();
        return;
    }
    QWidget* view = buildStep(step);
    // A name the step gave itself is kept; otherwise it gets "step_" and the number of its enum
    // value.
    view->setObjectName(view->objectName().isEmpty() ? QStringLiteral("step_%1").arg(int(step)) : view->objectName());
    host_->addWidget(view);
    host_->setCurrentWidget(view);
    // The new view is already current, so the stack has no gap. The old one must not be deleted at
    // once, because this often runs inside a click handler of one of its own buttons.
    if (current_)
        current_->deleteLater();
    current_ = view;
    shownStep_ = step;
    shownIndex_ = index;
    // Both calls work on current_, so they have to come after it points to the new view.
    refresh();
    refreshFields();
    // A short fade-in of the new step; only on a page someone can see.
    if (isVisible()) {
        auto* effect = new QGraphicsOpacityEffect(view);
        view->setGraphicsEffect(effect);
        auto* fade = new QPropertyAnimation(effect, "opacity", view);
        fade->setDuration(250);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        // Setting a null effect deletes the old one, and the step is painted directly again. With
        // `view` as the context, the connection ends if the step is removed in the middle of the
        // fade.
        connect(fade, &QPropertyAnimation::finished, view, [view] { view->setGraphicsEffect(nullptr); });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

// Kept apart from refresh() so that name and phone are written only when a step is built or the
// prefill brings values. On every `changed` it could disturb someone who is typing.
void OnboardingScreen::refreshFields()
{
    if (auto* details = qobject_cast<DetailsStep*>(current_.data())) {
        details->setFullName(state_->fullName());
        details->setPhone(state_->phone());
    }
}

void OnboardingScreen::refresh()
{
    // Pushes the state's values into the current step, chosen by its actual widget type. The
    // welcome step matches no branch, as it has nothing to fill in, and without a view there is
    // nothing to do.
    QWidget* view = current_.data();
    if (!view)
        return;
    if (auto* features = qobject_cast<FeatureStep*>(view)) {
        features->setSelected(state_->selectedBundles());
    } else if (auto* theme = qobject_cast<ThemeStep*>(view)) {
        theme->setMode(state_->themeMode());
    } else if (auto* details = qobject_cast<DetailsStep*>(view)) {
        details->setAccountEmail(state_->accountEmail());
    } else if (auto* currency = qobject_cast<CurrencyStep*>(view)) {
        currency->setMainCurrency(state_->mainCurrency());
        currency->setNumberFormat(state_->numberFormat());
    } else if (auto* household = qobject_cast<HouseholdStep*>(view)) {
        household->setName(state_->householdName());
    } else if (auto* group = qobject_cast<GroupStep*>(view)) {
        group->setExistingGroups(state_->existingGroupNames());
        group->setName(state_->groupName());
        group->setGroupType(state_->groupType());
    } else if (auto* allSet = qobject_cast<AllSetStep*>(view)) {
        // Run again on each `changed`, so the summary follows a creation that ends while this last
        // step is showing.
        allSet->setSummary(state_->summary());
        allSet->setFinishing(state_->finishing());
    }
}

} // namespace orvello
