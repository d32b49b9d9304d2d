#pragma once

#include "app/features/net_worth/screens/net_worth_screen_state.h"
#include "app/shared/widgets/app_dialog.h"

#include <QPointer>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;

namespace orvello {

class Spinner;

// "Add Asset", "Add Debt" or "Add Potential Liability": name, type of that
// kind, amount and notes. It closes once the item is stored; a failure keeps
// it open with what was typed.
class NetWorthAddItemDialog : public AppDialog {
    Q_OBJECT
public:
    NetWorthAddItemDialog(NetWorthKind kind, NetWorthScreenState* state, QWidget* parent = nullptr);

    static QString titleFor(NetWorthKind kind);
    static QString amountLabelFor(NetWorthKind kind);
    // The types offered, in table order, and the one preselected.
    static std::vector<NetWorthItemType> typesFor(NetWorthKind kind);
    static NetWorthItemType preselectedFor(NetWorthKind kind);

    QLineEdit* nameField() const { return name_; }
    QLabel* nameError() const { return nameError_; }
    QComboBox* typeField() const { return type_; }
    QLineEdit* amountField() const { return amount_; }
    QTextEdit* notesField() const { return notes_; }
    QPushButton* addItemButton() const { return add_; }
    QPushButton* cancelButton() const { return cancel_; }
    bool isSaving() const { return saving_; }

    // What "Add" does.
    QCoro::Task<> submit();

private:
    void setSaving(bool saving);

    NetWorthKind kind_;
    QPointer<NetWorthScreenState> state_;
    QLineEdit* name_ = nullptr;
    QLabel* nameError_ = nullptr;
    QComboBox* type_ = nullptr;
    QLineEdit* amount_ = nullptr;
    QTextEdit* notes_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* cancel_ = nullptr;
    Spinner* spinner_ = nullptr;
    bool saving_ = false;
};

} // namespace orvello
