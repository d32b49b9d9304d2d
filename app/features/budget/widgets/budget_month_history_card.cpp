/*
 * Shows a past month as a card whose category lines slide open and shut on a click. The
 * constructor builds everything up front from the month it is given, including the hidden details,
 * so the figures do not change afterwards. toggle() flips the target state and runs the animation
 * from the current position; each step goes through applyProgress, which sets arrow, visibility
 * and height together. expanded_ holds where the card is heading, progress_ where it is now.
 */
#include "app/features/budget/widgets/budget_month_history_card.h"

#include "app/features/budget/screens/budget_formats.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/divider.h"
#include "app/shared/widgets/rotating_arrow.h"

#include <QEasingCurve>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// The labels let mouse events through to the card beneath, so a click on a text counts as a click
// on the card.
QLabel* budgetMonthHistoryCardLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Colour and weight go into one style sheet because a later setStyleSheet call replaces the
// earlier one.
void budgetMonthHistoryCardColour(QLabel* label, const QColor& colour, bool bold)
{
    label->setStyleSheet(u"color: %1;%2"_s.arg(cssColor(colour), bold ? u" font-weight: 700;"_s : QString()));
}

QLabel* budgetMonthHistoryCardSmallMuted(const QString& text, QWidget* parent)
{
    QLabel* label = budgetMonthHistoryCardLabel(text, parent);
    setTextStyle(label, TextRole::bodySmall);
    setTextTone(label, TextTone::muted);
    return label;
}

} // namespace

