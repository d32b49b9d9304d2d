#pragma once

#include "app/features/settings/widgets/settings_section.h"

#include <QHash>
#include <QStringList>

class QAbstractButton;
class QLineEdit;
class QPushButton;

namespace orvello {

class MyCurrenciesState;
class Spinner;
class WrapRow;

// "My Currencies": which currencies the app offers, and the user's own
// currencies the built-in list lacks. Loads when built; saves each change.
// Names for tests: "currencySearch", "currencyChip_<code>", "selectAllButton",
// "deselectAllButton", "addCustomButton", "manageCustomButton"; in the add
// dialog "codeField", "symbolField", "nameField", "suggestionList",
// "addError"; in the manage dialog "remove_<code>".
class MyCurrenciesSection : public SettingsSection {
    Q_OBJECT
public:
    explicit MyCurrenciesSection(QWidget* parent = nullptr);

    MyCurrenciesState* state() const { return state_; }

private:
    void refresh();
    void rebuildChips();
    void updateChips();
    void showAddCurrencyDialog();
    void showManageCustomCurrenciesDialog();

    MyCurrenciesState* state_ = nullptr;
    Spinner* spinner_ = nullptr;
    QWidget* content_ = nullptr;
    QLineEdit* search_ = nullptr;
    QWidget* chipSlot_ = nullptr;
    WrapRow* chips_ = nullptr;
    QHash<QString, QAbstractButton*> chipByCode_;
    QStringList shownCodes_;
    QPushButton* manage_ = nullptr;
};

} // namespace orvello
