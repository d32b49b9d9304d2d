#pragma once

#include "app/shared/models/group_type.h"
#include "app/shared/themes/app_theme_mode.h"

#include <QAbstractButton>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <map>
#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace orvello {

class ChoiceCard;
class Chip;
class Spinner;
class WrapRow;

// The step views shared by the registration wizard and the first-run
// onboarding. They hold no state of their own: each shows what its screen
// hands it through setters (which touch the widgets in place, so a field
// being typed in keeps its focus and cursor) and reports every action
// through the callbacks it was built with. Buttons, fields and rows carry
// object names (listed beside each view) so that tests can find them.

// Which screen a step is built for; the onboarding works on an account that
// exists already, so some steps show less or differ in wording.
enum class SetupFlow { registration, onboarding };

// What became of a household or group the user asked for: not asked, being
// created, created, or refused. The summary only claims what happened.
enum class CreationOutcome { none, pending, created, failed };

using Action = std::function<void()>;
using TextAction = std::function<void(const QString&)>;

// Back (left), "Skip for now" (right, only with a skip action) and the
// full-width main button. While busy the main button shows a white ring in
// place of its label and is disabled; Back and Skip stay enabled.
// Names: "backButton", "skipButton", "mainButton".
class StepFooter : public QWidget {
    Q_OBJECT
public:
    StepFooter(const QString& label, Action main, Action skip, Action back, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    void setBusy(bool busy);
    bool isBusy() const { return busy_; }
    // Another skip action (an empty one hides "Skip for now").
    void setSkip(Action skip);
    void setMain(Action main);

    QPushButton* mainButton() const { return main_; }
    QPushButton* backButton() const { return back_; }
    QPushButton* skipButton() const { return skip_; }

private:
    QPushButton* back_ = nullptr;
    QPushButton* skip_ = nullptr;
    QPushButton* main_ = nullptr;
    Spinner* ring_ = nullptr;
    QString label_;
    Action mainAction_;
    Action skipAction_;
    bool busy_ = false;
};

// Where the user stands: checks before the current step, a filled dot at
// it, outlined dots after it.
class ProgressDots : public QWidget {
    Q_OBJECT
public:
    explicit ProgressDots(QWidget* parent = nullptr);

    void setProgress(int index, int count);
    int index() const { return index_; }
    int count() const { return count_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int index_ = 0;
    int count_ = 0;
};

// One number-format choice: a sample figure above its caption. Every tap
// calls the action, selected or not.
class FormatChip : public QAbstractButton {
    Q_OBJECT
public:
    FormatChip(const QString& sample, const QString& caption, Action tap, QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    QString sample() const { return sample_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString sample_;
    QString caption_;
    bool selected_ = false;
};

// One line of the summary: an icon and a text; `error` draws the text in
// the error colour (a creation that failed).
class SummaryRow : public QWidget {
    Q_OBJECT
public:
    SummaryRow(const QString& iconName, const QString& text, QWidget* parent = nullptr);

    void setText(const QString& text, bool error = false);
    QString text() const;
    bool isError() const { return error_; }

private:
    QLabel* icon_ = nullptr;
    QLabel* text_ = nullptr;
    bool error_ = false;
};

// The first step: the product, "Get started" and (registration only)
// "Already have an account?" with "Sign in".
// Names: "startButton", "signInButton".
class WelcomeStep : public QWidget {
    Q_OBJECT
public:
    WelcomeStep(SetupFlow flow, Action start, Action signIn, QWidget* parent = nullptr);
};

// The six bundles as cards; select all / deselect all; the nothing-selected
// note. Names: "bundleCard_<key>", "selectAllButton" (its text says which),
// "nothingSelectedNote", and the footer's.
class FeatureStep : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        TextAction toggle;
        Action selectAll;
        Action deselectAll;
        Action next; // "Continue"
        Action back;
    };
    explicit FeatureStep(Actions actions, QWidget* parent = nullptr);

