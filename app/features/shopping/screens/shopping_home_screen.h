#pragma once

#include <QString>
#include <QWidget>

#include <optional>

namespace orvello {

// The shopping lists' entry: Active, Templates and Archived tabs; without a
// household id the user's own documents, with one that household's.
class ShoppingHomeScreen : public QWidget {
    Q_OBJECT
public:
    explicit ShoppingHomeScreen(std::optional<QString> householdId = std::nullopt, QWidget* parent = nullptr);
    ~ShoppingHomeScreen() override;

    const std::optional<QString>& householdId() const { return householdId_; }

private:
    std::optional<QString> householdId_;
};

} // namespace orvello
