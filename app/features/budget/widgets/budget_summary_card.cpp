/*
 * Lays out the month's summary once and afterwards just changes texts, tones and visibility. The
 * constructor builds every row, and setTexts goes through the prepared texts, hiding the rows
 * whose optional part is absent. What is worth showing is decided before the texts arrive here. A
 * label's tone is applied through its style sheet, which is replaced on each update so that an
 * earlier colour doesn't linger.
 */
#include "app/features/budget/widgets/budget_summary_card.h"

#include "app/features/budget/widgets/budget_forecast_bar.h"
#include "app/shared/themes/app_themes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// A caption on the left and its amount on the right.
QWidget* budgetSummaryRow(const QString& caption, QLabel*& amount, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(caption, row);
    layout->addWidget(label, 1);
    // The caller's pointer is set through the reference, so it is usable as soon as the function
    // returns. The label belongs to the row.
    amount = new QLabel(row);
    layout->addWidget(amount);
    return row;
}

void budgetSummaryTone(QLabel* label, BudgetTone tone)
{
    const QColor colour = budgetToneColour(tone);
    // An invalid colour stands for no tone of its own: clearing the style sheet lets a label that
    // was red before fall back to the normal text colour.
    label->setStyleSheet(colour.isValid() ? u"color: %1;"_s.arg(cssColor(colour)) : QString());
}

} // namespace

BudgetSummaryCard::BudgetSummaryCard(QWidget* parent)
    : Card(parent)
{
    setObjectName(u"budgetSummaryCard"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(8);

    QWidget* totalRow = budgetSummaryRow(u"Total spent this month"_s, total_, this);
    total_->setObjectName(u"budgetSummaryTotal"_s);
    QFont bold = total_->font();
    bold.setPixelSize(18);
    bold.setBold(true);
    total_->setFont(bold);
    column->addWidget(totalRow);

    // The row is kept as well as its amount label, so that hiding it takes the caption away too.
    forecastRow_ = budgetSummaryRow(u"Forecast"_s, forecast_, this);
    forecast_->setObjectName(u"budgetSummaryForecast"_s);
    column->addWidget(forecastRow_);
    projectionRow_ = budgetSummaryRow(u"End-of-month projection"_s, projection_, this);
    projection_->setObjectName(u"budgetSummaryProjection"_s);
    column->addWidget(projectionRow_);

    budgetRow_ = new QWidget(this);
    auto* budgetColumn = new QVBoxLayout(budgetRow_);
    budgetColumn->setContentsMargins(0, 4, 0, 0);
    budgetColumn->setSpacing(8);
    auto* budgetLine = new QHBoxLayout;
    budget_ = new QLabel(budgetRow_);
    budget_->setObjectName(u"budgetSummaryBudget"_s);
    budgetLine->addWidget(budget_, 1);
    budgetStatus_ = new QLabel(budgetRow_);
    budgetStatus_->setObjectName(u"budgetSummaryStatus"_s);
    QFont semi = budgetStatus_->font();
    semi.setWeight(QFont::DemiBold);
    budgetStatus_->setFont(semi);
    budgetLine->addWidget(budgetStatus_);
    budgetColumn->addLayout(budgetLine);
    // The bar is a child of budgetRow_, so it disappears with the budget line when there is no
    // budget.
    bar_ = new BudgetForecastBar(budgetRow_);
    budgetColumn->addWidget(bar_);
    column->addWidget(budgetRow_);

    rollover_ = new QLabel(this);
    rollover_->setObjectName(u"budgetSummaryRollover"_s);
    rollover_->setAlignment(Qt::AlignHCenter);
    rollover_->setWordWrap(true);
    QFont small = rollover_->font();
    small.setPixelSize(12);
    rollover_->setFont(small);
    // This tone is set once, since setTexts changes nothing but the text and visibility of this
    // label.
    budgetSummaryTone(rollover_, BudgetTone::teal);
    column->addWidget(rollover_);
}

void BudgetSummaryCard::setTexts(const BudgetSummaryTexts& t)
{
    total_->setText(t.totalSpent);
    // The test for a value comes first because the optional is dereferenced below. The caption was
    // fixed in the constructor, so just the amount and tone are taken over.
    forecastRow_->setVisible(t.forecast.has_value());
    if (t.forecast) {
        forecast_->setText(t.forecast->amount);
        budgetSummaryTone(forecast_, t.forecast->tone);
    }
    projectionRow_->setVisible(t.projection.has_value());
    if (t.projection) {
        projection_->setText(t.projection->amount);
        budgetSummaryTone(projection_, t.projection->tone);
    }
    budgetRow_->setVisible(t.budget.has_value());
    if (t.budget) {
        budget_->setText(*t.budget);
        // A budget may come without a status; the label is then emptied and its tone reset, or it
        // would go on showing the previous one.
        budgetStatus_->setText(t.budgetStatus ? t.budgetStatus->text : QString());
        budgetSummaryTone(budgetStatus_, t.budgetStatus ? t.budgetStatus->tone : BudgetTone::plain);
        bar_->setFigures(t.bar.spent, t.bar.forecast, t.bar.limit);
    } else {
        // Zeros replace the last figures, so the bar doesn't hold an old month behind the hidden
        // row.
        bar_->setFigures(0, 0, 0);
    }
    rollover_->setVisible(t.rollover.has_value());
    rollover_->setText(t.rollover.value_or(QString()));
}

} // namespace orvello