    void setSelected(const QStringList& keys);
    StepFooter* footer() const { return footer_; }

private:
    Actions actions_;
    std::map<QString, ChoiceCard*> cards_;
    QPushButton* selectAll_ = nullptr;
    QLabel* nothingNote_ = nullptr;
    StepFooter* footer_ = nullptr;
    bool allSelected_ = false;
};

// The four theme cards. Names: "themeCard_<mode name>" and the footer's.
class ThemeStep : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(AppThemeMode)> select;
        Action next;
        Action back;
    };
    explicit ThemeStep(Actions actions, QWidget* parent = nullptr);

    void setMode(AppThemeMode mode);
    StepFooter* footer() const { return footer_; }

private:
    std::map<AppThemeMode, ChoiceCard*> cards_;
    StepFooter* footer_ = nullptr;
};

// The field a details error is about, so that the line stands under it;
// `form` is for a refusal of the whole (the service's), under the last field.
enum class DetailsField { fullName, email, password, confirmation, form };

// Name and phone for both flows; the account part (e-mail, password twice,
// the hint, the error line) for registration only; the onboarding shows the
// signed-in address in a read-only "Email" box instead, when it has one.
// Registration's footer is "Create my account" without skip; the
// onboarding's is "Next" with skip.
// Names: "fullNameField", "phoneField", "emailField", "passwordField",
// "confirmPasswordField", "passwordVisibility", "confirmVisibility",
// "detailsError", "accountEmailBox", and the footer's.
class DetailsStep : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        TextAction nameEdited;
        TextAction phoneEdited;
        TextAction emailEdited;           // registration
        TextAction passwordEdited;        // registration
        TextAction confirmPasswordEdited; // registration
        Action toggleHidePassword;        // registration
        Action toggleHideConfirm;         // registration
        Action main; // "Create my account" / "Next"
        Action skip; // onboarding
        Action back;
    };
    DetailsStep(SetupFlow flow, Actions actions, QWidget* parent = nullptr);

    // Each setter leaves a field alone when it already holds the text.
    void setFullName(const QString& text);
    void setPhone(const QString& text);
    void setEmail(const QString& text);
    void setPassword(const QString& text);
    void setConfirmPassword(const QString& text);
    void setObscure(bool password, bool confirmation);
    // Empty hides the line; otherwise it stands under `field`.
    void setError(const QString& text, DetailsField field = DetailsField::form);
    void setBusy(bool busy);
    // Onboarding: the signed-in account's address; empty hides the box.
    void setAccountEmail(const QString& email);

    QLineEdit* fullNameField() const { return name_; }
    QLineEdit* phoneField() const { return phone_; }
    QLineEdit* emailField() const { return email_; }
    QLineEdit* passwordField() const { return password_; }
    QLineEdit* confirmPasswordField() const { return confirm_; }
    StepFooter* footer() const { return footer_; }

private:
    QLineEdit* name_ = nullptr;
    QLineEdit* phone_ = nullptr;
    QLineEdit* email_ = nullptr;
    QLineEdit* password_ = nullptr;
    QLineEdit* confirm_ = nullptr;
    QAction* passwordEye_ = nullptr;
    QAction* confirmEye_ = nullptr;
    QLabel* error_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QWidget* accountEmailBox_ = nullptr;
    QLabel* accountEmail_ = nullptr;
    StepFooter* footer_ = nullptr;
};

// The main currency and the number format. Names: "mainCurrencyBox",
// "formatChip_ukUs", "formatChip_european", and the footer's.
class CurrencyStep : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        TextAction changeCurrency;
        TextAction changeFormat;
        Action next;
        Action skip;
        Action back;
    };
    CurrencyStep(SetupFlow flow, Actions actions, QWidget* parent = nullptr);

    void setMainCurrency(const QString& code);
    void setNumberFormat(const QString& format);
    StepFooter* footer() const { return footer_; }
    QComboBox* currencyBox() const { return box_; }

private:
    Actions actions_;
    QComboBox* box_ = nullptr;
    FormatChip* ukUs_ = nullptr;
    FormatChip* european_ = nullptr;
    StepFooter* footer_ = nullptr;
    bool updating_ = false;
};

