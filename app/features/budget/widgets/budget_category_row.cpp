/*
 * Shows one category as a clickable card that is built once and then refreshed in place. The
 * constructor creates every label, the bar and the status lines; setTexts fills, recolours, shows
 * or hides them, so a refresh creates no widgets. The row changes no data itself: clicks and menu
 * entries become editRequested or clearRequested with the category's id, for the owner to act on.
 * The context menu is built afresh at each opening and follows the stored-setting flag from the
 * latest setTexts.
 */
#include "app/features/budget/widgets/budget_category_row.h"

#include "app/features/budget/widgets/budget_forecast_bar.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/row_actions.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// Both the number of labels created and the most lines setTexts can show; a fourth line in the
// texts would not be drawn.
constexpr int kBudgetCategoryRowLines = 3;

// An invalid colour clears the style sheet, which gives the label its inherited text colour back.
// setTexts relies on this when an amount stops being red.
void budgetCategoryRowColour(QLabel* label, const QColor& colour)
{
    label->setStyleSheet(colour.isValid() ? u"color: %1;"_s.arg(cssColor(colour)) : QString());
}

} // namespace

BudgetCategoryRow::BudgetCategoryRow(const QString& categoryId, QWidget* parent)
    : Card(Card::Variant::outlined, parent)
    , categoryId_(categoryId)
{
    setObjectName(u"budgetCategoryRow_"_s + categoryId);
    setClickable(true);
    // With this policy Qt sends the request to contextMenuEvent below.
    setContextMenuPolicy(Qt::DefaultContextMenu);
    connect(this, &Card::clicked, this, [this] { emit editRequested(categoryId_); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 10, 12, 10);
    column->setSpacing(6);
    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    label_ = new QLabel(this);
    label_->setObjectName(u"budgetRowLabel"_s);
    label_->setTextFormat(Qt::PlainText);
    QFont semi = label_->font();
    semi.setPixelSize(14);
    semi.setWeight(QFont::DemiBold);
    label_->setFont(semi);
    top->addWidget(label_);
    mark_ = new QLabel(this);
    mark_->setObjectName(u"budgetRowMark"_s);
    mark_->setFont(iconFont(16));
    // Hidden until setTexts picks a mark; a layout gives a hidden widget no room, so the label row
    // closes up.
    mark_->hide();
    top->addWidget(mark_);
    top->addStretch(1);
    spent_ = new QLabel(this);
    spent_->setObjectName(u"budgetRowSpent"_s);
    QFont bold = spent_->font();
    bold.setPixelSize(14);
    bold.setBold(true);
    spent_->setFont(bold);
    top->addWidget(spent_);
    limit_ = new QLabel(this);
    limit_->setObjectName(u"budgetRowLimit"_s);
    QFont small = limit_->font();
    small.setPixelSize(12);
    limit_->setFont(small);
    budgetCategoryRowColour(limit_, budgetToneColour(BudgetTone::grey));
    top->addWidget(limit_);
    top->addSpacing(4);
    pencil_ = iconLabel(u"edit"_s, 16, QColor(), this);
    pencil_->setObjectName(u"budgetRowPencil"_s);
    pencil_->setToolTip(u"Set limit…"_s);
    setTextTone(pencil_, TextTone::muted);
    top->addWidget(pencil_);
    column->addLayout(top);

    bar_ = new BudgetForecastBar(this);
    column->addWidget(bar_);

    for (int i = 0; i < kBudgetCategoryRowLines; ++i) {
        auto* line = new QLabel(this);
        line->setObjectName(u"budgetRowLine%1"_s.arg(i));
        line->setTextFormat(Qt::PlainText);
        line->setWordWrap(true);
        line->hide();
        column->addWidget(line);
        lines_.append(line);
    }
}

void BudgetCategoryRow::setTexts(const BudgetCategoryRowTexts& t, bool hasStoredSetting)
{
    hasStoredSetting_ = hasStoredSetting;
    label_->setText(t.label);
    markKind_ = t.mark;
    // The none case only hides the label. The old glyph and colour stay in it, which is harmless
    // because both other cases set them again before showing it.
    switch (t.mark) {
    case BudgetRowMark::none:
        mark_->hide();
        break;
    case BudgetRowMark::forecastOver:
        mark_->setText(iconGlyph(u"warning_amber"_s));
        budgetCategoryRowColour(mark_, QColor(0xF5, 0x7C, 0x00));
        mark_->show();
        break;
    case BudgetRowMark::nearLimit:
        mark_->setText(iconGlyph(u"notifications_active"_s));
        budgetCategoryRowColour(mark_, QColor(0xFF, 0xA0, 0x00));
        mark_->show();
        break;
    }
    spent_->setText(t.spent);
    spentRed_ = t.spentOverLimit;
    budgetCategoryRowColour(spent_, spentRed_ ? budgetToneColour(BudgetTone::red) : QColor());
    limit_->setText(t.limit);
    limit_->setVisible(t.hasLimit);
    // Without a limit the bar gets 0, whatever the texts carry, and a limit of 0 makes the bar
    // hide itself.
    bar_->setFigures(t.bar.spent, t.bar.forecast, t.hasLimit ? t.bar.limit : 0);
    // Walks the labels, not the texts, so leftovers from a longer refresh are hidden. With two
    // lines, labels 0 and 1 are filled and shown and label 2 is hidden.
    for (int i = 0; i < kBudgetCategoryRowLines; ++i) {
        QLabel* label = lines_[i];
        if (i >= static_cast<int>(t.lines.size())) {
            label->hide();
            continue;
        }
        const BudgetLine& line = t.lines[static_cast<std::size_t>(i)];
        label->setText(line.text);
        QFont f = label->font();
        f.setPixelSize(line.small ? 12 : 13);
        label->setFont(f);
        budgetCategoryRowColour(label, budgetToneColour(line.tone));
        label->show();
    }
}

QList<QLabel*> BudgetCategoryRow::shownLines() const
{
    QList<QLabel*> out;
    // isHidden() tells whether the label itself was hidden, whereas isVisible() would also be
    // false for every line while the row's window is not on screen.
    for (QLabel* label : lines_)
        if (!label->isHidden())
            out.append(label);
    return out;
}

QMenu* BudgetCategoryRow::buildMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    // The row is the context object of both actions, so they are disconnected if the row is
    // destroyed before the menu.
    QAction* edit = menu->addAction(icon(u"edit"_s), u"Set limit…"_s, this, [this] { emit editRequested(categoryId_); });
    edit->setObjectName(u"budgetRowSetLimit"_s);
    if (hasStoredSetting_) {
        QAction* clear = menu->addAction(icon(u"delete_outline"_s, AppThemes::current().colors.error), u"Clear"_s, this,
            [this] { emit clearRequested(categoryId_); });
        clear->setObjectName(u"budgetRowClear"_s);
    }
    return menu;
}

void BudgetCategoryRow::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = buildMenu(this);
    // popup() returns at once while the menu is still open, so the menu must delete itself on
    // closing. Otherwise each opening would leave one more child on the row.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void BudgetCategoryRow::keyPressEvent(QKeyEvent* event)
{
    if (isContextMenuKey(event)) {
        QMenu* menu = buildMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // A key press has no pointer position to use, so the menu opens at the middle of the row.
        menu->popup(mapToGlobal(rect().center()));
        return;
    }
    // Other keys must go on to Card, or its own keyboard handling would be lost.
    Card::keyPressEvent(event);
}

} // namespace orvello