// Both arguments are moved into members, so the body has to read month_ and symbol_; the
// parameters are left in a moved-from state.
BudgetMonthHistoryCard::BudgetMonthHistoryCard(BudgetHistoryMonthSummary month, QString currencySymbol, QWidget* parent)
    : Card(Card::Variant::elevated, parent)
    , month_(std::move(month))
    , symbol_(std::move(currencySymbol))
{
    setObjectName(u"budgetMonthCard"_s);
    setClickable(true);
    setAccessibleName(month_.label);
    connect(this, &Card::clicked, this, &BudgetMonthHistoryCard::toggle);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 12, 12);
    column->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    auto* left = new QVBoxLayout;
    left->setSpacing(2);
    QLabel* title = budgetMonthHistoryCardLabel(month_.label, this);
    title->setObjectName(u"budgetMonthTitle"_s);
    setTextStyle(title, TextRole::titleMedium);
    left->addWidget(title);
    const BudgetHistoryStanding standing = month_.standing();
    QLabel* standingLine = budgetMonthHistoryCardLabel(month_.standingText(symbol_), this);
    standingLine->setObjectName(u"budgetMonthStanding"_s);
    setTextStyle(standingLine, TextRole::bodyMedium);
    // Only the standing line is muted for a month without a budget; the total below takes its
    // colour from the standing in either case.
    if (standing == BudgetHistoryStanding::noBudget)
        setTextTone(standingLine, TextTone::muted);
    else
        budgetMonthHistoryCardColour(standingLine, budgetHistoryStandingColour(standing), false);
    left->addWidget(standingLine);
    top->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    right->setSpacing(2);
    QLabel* total = budgetMonthHistoryCardLabel(budgetAmount(symbol_, month_.totalSpend), this);
    total->setObjectName(u"budgetMonthTotal"_s);
    setTextStyle(total, TextRole::titleMedium);
    budgetMonthHistoryCardColour(total, budgetHistoryStandingColour(standing), true);
    right->addWidget(total, 0, Qt::AlignRight);
    // A month without a budget shows the total alone, without an "of" amount beneath it.
    if (month_.totalBudget > 0) {
        QLabel* budget = budgetMonthHistoryCardSmallMuted(u"of "_s + budgetAmount(symbol_, month_.totalBudget), this);
        budget->setObjectName(u"budgetMonthBudget"_s);
        right->addWidget(budget, 0, Qt::AlignRight);
    }
    top->addLayout(right);
    auto* chevron = new RotatingArrow(AppThemes::current().colors.onSurfaceVariant, this, 24);
    chevron->setObjectName(u"budgetMonthChevron"_s);
    chevron_ = chevron;
    top->addWidget(chevron_, 0, Qt::AlignVCenter);
    column->addLayout(top);

    details_ = new QWidget(this);
    details_->setObjectName(u"budgetMonthDetails"_s);
    // The open area passes clicks on as well, so clicking among the categories closes the card
    // again.
    details_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* detailColumn = new QVBoxLayout(details_);
    // The right margin of 36 equals the arrow's 24 plus the top row's spacing of 12, which lines
    // the amounts up with the month's total.
    detailColumn->setContentsMargins(0, 10, 36, 0);
    detailColumn->setSpacing(8);
    detailColumn->addWidget(new Divider(details_));
    auto* lines = new QGridLayout;
    lines->setContentsMargins(0, 2, 0, 0);
    lines->setHorizontalSpacing(12);
    lines->setVerticalSpacing(6);
    lines->setColumnStretch(0, 1);
    int row = 0;
    for (const BudgetHistoryCategoryLine& line : month_.categoryLines()) {
        QLabel* label = budgetMonthHistoryCardLabel(line.label, details_);
        label->setObjectName(u"budgetMonthCategory"_s);
        lines->addWidget(label, row, 0);
        // Spent and limit share one grid cell, pushed right by the stretch. They have different
        // text sizes, so they are aligned on the baseline.
        auto* amounts = new QHBoxLayout;
        amounts->setSpacing(0);
        amounts->addStretch(1);
        QLabel* spent = budgetMonthHistoryCardLabel(budgetAmount(symbol_, line.spent), details_);
        spent->setObjectName(u"budgetMonthCategorySpent"_s);
        budgetMonthHistoryCardColour(spent, budgetHistoryStandingColour(line.standing), false);
        amounts->addWidget(spent, 0, Qt::AlignBaseline);
        if (line.limit > 0) {
            QLabel* limit = budgetMonthHistoryCardSmallMuted(u" / "_s + budgetAmount(symbol_, line.limit), details_);
            limit->setObjectName(u"budgetMonthCategoryLimit"_s);
            amounts->addWidget(limit, 0, Qt::AlignBaseline);
        }
        lines->addLayout(amounts, row, 1);
        ++row;
    }
    detailColumn->addLayout(lines);
    column->addWidget(details_);

    slide_.setDuration(kAnimationMs);
    slide_.setEasingCurve(QEasingCurve::InOutCubic);
    connect(&slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { applyProgress(v.toDouble()); });
    // Settles on exactly 0 or 1 at the end, the values at which applyProgress hides the details or
    // lifts the height cap.
    connect(&slide_, &QVariantAnimation::finished, this, [this] {
        applyProgress(expanded_ ? 1.0 : 0.0);
    });
    // Starts closed. This has to come after chevron_ and details_ are created, since applyProgress
    // uses both.
    applyProgress(0);
}

void BudgetMonthHistoryCard::toggle()
{
    expanded_ = !expanded_;
    slide_.stop();
    // Starting from progress_ avoids a jump when the card is clicked in mid-slide: a card 0.4 open
    // on its way up turns round and runs from 0.4 to 0.
    slide_.setStartValue(progress_);
    slide_.setEndValue(expanded_ ? 1.0 : 0.0);
    slide_.start();
}

double BudgetMonthHistoryCard::chevronAngle() const
{
    return chevron_->angle();
}

// Sets the whole look for a position between 0 (closed) and 1 (open). With details that want 200
// pixels, 0.25 turns the arrow to 45 degrees and caps the height at 50. At 0 the details are
// hidden outright, so the layout gives them no room.
void BudgetMonthHistoryCard::applyProgress(double progress)
{
    progress_ = progress;
    chevron_->setAngle(180.0 * progress);
    if (progress <= 0) {
        details_->setVisible(false);
    } else {
        details_->setVisible(true);
        // Fully open, the lines take what they need, so a later font or
        // width change never clips them.
        details_->setMaximumHeight(progress >= 1 ? QWIDGETSIZE_MAX
                                                 : static_cast<int>(details_->sizeHint().height() * progress));
    }
    // Tells the layout around the card that its wanted height may have changed, so neighbours can
    // move along with the slide.
    updateGeometry();
}

} // namespace orvello