// A chip per built-in currency; the main currency's is selected and
// disabled. Names: "currencyChip_<code>", "selectAllButton", and the
// footer's.
class OtherCurrenciesStep : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        TextAction toggle;
        Action selectAll;
        Action deselectAll;
        Action next;
        Action skip;
        Action back;
    };
    explicit OtherCurrenciesStep(Actions actions, QWidget* parent = nullptr);

    void setCurrencies(const QStringList& enabled, const QString& mainCurrency);
    StepFooter* footer() const { return footer_; }

private:
    Actions actions_;
    std::map<QString, Chip*> chips_;
    QPushButton* selectAll_ = nullptr;
    StepFooter* footer_ = nullptr;
    bool allEnabled_ = false;
};

// The household name. The onboarding adds a "Create household" button under
// the field. Names: "householdNameField", "inlineCreateButton"
// (onboarding), and the footer's.
class HouseholdStep : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        TextAction nameEdited;
        TextAction create; // the field's text as typed
        Action skip;
        Action back;
    };
    HouseholdStep(SetupFlow flow, Actions actions, QWidget* parent = nullptr);

    void setName(const QString& text);
    QLineEdit* nameField() const { return name_; }
    StepFooter* footer() const { return footer_; }

private:
    QLineEdit* name_ = nullptr;
    StepFooter* footer_ = nullptr;
};

// The first group: name and type (the create form). The onboarding shows
// the list form instead while it is given existing group names: "Your
// groups", the names, and a "Continue" footer without skip.
// Names: "groupNameField", "groupTypeBox", "existingGroupsList", and the
// footer's.
class GroupStep : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        TextAction nameEdited;
        std::function<void(GroupType)> changeType;
        std::function<void(const QString&, GroupType)> create; // name as typed
        Action skip;
        Action back;
        Action next; // onboarding's list form: "Continue"
    };
    GroupStep(SetupFlow flow, Actions actions, QWidget* parent = nullptr);

    void setName(const QString& text);
    void setGroupType(GroupType type);
    // Onboarding: non-empty switches to the list form.
    void setExistingGroups(const QStringList& names);

    QLineEdit* nameField() const { return name_; }
    QComboBox* typeBox() const { return type_; }
    StepFooter* footer() const { return footer_; }
    bool showsList() const;

private:
    Actions actions_;
    QStackedWidget* forms_ = nullptr;
    QLineEdit* name_ = nullptr;
    QComboBox* type_ = nullptr;
    QLabel* listLead_ = nullptr;
    QVBoxLayout* listRows_ = nullptr;
    StepFooter* footer_ = nullptr;
    QStringList existing_;
    bool updating_ = false;
};

// What the summary shows. The e-mail row and Back are registration's only.
struct SetupSummary {
    QString fullName; // trimmed; empty leaves the row out
    QString email;    // trimmed
    QString mainCurrency;
    QStringList selectedBundles;
    CreationOutcome household = CreationOutcome::none;
    CreationOutcome group = CreationOutcome::none;
};

// Texts of the household and group rows for each outcome (empty: no row).
QString householdSummaryText(CreationOutcome outcome);
QString groupSummaryText(CreationOutcome outcome);

// The closing summary. Names: "summaryRow_name", "summaryRow_email",
// "summaryRow_currency", "summaryRow_household", "summaryRow_group",
// "summaryRow_noFeatures", "featuresCaption", "featureChip_<key>",
// "backButton" (registration), "finishButton".
class AllSetStep : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        Action finish;
        Action back; // registration
    };
    AllSetStep(SetupFlow flow, Actions actions, QWidget* parent = nullptr);

    void setSummary(const SetupSummary& summary);
    void setFinishing(bool finishing);

    QPushButton* finishButton() const { return finish_; }
    QPushButton* backButton() const { return back_; }

private:
    SetupFlow flow_;
    SummaryRow* name_ = nullptr;
    SummaryRow* email_ = nullptr;
    SummaryRow* currency_ = nullptr;
    SummaryRow* household_ = nullptr;
    SummaryRow* group_ = nullptr;
    SummaryRow* noFeatures_ = nullptr;
    QLabel* featuresCaption_ = nullptr;
    WrapRow* featureChips_ = nullptr;
    QStringList shownBundles_;
    QPushButton* back_ = nullptr;
    QPushButton* finish_ = nullptr;
    Spinner* ring_ = nullptr;
};

} // namespace orvello
