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

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QGraphicsOpacityEffect;
class QPropertyAnimation;
class QVBoxLayout;

namespace platform {
class Auth;
}

namespace orvello {

class LocationService;
class ThemeService;

// What the wizard works with. defaults() gives the app's services; tests
// hand in their own account service and, to see a creation fail, their own
// household or group creation.
struct RegistrationWizardServices {
    // Null when the account service could not start: the account creation
    // then fails with a message saying so.
    std::shared_ptr<platform::Auth> auth;
    ThemeService* theme = nullptr;       // null: ThemeService::instance()
    LocationService* location = nullptr; // null: LocationService::instance()
    // Empty: a HouseholdRepository / GroupRepository made for the call.
    std::function<QCoro::Task<QString>(QString name)> createHousehold;
    std::function<QCoro::Task<QString>(QString name, GroupType type, QString defaultCurrency)> createGroup;

    static RegistrationWizardServices defaults();
};

enum class RegistrationStep { welcome, features, theme, details, currency, otherCurrencies, household, group, allSet };

// The wizard's state and algorithms, without any widget: the steps, the
// choices made, the account creation and the writes that follow it.
class RegistrationWizardScreenState : public QObject {
    Q_OBJECT
public:
    explicit RegistrationWizardScreenState(RegistrationWizardServices services, QObject* parent = nullptr);

    // The opening: the theme in force and, when the location lookup has
    // already finished with a built-in currency, that currency and its
    // format. Starts no lookup.
    void start();

    // ---- Steps
    std::vector<RegistrationStep> activeSteps() const;
    int stepIndex() const { return stepIndex_; }
    RegistrationStep currentStep() const;
    void next();
    // Closes the wizard (closeRequested) from the first step.
    void back();
    // "Sign in" on the welcome step.
    void close();

    // ---- Features and theme
    QStringList selectedBundles() const { return selectedBundles_; }
    void toggleBundle(const QString& key);
    void selectAllBundles();
    void deselectAllBundles();
    AppThemeMode themeMode() const { return themeMode_; }
    // Applies the theme to the whole app at once.
    void selectTheme(AppThemeMode mode);

    // ---- Details
    QString fullName() const { return fullName_; }
    QString phone() const { return phone_; }
    QString email() const { return email_; }
    QString password() const { return password_; }
    QString confirmPassword() const { return confirmPassword_; }
    void setFullName(const QString& text) { fullName_ = text; }
    void setPhone(const QString& text) { phone_ = text; }
    void setEmail(const QString& text) { email_ = text; }
    void setPassword(const QString& text) { password_ = text; }
    void setConfirmPassword(const QString& text) { confirmPassword_ = text; }
    bool obscurePassword() const { return obscurePassword_; }
    bool obscureConfirmPassword() const { return obscureConfirmPassword_; }
    void toggleObscurePassword();
    void toggleObscureConfirmPassword();
    std::optional<QString> detailsError() const { return detailsError_; }
    // The field the error is about; a refusal by the service is the form's.
    DetailsField detailsErrorField() const { return detailsErrorField_; }
    bool creatingAccount() const { return creatingAccount_; }
    // Checks the details and creates the account (or, after a failure
    // further on, carries on with the one this wizard created); resolves
    // when done, never throws.
    QCoro::Task<> createAccount();

    // ---- Currencies
    QString mainCurrency() const { return mainCurrency_; }
    QString numberFormat() const { return numberFormat_; }
    bool formatChosenByHand() const { return formatChosenByHand_; }
    QStringList enabledCurrencies() const { return enabledCurrencies_; }
    void changeCurrency(const QString& code);
    void changeFormat(const QString& format);
    void toggleCurrency(const QString& code);
    void selectAllCurrencies();
    void deselectAllCurrencies();
    // "Next" on either currency step: the writes start, the step moves on.
    void saveCurrencyAndNext();
    // The three currency writes together; a failure is swallowed.
    QCoro::Task<> saveCurrency();

    // ---- Household and group
    QString householdName() const { return householdName_; }
    void setHouseholdName(const QString& text) { householdName_ = text; }
    QString groupName() const { return groupName_; }
    void setGroupName(const QString& text) { groupName_ = text; }
    GroupType groupType() const { return groupType_; }
    void setGroupType(GroupType type);
    // An empty (or all-space) name does nothing; otherwise the creation
    // starts without waiting and the step moves on.
    void onCreateHousehold(const QString& text);
    void onCreateGroup(const QString& text, GroupType type);
    CreationOutcome householdOutcome() const { return householdOutcome_; }
    CreationOutcome groupOutcome() const { return groupOutcome_; }

    // ---- Finish
    SetupSummary summary() const;
    bool completing() const { return completing_; }
    // Records the onboarding as seen and closes; resolves when done.
    QCoro::Task<> complete();

signals:
    void changed();
    void stepChanged();
    void closeRequested();

private:
    void setStepIndex(int index);
    QCoro::Task<> doCreateHousehold(QString name, int attempt);
    QCoro::Task<> doCreateGroup(QString name, GroupType type, QString currency, int attempt);

    RegistrationWizardServices services_;
    int stepIndex_ = 0;
    QStringList selectedBundles_;
    AppThemeMode themeMode_ = AppThemeMode::light;
    QString fullName_;
    QString phone_;
    QString email_;
    QString password_;
    QString confirmPassword_;
    bool obscurePassword_ = true;
    bool obscureConfirmPassword_ = true;
    std::optional<QString> detailsError_;
    DetailsField detailsErrorField_ = DetailsField::form;
    bool creatingAccount_ = false;
    QString mainCurrency_ = QStringLiteral("GBP");
    QString numberFormat_ = QStringLiteral("ukUs");
    bool formatChosenByHand_ = false;
    QStringList enabledCurrencies_;
    QString householdName_;
    CreationOutcome householdOutcome_ = CreationOutcome::none;
    int householdAttempt_ = 0;
    QString groupName_;
    GroupType groupType_ = GroupType::trip;
    CreationOutcome groupOutcome_ = CreationOutcome::none;
    int groupAttempt_ = 0;
    bool completing_ = false;
    // The account this wizard signed up, so that pressing "Create my
    // account" again after a later failure goes on with it.
    QString createdUid_;
    QString createdEmail_;
};

class ProgressDots;

// Creates a new account step by step and sets it up. Escape (and the
// mouse's back button) runs Back instead of leaving: only the first step's
// Back, "Sign in" and the last step's "Let's go!" close it.
class RegistrationWizardScreen : public QWidget {
    Q_OBJECT
public:
    explicit RegistrationWizardScreen(RegistrationWizardServices services = RegistrationWizardServices::defaults(),
                                      QWidget* parent = nullptr);
    ~RegistrationWizardScreen() override;

    RegistrationWizardScreenState* state() const { return state_; }
    // The view of the step shown.
    QWidget* stepView() const { return view_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void showStep();
    void refresh();
    void closeIfPushed();

    RegistrationWizardScreenState* state_ = nullptr;
    ProgressDots* dots_ = nullptr;
    QVBoxLayout* body_ = nullptr;
    QWidget* view_ = nullptr;
    int shownIndex_ = -1;
    RegistrationStep shownStep_ = RegistrationStep::welcome;
    QPointer<QPropertyAnimation> fade_;
};

} // namespace orvello
