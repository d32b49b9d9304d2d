#pragma once

#include "app/features/budget/models/budget_figures.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace orvello {

// What the tracker writes about its figures, worked out without widgets so
// that a row, a banner or the summary reads the same wherever it is drawn.

// The colours the tracker's lines are written in.
enum class BudgetTone { plain, grey, darkGrey, red, orange, darkOrange, green, teal };
QColor budgetToneColour(BudgetTone tone);

// One line of text in its colour; a small one is set a point smaller.
struct BudgetLine {
    QString text;
    BudgetTone tone = BudgetTone::grey;
    bool small = false;
    friend bool operator==(const BudgetLine&, const BudgetLine&) = default;
};

// The icon beside a category's label.
enum class BudgetRowMark { none, forecastOver, nearLimit };

// A forecast bar's three amounts; no bar when the limit is not above 0.
struct BudgetBarFigures {
    double spent = 0;
    double forecast = 0;
    double limit = 0;
    friend bool operator==(const BudgetBarFigures&, const BudgetBarFigures&) = default;
};

struct BudgetCategoryRowTexts {
    QString categoryId;
    QString label;
    BudgetRowMark mark = BudgetRowMark::none;
    QString spent;
    bool spentOverLimit = false;
    // " / £100.00", empty without a limit.
    QString limit;
    bool hasLimit = false;
    BudgetBarFigures bar;
    // At most three.
    std::vector<BudgetLine> lines;
};
BudgetCategoryRowTexts budgetCategoryRowTexts(const BudgetFigures& figures, const QString& categoryId);

// The kinds of alert banner, in the order they are shown.
enum class BudgetBannerKind { forecast, threshold, anomaly };

struct BudgetBannerTexts {
    BudgetBannerKind kind = BudgetBannerKind::forecast;
    QString title;
    QStringList lines;
};
// One per alert rule that lists a category, in banner order.
std::vector<BudgetBannerTexts> budgetBannerTexts(const BudgetFigures& figures);

struct BudgetSummaryRow {
    QString label;
    QString amount;
    BudgetTone tone = BudgetTone::darkGrey;
};

struct BudgetSummaryTexts {
    QString totalSpent;
    std::optional<BudgetSummaryRow> forecast;
    std::optional<BudgetSummaryRow> projection;
    // "Budget: £…" and its remaining or over line, with the bar, when some
    // category has a limit.
    std::optional<QString> budget;
    std::optional<BudgetLine> budgetStatus;
    BudgetBarFigures bar;
    std::optional<QString> rollover;
};
BudgetSummaryTexts budgetSummaryTexts(const BudgetFigures& figures);

// "Does not repeat", "Weekly", "Monthly", "Yearly".
QString budgetRecurrenceLabel(RecurrenceRule rule);
// "Due 5/3/2025", or "No upcoming date".
QString budgetDueText(const std::optional<QDateTime>& nextDue);
// "Food & Drink · Monthly": the parent category of the payment's own one.
QString budgetRecurringSubtitle(const BudgetRecurringPayment& payment);

// The icon and colour of a parent category on the recurring payments card.
struct BudgetCategoryLook {
    QString iconName;
    QColor colour;
};
BudgetCategoryLook budgetCategoryLook(const QString& parentId);

} // namespace orvello
