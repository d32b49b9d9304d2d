/*
 * Takes a new user from the first choices through the account creation to a finished setup, one
 * step at a time. The state object keeps the choices and the step index and announces changes by
 * signals; the screen answers them by building the step's view, refreshing it or closing, and
 * gives each view callbacks that lead back into the state. Slow work runs in coroutines that may
 * outlive the wizard, so they hold copies and check a QPointer before they touch the state again.
 * The account is created on the details step, and the currency, household and group writes start
 * from the steps after it.
 */
#include "app/features/auth/registration_wizard_screen.h"

#include "app/features/auth/feature_bundles.h"
#include "app/features/auth/password_rules.h"
#include "app/features/auth/registration_wizard_page.h"
#include "app/features/auth/setup_choices.h"
#include "app/shared/models/currency.h"
#include "app/shared/services/group_repository.h"
#include "app/shared/services/household_repository.h"
#include "app/shared/services/location_service.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/services/theme_service.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/utils/validators.h"
#include "app/shared/widgets/scroll_page.h"
#include "platform/auth/auth.h"
#include "platform/core/plugin_names.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace orvello {

namespace {

// The comparison is exact, so a code that differs only in its capitals is not found.
bool isBuiltIn(const QString& code)
{
    for (const Currency& c : builtInCurrencies())
        if (c.code == code)
            return true;
    return false;
}

// The text a failure of the account creation shows: the account service's
// own message for its refusals, the failure's text otherwise.
QString failureText(const std::exception_ptr& error)
{
    // Rethrowing is how an exception_ptr is examined by type. The service's own type is tried
    // first, so that its message() wins over what(); the last handler takes thrown values that are
    // not a std::exception.
    try {
        std::rethrow_exception(error);
    } catch (const platform::ServiceError& e) {
        return e.message().isEmpty() ? QString::fromUtf8(e.what()) : e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Something went wrong");
    }
}

ThemeService& themeOf(const RegistrationWizardServices& s)
{
    return s.theme ? *s.theme : ThemeService::instance();
}

} // namespace

// Fills in the account service alone. The pointers left null are resolved to the shared instances
// when they are used, and the empty creation functions are replaced in the state's constructor.
RegistrationWizardServices RegistrationWizardServices::defaults()
{
    RegistrationWizardServices s;
    s.auth = PlatformServices::get<platform::Auth>(QString::fromLatin1(platform::plugins::kAuth));
    return s;
}

// ---- State

RegistrationWizardScreenState::RegistrationWizardScreenState(RegistrationWizardServices services, QObject* parent)
    : QObject(parent)
    , services_(std::move(services))
    , enabledCurrencies_(builtInCurrencyCodes())
{
    // From here on both functions can be called without a check; an empty std::function would
    // throw when called. The default ones await the repository's task instead of returning it,
    // which keeps the local repository alive until the creation is over. They capture nothing and
    // take their arguments by value, so the suspended coroutine refers to nothing outside its own
    // frame.
    if (!services_.createHousehold)
        services_.createHousehold = [](QString name) -> QCoro::Task<QString> {
            const HouseholdRepository households;
            co_return co_await households.createHousehold(std::move(name));
        };
    if (!services_.createGroup)
        services_.createGroup = [](QString name, GroupType type, QString currency) -> QCoro::Task<QString> {
            GroupRepository groups;
            co_return co_await groups.createGroup(std::move(name), type, std::move(currency));
        };
}

void RegistrationWizardScreenState::start()
{
    themeMode_ = themeOf(services_).mode();
    LocationService& location = services_.location ? *services_.location : LocationService::instance();
    // Only a lookup that has already finished counts: the main currency must
    // not change under the user when it finishes later.
    if (const std::optional<LocationData>& where = location.location(); where && where->currency && isBuiltIn(*where->currency)) {
        // Without a usable location the defaults of the members stay. formatChosenByHand_ is left
        // false here, so a currency picked later still brings its own number format along.
        mainCurrency_ = *where->currency;
        numberFormat_ = numberFormatForCurrency(mainCurrency_);
    }
    emit changed();
}

