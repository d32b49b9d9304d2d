#pragma once

#include "app/features/auth/setup_steps.h"
#include "app/shared/models/group_type.h"
#include "app/shared/themes/app_theme_mode.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QStackedWidget;

namespace platform {
class Auth;
}

namespace orvello {

class ThemeService;

// The onboarding's steps, in order; activeSteps() says which are shown.
enum class OnboardingStep { welcome, features, theme, details, currency, household, group, allSet };

// What the onboarding works with. defaults() takes the app's services; tests
// hand in their own (a failing group creation, a short wait for a user).
struct OnboardingServices {
    std::shared_ptr<platform::Auth> auth;
    // The theme the whole app follows; the process-wide one when null.
    ThemeService* theme = nullptr;
    std::function<QCoro::Task<QString>(QString name)> createHousehold;
    std::function<QCoro::Task<QString>(QString name, GroupType type, QString defaultCurrency)> createGroup;
    // How long the prefill waits for a sign-in that is still completing.
    std::chrono::milliseconds userWait{5000};

    static OnboardingServices defaults();
};

// The first settings of an account that exists already: feature bundles,
// theme, name and phone, main currency and number format, and (as the
// bundles ask) a household and a first group, ending on a summary. Each
// step's choices are stored, without waiting, when the user leaves the step
// forwards. Works without any widget.
class OnboardingScreenState : public QObject {
    Q_OBJECT
public:
    explicit OnboardingScreenState(OnboardingServices services, QObject* parent = nullptr);

    // The opening sequence: the prefill, started without waiting.
    void start();
    // The prefill has ended, and no save or creation is still running
    // (tests wait for these).
    bool prefillFinished() const { return *prefillFinished_; }
    int pendingWork() const { return pendingWork_; }

    // ---- What is shown
    std::vector<OnboardingStep> activeSteps() const;
    int stepIndex() const { return stepIndex_; }
    OnboardingStep currentStep() const;
    const QStringList& selectedBundles() const { return selectedBundles_; }
    AppThemeMode themeMode() const { return themeMode_; }
    QString fullName() const { return fullName_; }
    QString phone() const { return phone_; }
    QString mainCurrency() const { return mainCurrency_; }
    QString numberFormat() const { return numberFormat_; }
    bool formatChosenByHand() const { return formatChosenByHand_; }
    const QStringList& enabledCurrencies() const { return enabledCurrencies_; }
    QString householdName() const { return householdName_; }
    QString groupName() const { return groupName_; }
    GroupType groupType() const { return groupType_; }
    CreationOutcome householdOutcome() const { return householdOutcome_; }
    CreationOutcome groupOutcome() const { return groupOutcome_; }
    bool finishing() const { return finishing_; }
    const QStringList& existingGroupNames() const { return existingGroupNames_; }
    bool hasHousehold() const { return hasHousehold_; }
    // The signed-in account's address, read afresh at each call.
    QString accountEmail() const;
    SetupSummary summary() const;

    // ---- Fields, as typed
    void setFullName(const QString& text);
    void setPhone(const QString& text);
    void setHouseholdName(const QString& text) { householdName_ = text; }
    void setGroupName(const QString& text) { groupName_ = text; }

    // ---- Moving
    void next();
    void back();
    // The features step's back: to the welcome step.
    void goToWelcome();

    // ---- The steps' actions
    void toggleBundle(const QString& key);
    void selectAllBundles();
    void deselectAllBundles();
    // "Continue" on the features step.
    void continueFromFeatures();
    // A theme card: the whole app takes it at once.
    void pickTheme(AppThemeMode mode);
    // "Next" on the theme step.
    void continueFromTheme();
    // "Next" on the details step.
    void continueFromDetails();
    void chooseCurrency(const QString& code);
    void chooseFormat(const QString& format);
    // "Next" on the currency step.
    void continueFromCurrency();
    // "Skip for now" on any step that has it: nothing stored.
    void skip() { next(); }
    // "Create household" with the field's text as typed.
    void createHousehold(const QString& name);
    void chooseGroupType(GroupType type);
    // "Create group" with the field's text as typed and the chosen type.
    void createGroup(const QString& name, GroupType type);
    // "Let's go!": records the onboarding as seen, then asks to close.
    QCoro::Task<> complete();

    // Each store operation runs in the background; these are the tasks
    // behind them, awaited by tests and by nobody else.
    QCoro::Task<> applyFeatureConfig();
    QCoro::Task<> saveTheme();
    QCoro::Task<> saveProfile();
    QCoro::Task<> saveCurrency();

signals:
    // The step shown changed (or the list of steps did).
    void stepChanged();
    // Anything else the steps show changed.
    void changed();
    // The prefill put text into the name or phone field.
    void fieldsChanged();
    // "Let's go!" has done its part: the page closes.
    void closeRequested();
    // A background save or creation ended (tests wait for these).
    void backgroundWorkDone();

private:
    QCoro::Task<> prefillProfile();
    QCoro::Task<> runCreation(bool household, int generation, QString name, GroupType type, QString currency);
    // Recomputes the steps after a change to `change` and keeps the index
    // inside them, on the same step where it is still offered.
    void reshapeSteps(const std::function<void()>& change);
    void runSave(QCoro::Task<> task, QString where);
    void setSelection(QStringList keys);

    OnboardingServices services_;
    ThemeService* theme_ = nullptr;

    int stepIndex_ = 0;
    QStringList selectedBundles_;
    // The selection was changed during this visit.
    bool selectionChanged_ = false;
    AppThemeMode themeMode_;
    QString fullName_;
    QString phone_;
    QString mainCurrency_ = QStringLiteral("GBP");
    QString numberFormat_ = QStringLiteral("ukUs");
    bool formatChosenByHand_ = false;
    QStringList enabledCurrencies_;
    QString householdName_;
    CreationOutcome householdOutcome_ = CreationOutcome::none;
    int householdGeneration_ = 0;
    QString groupName_;
    GroupType groupType_ = GroupType::home;
    CreationOutcome groupOutcome_ = CreationOutcome::none;
    int groupGeneration_ = 0;
    bool finishing_ = false;
    QStringList existingGroupNames_;
    bool hasHousehold_ = false;
    bool started_ = false;
    int pendingWork_ = 0;
    std::shared_ptr<bool> prefillFinished_ = std::make_shared<bool>(false);
};

// The onboarding page: progress dots from the second step on and the view
// of the current step, cross-faded on each change. The system back action
// (Escape, the back key) closes it at once.
class OnboardingScreen : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingScreen(OnboardingServices services, QWidget* parent = nullptr);
    explicit OnboardingScreen(QWidget* parent = nullptr);

    OnboardingScreenState* state() const { return state_; }
    // The view of the step shown.
    QWidget* currentStepView() const { return current_; }
    ProgressDots* dots() const { return dots_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildStep(OnboardingStep step);
    void showStep();
    void refresh();
    void refreshFields();
    void closePage();

    OnboardingScreenState* state_ = nullptr;
    ProgressDots* dots_ = nullptr;
    QStackedWidget* host_ = nullptr;
    QPointer<QWidget> current_;
    int shownIndex_ = -1;
    std::optional<OnboardingStep> shownStep_;
    bool started_ = false;
};

} // namespace orvello
