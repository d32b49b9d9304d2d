/*
 * Builds a scrolling page of cards about spending trends: monthly totals, a category table against
 * the average and, when there is history, a month-by-category grid. The constructor first works
 * out layout_ from the figures it is given, then the build methods read their texts, heights and
 * grades from it and do no arithmetic on amounts themselves. Each build method returns its card
 * for the constructor to place in the page column. The helpers in the unnamed namespace keep text
 * style, colour and weight the same across the cards.
 */
#include "app/features/budget/screens/budget_trends_screen.h"

#include "app/features/budget/widgets/budget_monthly_totals_chart.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/card.h"
#include "app/shared/widgets/divider.h"
#include "app/shared/widgets/scroll_page.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// Flat and none share the grey after the switch. Leaving out a default label lets a compiler that
// checks switches point out a newly added grade.
QColor budgetTrendsScreenComparisonColour(BudgetTrendsComparison comparison)
{
    switch (comparison) {
    case BudgetTrendsComparison::up:
        return QColor(0xFFF57C00);
    case BudgetTrendsComparison::down:
        return QColor(0xFF388E3C);
    case BudgetTrendsComparison::flat:
    case BudgetTrendsComparison::none:
        break;
    }
    return QColor(0xFF9E9E9E);
}

// None gives an empty name, which buildBreakdownCard takes as the sign to add no icon at all.
QString budgetTrendsScreenComparisonIcon(BudgetTrendsComparison comparison)
{
    switch (comparison) {
    case BudgetTrendsComparison::up:
        return u"arrow_upward"_s;
    case BudgetTrendsComparison::down:
        return u"arrow_downward"_s;
    case BudgetTrendsComparison::flat:
        return u"remove"_s;
    case BudgetTrendsComparison::none:
        break;
    }
    return QString();
}

QLabel* budgetTrendsScreenText(const QString& text, TextRole role, QWidget* parent, const QString& name = {})
{
    auto* label = new QLabel(text, parent);
    // Without this, QLabel guesses the format and could render a label or currency symbol
    // containing tags as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(name);
    setTextStyle(label, role);
    return label;
}

// setStyleSheet replaces the label's whole sheet, so colour and weight have to go in together; a
// second call would drop the first one's rules.
void budgetTrendsScreenColour(QLabel* label, const QColor& colour, bool bold = false)
{
    label->setStyleSheet(u"color: %1;%2"_s.arg(cssColor(colour), bold ? u" font-weight: 700;"_s : QString()));
}

// This replaces the label's sheet as well, so using it after budgetTrendsScreenColour would lose
// the colour. That is why the colour helper has its own bold option.
void budgetTrendsScreenBold(QLabel* label)
{
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    label->setStyleSheet(u"font-weight: 700;"_s);
}

// A card with its heading; the body goes into the returned layout.
QVBoxLayout* budgetTrendsScreenCard(const QString& title, const QString& name, QWidget* parent, QWidget** card)
{
    auto* frame = new Card(Card::Variant::elevated, parent);
    frame->setObjectName(name);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(16, 14, 16, 16);
    column->setSpacing(12);
    QLabel* heading = budgetTrendsScreenText(title, TextRole::titleMedium, frame, u"budgetTrendsCardTitle"_s);
    budgetTrendsScreenBold(heading);
    column->addWidget(heading);
    *card = frame;
    // The caller gets two things: the layout to fill and, through `card`, the frame that serves as
    // parent for the widgets put into it. The pointer is written unconditionally, so it must not
    // be null.
    return column;
}

} // namespace