std::vector<RegistrationStep> RegistrationWizardScreenState::activeSteps() const
{
    // The first six steps are fixed, so the bundles only decide what comes from index 6 on. With
    // neither bundle the list has 7 entries and allSet is at 6; with both it has 9, with household
    // at 6, group at 7 and allSet at 8. The list is built anew on each call and is never empty.
    std::vector<RegistrationStep> steps = {RegistrationStep::welcome, RegistrationStep::features, RegistrationStep::theme,
                                           RegistrationStep::details, RegistrationStep::currency,
                                           RegistrationStep::otherCurrencies};
    if (selectedBundles_.contains(QStringLiteral("household")))
        steps.push_back(RegistrationStep::household);
    if (selectedBundles_.contains(QStringLiteral("trips_finance")))
        steps.push_back(RegistrationStep::group);
    steps.push_back(RegistrationStep::allSet);
    return steps;
}

RegistrationStep RegistrationWizardScreenState::currentStep() const
{
    const std::vector<RegistrationStep> steps = activeSteps();
    // The inner max() has to come before the conversion: -1 as a size_t is a huge number and would
    // be clamped to the last step instead of the first. size() - 1 cannot wrap, because the list
    // always has entries.
    return steps[std::clamp<size_t>(size_t(std::max(0, stepIndex_)), 0, steps.size() - 1)];
}

void RegistrationWizardScreenState::setStepIndex(int index)
{
    const int last = int(activeSteps().size()) - 1;
    // Requests past either end are cut to the range. next() on the last of 7 steps asks for 7,
    // gets 6, which is the current index, and returns without a signal.
    index = std::clamp(index, 0, last);
    if (index == stepIndex_)
        return;
    stepIndex_ = index;
    emit stepChanged();
    emit changed();
}

void RegistrationWizardScreenState::next()
{
    setStepIndex(stepIndex_ + 1);
}

void RegistrationWizardScreenState::back()
{
    // Once the finish has been pressed the wizard is on its way out, so Back may neither change
    // the step nor ask for a second close.
    if (completing_)
        return;
    if (stepIndex_ > 0)
        setStepIndex(stepIndex_ - 1);
    else
        emit closeRequested();
}

void RegistrationWizardScreenState::close()
{
    emit closeRequested();
}

void RegistrationWizardScreenState::toggleBundle(const QString& key)
{
    // A key that featureBundle() does not know is dropped, so it cannot get into the list that is
    // later written to the profile.
    if (!featureBundle(key))
        return;
    if (selectedBundles_.contains(key))
        selectedBundles_.removeAll(key);
    else
        selectedBundles_.append(key);
    emit changed();
}

void RegistrationWizardScreenState::selectAllBundles()
{
    // Only missing keys are appended: those already chosen keep their place and none is listed
    // twice.
    for (const QString& key : allFeatureBundleKeys())
        if (!selectedBundles_.contains(key))
            selectedBundles_.append(key);
    emit changed();
}

void RegistrationWizardScreenState::deselectAllBundles()
{
    selectedBundles_.clear();
    emit changed();
}

void RegistrationWizardScreenState::selectTheme(AppThemeMode mode)
{
    themeMode_ = mode;
    runInBackground(themeOf(services_).setMode(mode), QStringLiteral("RegistrationWizardScreenState.selectTheme"));
    emit changed();
}

void RegistrationWizardScreenState::toggleObscurePassword()
{
    obscurePassword_ = !obscurePassword_;
    emit changed();
}

void RegistrationWizardScreenState::toggleObscureConfirmPassword()
{
    obscureConfirmPassword_ = !obscureConfirmPassword_;
    emit changed();
}

