#pragma once

#include "app/features/budget/widgets/budget_tracker_texts.h"
#include "app/shared/widgets/card.h"

#include <QList>

class QLabel;
class QMenu;

namespace orvello {

class BudgetForecastBar;

// One budget category on the tracker: its label and alert mark, what was
// spent against its limit, the forecast bar and up to three status lines.
// A click, Enter or the menu's "Set limit…" asks to edit it; the menu's
// "Clear" (only while it has a stored setting) asks to clear it.
class BudgetCategoryRow : public Card {
    Q_OBJECT
public:
    explicit BudgetCategoryRow(const QString& categoryId, QWidget* parent = nullptr);

    // Redraws the row in place.
    void setTexts(const BudgetCategoryRowTexts& texts, bool hasStoredSetting);

    const QString& categoryId() const { return categoryId_; }
    QLabel* labelLabel() const { return label_; }
    QLabel* markLabel() const { return mark_; }
    QLabel* spentLabel() const { return spent_; }
    QLabel* limitLabel() const { return limit_; }
    QLabel* pencilLabel() const { return pencil_; }
    BudgetForecastBar* bar() const { return bar_; }
    // The status lines shown, top to bottom.
    QList<QLabel*> shownLines() const;
    BudgetRowMark mark() const { return markKind_; }
    bool spentIsRed() const { return spentRed_; }

    // The row's menu as it would open now; the caller owns it.
    QMenu* buildMenu(QWidget* parent);

signals:
    void editRequested(const QString& categoryId);
    void clearRequested(const QString& categoryId);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString categoryId_;
    QLabel* label_ = nullptr;
    QLabel* mark_ = nullptr;
    QLabel* spent_ = nullptr;
    QLabel* limit_ = nullptr;
    QLabel* pencil_ = nullptr;
    BudgetForecastBar* bar_ = nullptr;
    QList<QLabel*> lines_;
    BudgetRowMark markKind_ = BudgetRowMark::none;
    bool spentRed_ = false;
    bool hasStoredSetting_ = false;
};

} // namespace orvello
