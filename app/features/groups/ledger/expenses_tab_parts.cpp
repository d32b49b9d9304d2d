/*
 * Builds the small widgets around the expense list: a date button, a foldable section with a
 * count, the category sheet and the selection bar. They hold no expenses and write nothing. The
 * owner pushes dates and counts in through setters, and clicks come back as signals or, for the
 * sheet, as the result of the BottomSheet around it. Several constructors end by calling their own
 * setter, so the first look and later updates share one path, and that call must follow the
 * creation of the child widgets it touches.
 */
#include "app/features/groups/ledger/expenses_tab_parts.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/badge.h"
#include "app/shared/widgets/bottom_sheet.h"
#include "app/shared/widgets/category_picker.h"
#include "app/shared/widgets/divider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvello {

namespace {

// The highlighted entry until the person picks one.
const QString kDefaultCategory = QStringLiteral("OTHER_MISC");

} // namespace

// Both clicks are only passed on as signals. The shown date stays as it is until the owner answers
// with setDate().
DateFilterButton::DateFilterButton(QString emptyLabel, QWidget* parent)
    : QWidget(parent)
    , emptyLabel_(std::move(emptyLabel))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    button_ = new QPushButton(this);
    button_->setCursor(Qt::PointingHandCursor);
    button_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->addWidget(button_);
    clear_ = new QToolButton(this);
    clear_->setIcon(icon(QStringLiteral("close")));
    clear_->setIconSize(QSize(16, 16));
    clear_->setAutoRaise(true);
    clear_->setToolTip(QStringLiteral("Clear"));
    row->addWidget(clear_);
    connect(button_, &QPushButton::clicked, this, &DateFilterButton::tapped);
    connect(clear_, &QToolButton::clicked, this, &DateFilterButton::cleared);
    setDate(std::nullopt);
}

// Emits nothing, so the owner can call it from a handler of tapped or cleared without a loop.
// Without a date the empty label returns, the outline colour is used and the clear button goes
// away. In an English locale, a date reads like 5 Mar 2024.
void DateFilterButton::setDate(std::optional<QDate> date)
{
    active_ = date.has_value();
    button_->setText(date ? QLocale().toString(*date, QStringLiteral("d MMM yyyy")) : emptyLabel_);
    const ColorScheme& c = AppThemes::current().colors;
    const QColor colour = active_ ? c.primary : c.outline;
    button_->setIcon(icon(QStringLiteral("calendar_today"), colour));
    // The one arg() call fills both places marked %1, so border and text take the same colour as
    // the icon.
    button_->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 8px; padding: 8px 10px;"
                                          " color: %1; background: transparent; text-align: left; }")
            .arg(cssColor(colour)));
    clear_->setVisible(active_);
}

QString DateFilterButton::text() const { return button_->text(); }

// The title and the arrow toggle the same state, which is kept nowhere but in the body's
// visibility. The section starts folded.
CollapsibleSection::CollapsibleSection(const QString& iconName, const QString& title, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    header_ = new QToolButton(this);
    header_->setText(title);
    header_->setIcon(icon(iconName));
    header_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header_->setAutoRaise(true);
    header_->setCursor(Qt::PointingHandCursor);
    setTextStyle(header_, TextRole::titleSmall);
    top->addWidget(header_);
    badge_ = new Badge(this);
    top->addWidget(badge_, 0, Qt::AlignVCenter);
    top->addStretch(1);
    arrow_ = new QToolButton(this);
    arrow_->setAutoRaise(true);
    arrow_->setIconSize(QSize(20, 20));
    top->addWidget(arrow_);
    column->addLayout(top);
    bodyWidget_ = new QWidget(this);
    bodyLayout_ = new QVBoxLayout(bodyWidget_);
    bodyLayout_->setContentsMargins(8, 0, 0, 4);
    bodyLayout_->setSpacing(6);
    column->addWidget(bodyWidget_);
    connect(header_, &QToolButton::clicked, this, [this] { setExpanded(!isExpanded()); });
    connect(arrow_, &QToolButton::clicked, this, [this] { setExpanded(!isExpanded()); });
    setExpanded(false);
}