QCoro::Task<> RegistrationWizardScreenState::createAccount()
{
    // A second press while the first is still running does nothing. The flag is set further down
    // before the first co_await, so no other press can slip in between.
    if (creatingAccount_)
        co_return;
    const QString name = fullName_.trimmed();
    const QString email = email_.trimmed();
    const QString password = password_;
    std::optional<QString> problem;
    DetailsField field = DetailsField::form;
    // The checks run in the order of this chain and the first failure is the one shown. The
    // address only needs an @ somewhere after trimming; the rest is left to the account service.
    // The password is compared and sent as typed, without trimming, so spaces at its ends count.
    if (name.isEmpty()) {
        problem = QStringLiteral("Please enter your full name");
        field = DetailsField::fullName;
    } else if (email.isEmpty() || !email.contains(u'@')) {
        problem = QStringLiteral("Please enter a valid email address");
        field = DetailsField::email;
    } else if (password != confirmPassword_) {
        problem = QStringLiteral("Passwords do not match");
        field = DetailsField::confirmation;
    } else {
        // The field is set whether or not the rule is met; it is only read when there is a
        // problem.
        problem = validatePassword(password);
        field = DetailsField::password;
    }
    if (problem) {
        detailsError_ = problem;
        detailsErrorField_ = field;
        emit changed();
        co_return;
    }

    detailsError_.reset();
    creatingAccount_ = true;
    emit changed();

    // Everything the sequence needs is copied: a wizard closed meanwhile
    // lets the creation run to its end without touching the state.
    QPointer<RegistrationWizardScreenState> self(this);
    const std::shared_ptr<platform::Auth> auth = services_.auth;
    // This points at the service, not into the state, and is used after the awaits even when the
    // wizard is gone, so the service has to outlive the coroutine.
    ThemeService* theme = &themeOf(services_);
    const QString phone = phone_.trimmed();
    const QStringList bundles = selectedBundles_;
    const AppThemeMode mode = themeMode_;
    const QString modeName = AppThemeModeX::name(mode);
    const std::optional<platform::AuthUser> signedIn = auth ? auth->currentUser() : std::nullopt;
    // The creation is skipped only if this wizard made an account, that account is still the one
    // signed in, and the address typed is still its own, whatever the capitals. After a failed
    // profile write, pressing again with the same address goes straight to the profile; with
    // another address a new account is created.
    const bool resume = !createdUid_.isEmpty() && signedIn && signedIn->uid == createdUid_
        && signedIn->email.compare(email, Qt::CaseInsensitive) == 0;

    std::exception_ptr failure;
    try {
        // Thrown inside the block so that a missing service takes the same way as a refusal: it is
        // logged and shown as the form's error.
        if (!auth)
            throw platform::AuthError(QStringLiteral("unavailable"), QStringLiteral("The account service is not available."));
        if (!resume) {
            const platform::AuthUser created = co_await auth->createUserWithEmailAndPassword(email, password);
            if (self) {
                // Recorded right after the creation, before any of the later writes can fail; the
                // resume check of the next press depends on it.
                createdUid_ = created.uid;
                createdEmail_ = created.email;
            }
        }
        const UserRepository users;
        co_await users.initUserProfile(email);
        const std::optional<User> stored = co_await users.getCurrentUser();
        // An empty phone field does not clear a number: the stored one, if there is one, is sent
        // again.
        std::optional<QString> phoneNumber = phone.isEmpty() ? (stored ? stored->phoneNumber : std::nullopt) : std::optional<QString>(phone);
        std::optional<std::vector<SocialHandle>> handles;
        std::optional<QString> whatsapp;
        std::optional<QString> photo;
        // The profile update takes these values together with the name, so what is already stored
        // is read first and handed back unchanged. This matters above all when an existing account
        // is resumed.
        if (stored) {
            handles = stored->socialHandles;
            whatsapp = stored->whatsappNumber;
            photo = stored->photoUrl;
        }
        co_await users.updateUserProfile(name, phoneNumber, handles, whatsapp, photo);
        co_await applyFeatureConfig(bundles, users);
        co_await users.saveThemeModePref(modeName);
        // The user is read again because signedIn was taken before the account was created. A
        // failure here counts like one in the writes above: the error is shown, and the next press
        // resumes and repeats the writes.
        if (const std::optional<platform::AuthUser> now = auth->currentUser(); now && !now->emailVerified)
            co_await auth->sendEmailVerification();
    } catch (...) {
        failure = std::current_exception();
    }

    // The failure is logged even if the wizard has been closed; only showing it needs the state.
    // Clearing creatingAccount_ is what allows another try.
    if (failure) {
        log::logFailure(log::ui(), u"RegistrationWizardScreenState.createAccount", failure);
        if (self) {
            detailsError_ = failureText(failure);
            detailsErrorField_ = DetailsField::form;
            creatingAccount_ = false;
            emit changed();
        }
        co_return;
    }
    // This stands before the check on self because it needs nothing from the state: the account
    // exists by now, and its theme applies even if the wizard was closed meanwhile.
    runInBackground(theme->setMode(mode), QStringLiteral("RegistrationWizardScreenState.createAccount"));
    if (!self)
        co_return;
    creatingAccount_ = false;
    // Back stays usable while the account is created; the step after the
    // one then shown follows.
    stepIndex_ = std::min(stepIndex_ + 1, int(activeSteps().size()) - 1);
    // Both signals are sent here whatever the index did, while setStepIndex() stays silent when
    // the index is unchanged. The view therefore always learns that the creation is over. From
    // details at index 3 the wizard goes to currency at 4.
    emit stepChanged();
    emit changed();
}

