#pragma once

#include "app/features/shopping/models/shopping_period.h"
#include "app/features/shopping/models/shopping_template.h"
#include "app/features/shopping/repositories/shopping_repository.h"
#include "app/features/shopping/screens/shopping_home_state.h"

#include <QMetaType>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace orvello {

class AppDialog;

// What a creation dialog made, for the screen it opens next.
struct ShoppingCreated {
    QString id;
    QString name;
    QString shopName;
    ShoppingPeriod period = ShoppingPeriod::weekly;
    std::optional<QString> householdId;
};

// "Load from template" offers each as "Weekly shop (Tesco)".
QString shoppingTemplateEntryText(const ShoppingTemplate& item);

// The working values of "New shopping list" and its write, without widgets.
class ShoppingNewListState : public QObject {
    Q_OBJECT
public:
    // `householdId` is the home's argument (the dialog starts on it);
    // `workingHouseholdId` the household "Household" chooses.
    ShoppingNewListState(ShoppingRepository repository, std::optional<QString> householdId,
        std::optional<QString> workingHouseholdId, std::vector<ShoppingTemplate> templates,
        std::vector<ShoppingGroupChoice> groups, QObject* parent = nullptr);

    const QString& listName() const { return listName_; }
    const QString& shopName() const { return shopName_; }
    ShoppingPeriod period() const { return period_; }
    bool loadFromTemplate() const { return loadFromTemplate_; }
    const std::optional<ShoppingTemplate>& chosenTemplate() const { return chosen_; }
    const std::optional<QString>& householdId() const { return householdId_; }
    const std::optional<QString>& groupId() const { return groupId_; }
    const std::optional<QString>& groupName() const { return groupName_; }
    bool isSaving() const { return saving_; }
    const std::vector<ShoppingTemplate>& templates() const { return templates_; }
    const std::vector<ShoppingGroupChoice>& groups() const { return groups_; }

    bool showsTemplateSwitch() const { return !templates_.empty(); }
    bool showsHouseholdChoice() const { return workingHouseholdId_.has_value(); }
    bool showsGroupField() const { return !groups_.empty(); }

    void setListName(const QString& text);
    void setShopName(const QString& text);
    void setPeriod(ShoppingPeriod period);
    // Off forgets the chosen template.
    void setLoadFromTemplate(bool on);
    // Fills the empty texts from the template and always takes its period.
    void chooseTemplate(const QString& templateId);
    void chooseHousehold(bool household);
    // None is "None".
    void chooseGroup(const std::optional<QString>& groupId);

    // The new list, or nothing: a blank name or shop writes nothing, and a
    // failed write clears saving so the buttons work again.
    QCoro::Task<std::optional<ShoppingCreated>> create();

signals:
    // Texts, period, choices or saving changed.
    void changed();

private:
    ShoppingRepository repository_;
    std::optional<QString> workingHouseholdId_;
    std::vector<ShoppingTemplate> templates_;
    std::vector<ShoppingGroupChoice> groups_;
    QString listName_;
    QString shopName_;
    ShoppingPeriod period_ = ShoppingPeriod::weekly;
    bool loadFromTemplate_ = false;
    std::optional<ShoppingTemplate> chosen_;
    std::optional<QString> householdId_;
    std::optional<QString> groupId_;
    std::optional<QString> groupName_;
    bool saving_ = false;
};

// "New template": the same texts, period and household choice.
class ShoppingNewTemplateState : public QObject {
    Q_OBJECT
public:
    ShoppingNewTemplateState(ShoppingRepository repository, std::optional<QString> householdId,
        std::optional<QString> workingHouseholdId, QObject* parent = nullptr);

    const QString& templateName() const { return templateName_; }
    const QString& shopName() const { return shopName_; }
    ShoppingPeriod period() const { return period_; }
    const std::optional<QString>& householdId() const { return householdId_; }
    bool showsHouseholdChoice() const { return workingHouseholdId_.has_value(); }
    // "Create" is disabled meanwhile, so a second press writes no second
    // template.
    bool isSaving() const { return saving_; }

    void setTemplateName(const QString& text);
    void setShopName(const QString& text);
    void setPeriod(ShoppingPeriod period);
    void chooseHousehold(bool household);

    QCoro::Task<std::optional<ShoppingCreated>> create();

signals:
    void changed();

private:
    ShoppingRepository repository_;
    std::optional<QString> workingHouseholdId_;
    QString templateName_;
    QString shopName_;
    ShoppingPeriod period_ = ShoppingPeriod::weekly;
    std::optional<QString> householdId_;
    bool saving_ = false;
};

// "Copy template" of one source template.
class ShoppingCopyTemplateState : public QObject {
    Q_OBJECT
public:
    enum class Target { personal, household };

    ShoppingCopyTemplateState(ShoppingRepository repository, ShoppingTemplate source,
        std::optional<QString> userHouseholdId, QObject* parent = nullptr);

    const ShoppingTemplate& source() const { return source_; }
    const QString& templateName() const { return templateName_; }
    const QString& shopName() const { return shopName_; }
    ShoppingPeriod period() const { return period_; }
    Target target() const { return target_; }
    // "My household templates" is offered only to a user with a household.
    bool offersHousehold() const { return userHouseholdId_.has_value(); }
    bool isSaving() const { return saving_; }

    void setTemplateName(const QString& text);
    void setShopName(const QString& text);
    void setPeriod(ShoppingPeriod period);
    void setTarget(Target target);

    QCoro::Task<std::optional<ShoppingCreated>> copy();

signals:
    void changed();

private:
    ShoppingRepository repository_;
    ShoppingTemplate source_;
    std::optional<QString> userHouseholdId_;
    QString templateName_;
    QString shopName_;
    ShoppingPeriod period_;
    Target target_ = Target::personal;
    bool saving_ = false;
};

// The dialogs over their states; each takes its state and resolves with
// what it made, or nothing when cancelled or dismissed. Failed writes keep
// the dialog open.
AppDialog* buildNewShoppingListDialog(ShoppingNewListState* state, QWidget* parent);
AppDialog* buildNewShoppingTemplateDialog(ShoppingNewTemplateState* state, QWidget* parent);
AppDialog* buildCopyShoppingTemplateDialog(ShoppingCopyTemplateState* state, QWidget* parent);
QCoro::Task<std::optional<ShoppingCreated>> showShoppingCreateDialog(AppDialog* dialog);

// A template's details as "Edit template" and "Create list from template"
// take them: a name, the shop picker and the period. Each press of the
// confirm button runs `confirm` with the entries as typed, both buttons
// disabled and the confirm button spinning meanwhile; true closes the
// dialog (resolving true), false or a failure keeps it open with its
// entries. Enter in the name field presses the confirm button.
using ShoppingDetailsConfirm = std::function<QCoro::Task<bool>(QString name, QString shopName, ShoppingPeriod period)>;
struct ShoppingDetailsForm {
    QString title;
    QString nameLabel;
    QString confirmText;
    QString name;
    QString shopName;
    ShoppingPeriod period = ShoppingPeriod::weekly;
};
AppDialog* buildShoppingDetailsDialog(ShoppingDetailsForm form, ShoppingDetailsConfirm confirm, QWidget* parent);

} // namespace orvello

Q_DECLARE_METATYPE(orvello::ShoppingCreated)