void CollapsibleSection::setCount(int count) { badge_->setCount(count); }

// A hidden badge counts as 0, whatever number it still holds.
int CollapsibleSection::count() const { return badge_->isHidden() ? 0 : badge_->count(); }

// Asks isHidden() and not isVisible(): the latter is also false while a parent is not on screen,
// so an open section would read as folded before its window is shown.
bool CollapsibleSection::isExpanded() const { return !bodyWidget_->isHidden(); }

// Folding only hides the body, so its widgets live on with their state, and the layout gives their
// space to what follows.
void CollapsibleSection::setExpanded(bool expanded)
{
    bodyWidget_->setVisible(expanded);
    arrow_->setIcon(icon(expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more")));
}

// Only a count of 1 takes the singular: 1 gives "1 expense", 0 and 3 give "0 expenses" and "3
// expenses".
QString CategoryPickerSheet::titleFor(int count)
{
    return QStringLiteral("Change category for %1 expense%2").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
}

CategoryPickerSheet::CategoryPickerSheet(int count, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(12);
    auto* title = new QLabel(titleFor(count), this);
    setTextStyle(title, TextRole::titleMedium);
    column->addWidget(title);
    column->addWidget(new Divider(this));
    // The default entry is only highlighted; chosen_ stays empty until the picker reports a
    // category.
    picker_ = new CategoryPicker(kDefaultCategory, std::nullopt, this);
    column->addWidget(picker_, 1);
    apply_ = new QPushButton(QStringLiteral("Apply"), this);
    // Apply stays off until then, so opening the sheet and pressing it cannot write the default
    // into the selected expenses.
    apply_->setEnabled(false);
    apply_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(apply_);
    // Each pick replaces the one before and becomes the highlighted entry. Nothing leaves the
    // sheet until Apply.
    connect(picker_, &CategoryPicker::categoryChanged, this, [this](const QString& id) {
        chosen_ = id;
        picker_->setSelectedId(id);
        apply_->setEnabled(true);
    });
    // Hands the chosen id to the enclosing BottomSheet as its result; writing it is up to whoever
    // opened the sheet. Outside a BottomSheet the click does nothing.
    connect(apply_, &QPushButton::clicked, this, [this] {
        if (!chosen_)
            return;
        if (BottomSheet* sheet = BottomSheet::of(this))
            sheet->finishWith(*chosen_);
    });
}

// The title takes all spare width and so pushes the change button to the right edge. Both buttons
// only emit signals; leaving selection mode is up to the owner.
ExpenseSelectionBar::ExpenseSelectionBar(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(56);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 12, 0);
    row->setSpacing(8);
    cancel_ = new QToolButton(this);
    cancel_->setIcon(icon(QStringLiteral("close"), AppThemes::current().components.barForeground));
    cancel_->setIconSize(QSize(24, 24));
    cancel_->setAutoRaise(true);
    cancel_->setToolTip(QStringLiteral("Cancel"));
    row->addWidget(cancel_);
    title_ = new QLabel(this);
    setTextStyle(title_, TextRole::titleLarge);
    title_->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(AppThemes::current().components.barForeground)));
    row->addWidget(title_, 1);
    change_ = new QPushButton(icon(QStringLiteral("category")), QStringLiteral("Change category"), this);
    setButtonVariant(change_, ButtonVariant::tonal);
    row->addWidget(change_);
    connect(cancel_, &QToolButton::clicked, this, &ExpenseSelectionBar::cancelled);
    connect(change_, &QPushButton::clicked, this, &ExpenseSelectionBar::changeCategory);
    setCount(0);
}

// With nothing selected the change button disappears, so a bulk change cannot start from an empty
// selection, while Cancel stays within reach.
void ExpenseSelectionBar::setCount(int count)
{
    title_->setText(QString::number(count) + QStringLiteral(" selected"));
    change_->setVisible(count > 0);
}

QString ExpenseSelectionBar::title() const { return title_->text(); }

// Fills the bar's background first; the child widgets paint on top of it afterwards.
void ExpenseSelectionBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), AppThemes::current().components.barBackground);
}

} // namespace orvello