void RegistrationWizardScreenState::changeCurrency(const QString& code)
{
    if (code.isEmpty())
        return;
    mainCurrency_ = code;
    // The format follows the currency until the user picks one in changeFormat(); after that it
    // stays, however often the currency changes.
    if (!formatChosenByHand_)
        numberFormat_ = numberFormatForCurrency(code);
    emit changed();
}

void RegistrationWizardScreenState::changeFormat(const QString& format)
{
    numberFormat_ = format;
    formatChosenByHand_ = true;
    emit changed();
}

void RegistrationWizardScreenState::toggleCurrency(const QString& code)
{
    // The main currency cannot be switched off. deselectAllCurrencies() follows the same rule and
    // leaves it as the only entry.
    if (code == mainCurrency_)
        return;
    if (enabledCurrencies_.contains(code))
        enabledCurrencies_.removeAll(code);
    else
        enabledCurrencies_.append(code);
    emit changed();
}

void RegistrationWizardScreenState::selectAllCurrencies()
{
    // Unlike selectAllBundles() this replaces the list, so the entries return to the built-in
    // order.
    enabledCurrencies_ = builtInCurrencyCodes();
    emit changed();
}

void RegistrationWizardScreenState::deselectAllCurrencies()
{
    enabledCurrencies_ = QStringList{mainCurrency_};
    emit changed();
}

void RegistrationWizardScreenState::saveCurrencyAndNext()
{
    // Both currency steps come here, and each time the main currency, the enabled list and the
    // format are passed on as they are now, so the second save carries the choices of both steps.
    // The callback that goes straight to next() saves nothing.
    runInBackground(saveCurrency(), QStringLiteral("RegistrationWizardScreenState.saveCurrency"));
    next();
}

QCoro::Task<> RegistrationWizardScreenState::saveCurrency()
{
    QCoro::Task<> save = saveCurrencyChoices(mainCurrency_, enabledCurrencies_, numberFormat_,
                                             QStringLiteral("RegistrationWizardScreenState.saveCurrency"));
    co_await std::move(save);
}

void RegistrationWizardScreenState::setGroupType(GroupType type)
{
    groupType_ = type;
    emit changed();
}

void RegistrationWizardScreenState::onCreateHousehold(const QString& text)
{
    const QString name = text.trimmed();
    if (name.isEmpty())
        return;
    // Set before the coroutine is started: a QCoro task runs at once up to its first suspension,
    // so a creation that ends without waiting would otherwise have its result overwritten with
    // pending.
    householdOutcome_ = CreationOutcome::pending;
    // The number marks the newest attempt. If the user goes back and creates again, attempt 2 is
    // current, and a late result of attempt 1 is ignored; the first creation itself is not
    // cancelled.
    runInBackground(doCreateHousehold(name, ++householdAttempt_), QStringLiteral("RegistrationWizardScreenState.doCreateHousehold"));
    next();
}

QCoro::Task<> RegistrationWizardScreenState::doCreateHousehold(QString name, int attempt)
{
    QPointer<RegistrationWizardScreenState> self(this);
    // A copy of the function, because services_ goes away with the wizard while the creation may
    // still be suspended inside it.
    const auto create = services_.createHousehold;
    bool ok = true;
    try {
        const QString id = co_await create(std::move(name));
        Q_UNUSED(id);
    } catch (const std::exception& e) {
        ok = false;
        log::logFailure(log::ui(), u"RegistrationWizardScreenState.doCreateHousehold", e);
    }
    // Only the latest attempt speaks for the summary.
    if (!self || attempt != householdAttempt_)
        co_return;
    householdOutcome_ = ok ? CreationOutcome::created : CreationOutcome::failed;
    emit changed();
}