// The layout is computed in the initialiser list because the build methods called in the body
// already read layout_.
BudgetTrendsScreen::BudgetTrendsScreen(std::vector<BudgetMonth> historySeries, BudgetMonth thisMonth,
    BudgetAmounts threeMonthAverage, QString currencySymbol, QWidget* parent)
    : QWidget(parent)
    , layout_(BudgetTrendsLayout::of(historySeries, thisMonth, threeMonthAverage, currencySymbol))
{
    setObjectName(u"budgetTrendsScreen"_s);
    AppHeaderOptions options;
    options.title = u"Spending Trends"_s;
    options.helpSections = helpSections();
    // The header has to exist before makeScrollPage, which takes it as an argument.
    header_ = new AppHeader(std::move(options), this);
    const ScrollPage page = makeScrollPage(this, header_, QMargins(16, 16, 16, 24), 12, PageWidth::List);
    page.column->addWidget(buildTotalsCard(page.content));
    page.column->addWidget(buildBreakdownCard(page.content));
    if (layout_.showsGrid)
        page.column->addWidget(buildHistoryCard(page.content));
    // The stretch takes up spare height at the bottom, so a few short cards stay at the top
    // instead of spreading out.
    page.column->addStretch(1);
}

BudgetTrendsScreen::~BudgetTrendsScreen() = default;

QWidget* BudgetTrendsScreen::buildTotalsCard(QWidget* parent)
{
    QWidget* card = nullptr;
    QVBoxLayout* column = budgetTrendsScreenCard(u"Monthly totals"_s, u"budgetTrendsTotals"_s, parent, &card);
    // The chart receives finished columns, with bar heights already scaled to the largest month.
    chart_ = new BudgetMonthlyTotalsChart(layout_.columns, card);
    column->addWidget(chart_);
    return card;
}

QWidget* BudgetTrendsScreen::buildBreakdownCard(QWidget* parent)
{
    // The helper sets breakdown_ here, before the lines below use it as the parent of every label.
    QVBoxLayout* column = budgetTrendsScreenCard(u"Category breakdown"_s, u"budgetTrendsBreakdown"_s, parent, &breakdown_);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(8);
    // The category column takes the spare width, which pushes the three figure columns to the
    // right.
    grid->setColumnStretch(0, 1);
    const QStringList headings {u"Category"_s, u"This month"_s, u"3-mo avg"_s, u"vs avg"_s};
    for (int c = 0; c < headings.size(); ++c) {
        QLabel* heading = budgetTrendsScreenText(headings[c], TextRole::labelMedium, breakdown_, u"budgetTrendsHeading"_s);
        setTextTone(heading, TextTone::muted);
        grid->addWidget(heading, 0, c, c == 0 ? Qt::AlignLeft : Qt::AlignRight);
    }
    grid->addWidget(new Divider(breakdown_), 1, 0, 1, 4);
    // Row 0 holds the headings and row 1 the divider, so the data begins at row 2.
    int row = 2;
    for (const BudgetTrendsBreakdownRow& line : layout_.breakdown) {
        grid->addWidget(budgetTrendsScreenText(line.label, TextRole::bodyMedium, breakdown_, u"budgetTrendsCategory"_s), row, 0);
        grid->addWidget(budgetTrendsScreenText(line.thisMonthText, TextRole::bodyMedium, breakdown_, u"budgetTrendsThisMonth"_s),
            row, 1, Qt::AlignRight);
        QLabel* average = budgetTrendsScreenText(line.averageText, TextRole::bodyMedium, breakdown_, u"budgetTrendsAverage"_s);
        // None is graded exactly when there is no average above 0, so the muted tone falls on the
        // "—" texts only.
        if (line.comparison == BudgetTrendsComparison::none)
            setTextTone(average, TextTone::muted);
        grid->addWidget(average, row, 2, Qt::AlignRight);
        // Icon and text share one grid cell through a small widget with its own row. Its leading
        // stretch pushes them to the right edge, so the widget is added to the grid without an
        // alignment and fills the cell.
        auto* comparison = new QWidget(breakdown_);
        comparison->setObjectName(u"budgetTrendsComparison"_s);
        // The grade is stored as its enum number, from 0 for up to 3 for none, so reordering
        // BudgetTrendsComparison changes what a reader of this property gets.
        comparison->setProperty("comparison", int(line.comparison));
        auto* cell = new QHBoxLayout(comparison);
        cell->setContentsMargins(0, 0, 0, 0);
        cell->setSpacing(2);
        cell->addStretch(1);
        const QColor colour = budgetTrendsScreenComparisonColour(line.comparison);
        const QString iconName = budgetTrendsScreenComparisonIcon(line.comparison);
        if (!iconName.isEmpty()) {
            QLabel* arrow = iconLabel(iconName, 16, colour, comparison);
            arrow->setObjectName(u"budgetTrendsComparisonIcon"_s);
            arrow->setProperty("iconName", iconName);
            cell->addWidget(arrow);
        }
        QLabel* difference =
            budgetTrendsScreenText(line.comparisonText, TextRole::bodyMedium, comparison, u"budgetTrendsDifference"_s);
        // A spend of 120 against an average of 100 ends up as an orange up arrow and a bold "+20";
        // a flat row is bold too, but grey, and only the "—" stays in normal weight.
        budgetTrendsScreenColour(difference, colour, line.comparison != BudgetTrendsComparison::none);
        cell->addWidget(difference);
        grid->addWidget(comparison, row, 3);
        ++row;
    }
    column->addLayout(grid);
    return breakdown_;
}

