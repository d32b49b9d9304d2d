#pragma once

#include "app/features/household/household_screen.h"
#include "app/shared/models/relationship.h"
#include "app/shared/models/user.h"
#include "app/shared/themes/app_themes.h"

#include <QColor>
#include <QFrame>
#include <QString>
#include <QVariant>

#include <exception>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;

namespace orvello::household_widgets {

// "Leave household" and its confirmation are orange in every theme.
inline const QColor kLeaveColour = QColor(0xFB, 0x8C, 0x00);

// What a failed call says to the person: a store's refusal without its
// code, anything else as it was thrown.
QString failureText(const std::exception_ptr& failure);

// The household screens' short banner, shown for four seconds.
void banner(const QString& text);

// How a member is named: their display name, else their address.
QString userName(const User& user);

// A row that reacts to a click when it is given something to do.
class ClickableRow : public QFrame {
public:
    explicit ClickableRow(QWidget* parent = nullptr);
    void setOnClick(std::function<void()> onClick);
    bool isClickable() const { return static_cast<bool>(onClick_); }
    void click();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> onClick_;
};

QLabel* styledLabel(const QString& text, TextRole role, QWidget* parent);
QPushButton* actionButton(const QString& text, const char* name, ButtonVariant variant, QWidget* parent);
// A round avatar holding a letter or initials.
QLabel* letterAvatar(const QString& text, const QColor& background, const QColor& foreground, QWidget* parent,
    int diameter = 40);

// The relationship drop-down of the invitation dialogs: the hint "Select
// (optional)" while nothing is chosen, then "Not specified" (data -1) and
// the ten relationships (their enumeration values).
QComboBox* relationshipBox(const std::optional<Relationship>& current, QWidget* parent);
// The choice a drop-down's current data stands for; an invalid value (the
// hint) is no choice.
RelationshipChoice relationshipChoiceOf(const QVariant& data);

} // namespace orvello::household_widgets