void RegistrationWizardScreenState::onCreateGroup(const QString& text, GroupType type)
{
    const QString name = text.trimmed();
    if (name.isEmpty())
        return;
    groupType_ = type;
    groupOutcome_ = CreationOutcome::pending;
    // The currency is passed by value as it stands at the press, so a later change does not reach
    // a creation already under way. Groups have their own attempt counter, independent of the
    // household's.
    runInBackground(doCreateGroup(name, type, mainCurrency_, ++groupAttempt_), QStringLiteral("RegistrationWizardScreenState.doCreateGroup"));
    next();
}

QCoro::Task<> RegistrationWizardScreenState::doCreateGroup(QString name, GroupType type, QString currency, int attempt)
{
    QPointer<RegistrationWizardScreenState> self(this);
    const auto create = services_.createGroup;
    bool ok = true;
    try {
        const QString id = co_await create(std::move(name), type, std::move(currency));
        Q_UNUSED(id);
    } catch (const std::exception& e) {
        ok = false;
        log::logFailure(log::ui(), u"RegistrationWizardScreenState.doCreateGroup", e);
    }
    if (!self || attempt != groupAttempt_)
        co_return;
    groupOutcome_ = ok ? CreationOutcome::created : CreationOutcome::failed;
    emit changed();
}

SetupSummary RegistrationWizardScreenState::summary() const
{
    SetupSummary s;
    s.fullName = fullName_.trimmed();
    s.email = email_.trimmed();
    s.mainCurrency = mainCurrency_;
    s.selectedBundles = selectedBundles_;
    // The outcomes are those of this moment and may still be pending. When a creation ends,
    // changed() makes the screen fetch a new summary, so the last step is brought up to date while
    // it is shown.
    s.household = householdOutcome_;
    s.group = groupOutcome_;
    return s;
}

QCoro::Task<> RegistrationWizardScreenState::complete()
{
    if (completing_)
        co_return;
    // Never set back: a second press stays without effect, back() is blocked, and closeIfPushed()
    // reads the flag to tell a finished registration from an abandoned one.
    completing_ = true;
    emit changed();
    QPointer<RegistrationWizardScreenState> self(this);
    // A failed write is only logged, so it cannot keep the user in the wizard; the close is
    // requested either way.
    try {
        const UserRepository users;
        co_await users.saveWelcomeSeen(QStringLiteral("onboarding"));
    } catch (const std::exception& e) {
        log::logFailure(log::ui(), u"RegistrationWizardScreenState.complete", e);
    }
    if (self)
        emit closeRequested();
}

// ---- View

RegistrationWizardScreen::RegistrationWizardScreen(RegistrationWizardServices services, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("RegistrationWizardScreen"));
    setAutoFillBackground(true);
    noteRegistrationWizardOpened();
    state_ = new RegistrationWizardScreenState(std::move(services), this);
    // Runs before the signals are connected, so its changed() reaches nobody here; showStep() at
    // the end builds the first view from the values it has set.
    state_->start();

    // A form's column in the middle of a wide window: the steps read as one
    // form rather than a page of stretched cards.
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("wizardColumn"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(0);
    dots_ = new ProgressDots(content);
    column->addWidget(dots_);
    body_ = new QVBoxLayout;
    body_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(body_, 1);
    outer->addWidget(boundedColumn(content, PageWidth::Form, this));

    // Keys a step leaves unhandled reach the screen, which keeps the focus
    // itself when no field has it.
    setFocusPolicy(Qt::StrongFocus);
    connect(state_, &RegistrationWizardScreenState::stepChanged, this, &RegistrationWizardScreen::showStep);
    connect(state_, &RegistrationWizardScreenState::changed, this, &RegistrationWizardScreen::refresh);
    connect(state_, &RegistrationWizardScreenState::closeRequested, this, &RegistrationWizardScreen::closeIfPushed);
    showStep();
}

RegistrationWizardScreen::~RegistrationWizardScreen()
{
    // Counted down here rather than in closeIfPushed(), so that a screen destroyed in another way,
    // for instance with its parent, does not leave the waiters hanging.
    noteRegistrationWizardClosed();
}