// Headings come from layout_.columns and cells from layout_.grid. Both were filled by walking the
// same list of months, so one index means the same month in each. Grid column 0 holds the category
// names, which shifts month m to column m + 1.
QWidget* BudgetTrendsScreen::buildHistoryCard(QWidget* parent)
{
    QVBoxLayout* column = budgetTrendsScreenCard(u"Category history"_s, u"budgetTrendsHistory"_s, parent, &history_);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    grid->setColumnStretch(0, 1);
    for (size_t m = 0; m < layout_.columns.size(); ++m) {
        const BudgetTrendsColumn& month = layout_.columns[m];
        QLabel* heading = budgetTrendsScreenText(month.abbreviation, TextRole::labelMedium, history_, u"budgetTrendsGridMonth"_s);
        if (month.thisMonth)
            budgetTrendsScreenBold(heading);
        else
            setTextTone(heading, TextTone::muted);
        grid->addWidget(heading, 0, int(m) + 1, Qt::AlignRight);
        // The minimum width keeps a month holding only dashes or short amounts from shrinking to
        // its text.
        grid->setColumnMinimumWidth(int(m) + 1, 52);
    }
    // The divider spans the name column and every month: five history months plus the current one
    // make a span of 7.
    grid->addWidget(new Divider(history_), 1, 0, 1, int(layout_.columns.size()) + 1);
    int row = 2;
    const QColor lightGrey(0xFFBDBDBD);
    for (const BudgetTrendsGridRow& line : layout_.grid) {
        grid->addWidget(budgetTrendsScreenText(line.label, TextRole::bodySmall, history_, u"budgetTrendsGridCategory"_s), row, 0);
        for (int m = 0; m < line.cells.size(); ++m) {
            QLabel* cell = budgetTrendsScreenText(line.cells[m], TextRole::bodySmall, history_, u"budgetTrendsGridCell"_s);
            // The empty cell is recognised by its text, so this dash must stay the same character
            // that BudgetTrendsLayout::of writes; otherwise such cells lose their light grey.
            if (line.cells[m] == u"—"_s)
                budgetTrendsScreenColour(cell, lightGrey);
            grid->addWidget(cell, row, m + 1, Qt::AlignRight);
        }
        ++row;
    }
    column->addLayout(grid);
    return history_;
}

// Each entry is an icon name, a title and a text. The list is fixed and does not depend on
// layout_, and the constructor puts it into the header's options before the header is made.
std::vector<HelpSection> BudgetTrendsScreen::helpSections()
{
    return {
        {u"bar_chart"_s, u"Monthly Spend Chart"_s,
            u"The bar chart shows your total spending for each of the last six months. The current month is highlighted so you can see where you stand mid-month."_s},
        {u"swap_vert"_s, u"Category Breakdown"_s,
            u"The table below the chart shows each category's spend this month alongside its 3-month rolling average. An arrow indicates whether you are trending up or down."_s},
        {u"grid_on"_s, u"Month-by-Month Grid"_s,
            u"Scroll down to see a grid of category spending across months — useful for spotting seasonal patterns or one-off spikes."_s},
        {u"currency_pound"_s, u"Currency"_s,
            u"All figures are shown in your default currency from App Settings. Foreign-currency expenses are converted at the rate recorded when the expense was entered."_s},
    };
}

} // namespace orvello
