#pragma once

#include <QString>
#include <QWidget>

#include <optional>

namespace orvello {

// Every to-do list the user sees, or a household's lists, as hand-ordered
// cards.
class ToDoHomeScreen : public QWidget {
    Q_OBJECT
public:
    explicit ToDoHomeScreen(std::optional<QString> householdId = std::nullopt, QWidget* parent = nullptr);
};

} // namespace orvello