void RegistrationWizardScreen::keyPressEvent(QKeyEvent* event)
{
    // The system's back action never leaves the wizard: it is Back.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        state_->back();
        // An accepted key is not passed on to the parent widgets, which might act on it as well.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void RegistrationWizardScreen::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::BackButton) {
        state_->back();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void RegistrationWizardScreen::closeIfPushed()
{
    // A finished registration has signed the new user in: the sign-in page
    // the wizard may have been opened from is of no use any more, so the
    // user lands on the signed-in home under them all.
    if (state_->completing()) {
        Navigator::instance().popUntilRoot();
        return;
    }
    Navigator::instance().close(this);
}

void RegistrationWizardScreen::showStep()
{
    const RegistrationStep step = state_->currentStep();
    // The view is kept when neither the index nor the step has changed, so a repeated signal does
    // not cost the user the focus or the cursor position. The first call finds no view and always
    // builds one.
    if (view_ && shownIndex_ == state_->stepIndex() && shownStep_ == step) {
        refresh();
        return;
    }
    // Has to be recorded before refresh() is called below: refresh() calls showStep() when these
    // differ from the state, and the two would call each other without end.
    shownIndex_ = state_->stepIndex();
    shownStep_ = step;
    if (view_) {
        body_->removeWidget(view_);
        view_->hide();
        // The step change usually comes from a button inside this very view, whose handler is
        // still on the call stack. Deleting the view at once would pull it away from under that
        // handler.
        view_->deleteLater();
        view_ = nullptr;
    }

    // The callbacks hold the bare pointer; the state and the views all belong to the screen, so
    // the state is there while a step can be used.
    RegistrationWizardScreenState* s = state_;
    auto run = [](QCoro::Task<> task, const char* where) { runInBackground(std::move(task), QString::fromLatin1(where)); };
    auto back = [s] { s->back(); };
    QWidget* view = nullptr;
    switch (step) {
    case RegistrationStep::welcome:
        view = new WelcomeStep(SetupFlow::registration, [s] { s->next(); }, [s] { s->close(); }, this);
        break;
    case RegistrationStep::features:
        view = new FeatureStep(FeatureStep::Actions{[s](const QString& key) { s->toggleBundle(key); },
                                                    [s] { s->selectAllBundles(); }, [s] { s->deselectAllBundles(); },
                                                    [s] { s->next(); }, back},
                               this);
        break;
    case RegistrationStep::theme:
        view = new ThemeStep(ThemeStep::Actions{[s](AppThemeMode m) { s->selectTheme(m); }, [s] { s->next(); }, back}, this);
        break;
    case RegistrationStep::details: {
        DetailsStep::Actions a;
        a.nameEdited = [s](const QString& t) { s->setFullName(t); };
        a.phoneEdited = [s](const QString& t) { s->setPhone(t); };
        a.emailEdited = [s](const QString& t) { s->setEmail(t); };
        a.passwordEdited = [s](const QString& t) { s->setPassword(t); };
        a.confirmPasswordEdited = [s](const QString& t) { s->setConfirmPassword(t); };
        a.toggleHidePassword = [s] { s->toggleObscurePassword(); };
        a.toggleHideConfirm = [s] { s->toggleObscureConfirmPassword(); };
        a.main = [s, run] { run(s->createAccount(), "RegistrationWizardScreenState.createAccount"); };
        a.back = back;
        auto* details = new DetailsStep(SetupFlow::registration, std::move(a), this);
        // Views are built anew on each visit, so the text survives Back only because each edit
        // goes into the state and is put back here. refresh() leaves the text fields alone.
        details->setFullName(s->fullName());
        details->setPhone(s->phone());
        details->setEmail(s->email());
        details->setPassword(s->password());
        details->setConfirmPassword(s->confirmPassword());
        view = details;
        break;
    }
    case RegistrationStep::currency:
        view = new CurrencyStep(SetupFlow::registration,
                                CurrencyStep::Actions{[s](const QString& c) { s->changeCurrency(c); },
                                                      [s](const QString& f) { s->changeFormat(f); },
                                                      [s] { s->saveCurrencyAndNext(); }, [s] { s->next(); }, back},
                                this);
        break;
    case RegistrationStep::otherCurrencies:
        view = new OtherCurrenciesStep(OtherCurrenciesStep::Actions{[s](const QString& c) { s->toggleCurrency(c); },
                                                                    [s] { s->selectAllCurrencies(); },
                                                                    [s] { s->deselectAllCurrencies(); },
                                                                    [s] { s->saveCurrencyAndNext(); }, [s] { s->next(); }, back},
                                       this);
        break;
    case RegistrationStep::household: {
        auto* household = new HouseholdStep(SetupFlow::registration,
                                            HouseholdStep::Actions{[s](const QString& t) { s->setHouseholdName(t); },
                                                                   [s](const QString& t) { s->onCreateHousehold(t); },
                                                                   [s] { s->next(); }, back},
                                            this);
        household->setName(s->householdName());
        view = household;
        break;
    }
    case RegistrationStep::group: {
        GroupStep::Actions a;
        a.nameEdited = [s](const QString& t) { s->setGroupName(t); };
        a.changeType = [s](GroupType t) { s->setGroupType(t); };
        a.create = [s](const QString& t, GroupType type) { s->onCreateGroup(t, type); };
        a.skip = [s] { s->next(); };
        a.back = back;
        auto* group = new GroupStep(SetupFlow::registration, std::move(a), this);
        group->setName(s->groupName());
        view = group;
        break;
    }
    case RegistrationStep::allSet:
        view = new AllSetStep(SetupFlow::registration,
                              AllSetStep::Actions{[s, run] { run(s->complete(), "RegistrationWizardScreenState.complete"); }, back},
                              this);
        break;
    }
    view_ = view;
    body_->addWidget(view_, 1);
    // Gives the new view its current values before it is shown. Returning to the details while the
    // account is still being created, for example, shows them busy again.
    refresh();

    // A short cross-fade; the effect goes once it has run, so that the step
    // is painted directly afterwards.
    auto* effect = new QGraphicsOpacityEffect(view_);
    effect->setOpacity(0.0);
    view_->setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", view_);
    fade->setDuration(250);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    // Clearing the effect also deletes it. The lambda holds this view itself, since view_ may
    // point to another step by then, and the view as context drops the connection if it is
    // destroyed within the 250 ms.
    connect(fade, &QPropertyAnimation::finished, view_, [v = view_] { v->setGraphicsEffect(nullptr); });
    fade_ = fade;
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    view_->show();
    // A field of the new step that already has the focus keeps it.
    if (!focusWidget() || !isAncestorOf(focusWidget()))
        setFocus(Qt::OtherFocusReason);
}

void RegistrationWizardScreen::refresh()
{
    // The view has to match the step before anything is put into it. showStep() records both
    // values and calls back here, where the comparison then holds.
    if (state_->currentStep() != shownStep_ || state_->stepIndex() != shownIndex_) {
        showStep();
        return;
    }
    const RegistrationWizardScreenState* s = state_;
    const int count = int(s->activeSteps().size());
    // The first step shows no progress. The count follows the chosen bundles, so picking both on
    // the features step takes it from 7 to 9 at once.
    dots_->setVisible(s->stepIndex() > 0);
    dots_->setProgress(s->stepIndex(), count);
    // One view is shown at a time, so at most one branch applies. The welcome and household steps
    // have none, as nothing in them depends on changed().
    if (auto* v = qobject_cast<FeatureStep*>(view_))
        v->setSelected(s->selectedBundles());
    else if (auto* v = qobject_cast<ThemeStep*>(view_))
        v->setMode(s->themeMode());
    else if (auto* v = qobject_cast<DetailsStep*>(view_)) {
        v->setObscure(s->obscurePassword(), s->obscureConfirmPassword());
        v->setError(s->detailsError().value_or(QString()), s->detailsErrorField());
        v->setBusy(s->creatingAccount());
    } else if (auto* v = qobject_cast<CurrencyStep*>(view_)) {
        v->setMainCurrency(s->mainCurrency());
        v->setNumberFormat(s->numberFormat());
    } else if (auto* v = qobject_cast<OtherCurrenciesStep*>(view_))
        v->setCurrencies(s->enabledCurrencies(), s->mainCurrency());
    else if (auto* v = qobject_cast<GroupStep*>(view_))
        v->setGroupType(s->groupType());
    else if (auto* v = qobject_cast<AllSetStep*>(view_)) {
        v->setSummary(s->summary());
        v->setFinishing(s->completing());
    }
}

} // namespace orvello
