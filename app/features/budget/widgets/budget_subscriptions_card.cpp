/*
 * Shows recurring payments as a list that folds under a clickable header. The header calls back
 * into toggle, and setExpanded then runs two animations of equal length and easing: one turns the
 * chevron, the other moves the body's maximum height between zero and the height its rows need.
 * When the slide ends, the body is either freed of its height limit or hidden. setPayments
 * rebuilds the rows without touching the fold state, and rowTexts reads the texts back from the
 * row labels by object name.
 */
#include "app/features/budget/widgets/budget_subscriptions_card.h"

#include "app/features/budget/screens/budget_formats.h"
#include "app/features/budget/widgets/budget_tracker_texts.h"
#include "app/shared/services/category_service.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/layout_clear.h"
#include "app/shared/widgets/rotating_arrow.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// The card's header: folds the card on a click, Enter or Space.
class BudgetSubscriptionsHeader : public QFrame {
public:
    BudgetSubscriptionsHeader(std::function<void()> toggle, QWidget* parent)
        : QFrame(parent)
        , toggle_(std::move(toggle))
    {
        setObjectName(u"budgetSubscriptionsHeader"_s);
        setCursor(Qt::PointingHandCursor);
        // Key presses reach a widget that has the focus; a plain frame takes none by default, so
        // Enter and Space depend on this.
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The click counts on release and inside the header, so dragging off before letting go
        // cancels it.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            toggle_();
        QFrame::mouseReleaseEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
            // Returning without calling the base class keeps the key from travelling on to the
            // parent widget as well.
            toggle_();
            return;
        }
        QFrame::keyPressEvent(event);
    }

private:
    std::function<void()> toggle_;
};

QLabel* budgetSubscriptionsText(const QString& text, int pixelSize, bool bold, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Payment titles are data. With automatic detection a title containing tags such as <b> could
    // be rendered as markup instead of shown as written.
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    if (bold)
        f.setWeight(QFont::DemiBold);
    label->setFont(f);
    return label;
}

QWidget* budgetSubscriptionsRow(const BudgetRecurringPayment& payment, const QString& symbol, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(u"budgetRecurringRow"_s);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(12);
    // The look is chosen by the parent category, so payments in subcategories of one parent share
    // an icon and colour. The badge's background is that colour at 15% opacity.
    const BudgetCategoryLook look = budgetCategoryLook(CategoryService::parentIdFor(payment.categoryId));
    layout->addWidget(iconBadge(look.iconName, 16, withAlpha(look.colour, 0.15), look.colour, row));

    auto* middle = new QVBoxLayout;
    middle->setSpacing(1);
    QLabel* title = budgetSubscriptionsText(payment.title, 14, true, row);
    title->setObjectName(u"budgetRecurringTitle"_s);
    middle->addWidget(title);
    QLabel* subtitle = budgetSubscriptionsText(budgetRecurringSubtitle(payment), 12, false, row);
    subtitle->setObjectName(u"budgetRecurringSubtitle"_s);
    setTextTone(subtitle, TextTone::muted);
    middle->addWidget(subtitle);
    // The stretch of 1 hands the spare width to the titles, which keeps amount and due date
    // against the right edge.
    layout->addLayout(middle, 1);

    auto* right = new QVBoxLayout;
    right->setSpacing(1);
    QLabel* amount = budgetSubscriptionsText(budgetAmount(symbol, payment.amount), 14, true, row);
    amount->setObjectName(u"budgetRecurringAmount"_s);
    right->addWidget(amount, 0, Qt::AlignRight);
    QLabel* due = budgetSubscriptionsText(budgetDueText(payment.nextDue), 12, false, row);
    due->setObjectName(u"budgetRecurringDue"_s);
    setTextTone(due, TextTone::muted);
    right->addWidget(due, 0, Qt::AlignRight);
    layout->addLayout(right);
    return row;
}

} // namespace

BudgetSubscriptionsCard::BudgetSubscriptionsCard(QWidget* parent)
    : Card(parent)
{
    setObjectName(u"budgetSubscriptionsCard"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The callback captures the card itself; the header is the card's child and so doesn't outlive
    // it in normal use.
    header_ = new BudgetSubscriptionsHeader([this] { toggle(); }, this);
    auto* head = new QHBoxLayout(header_);
    head->setContentsMargins(16, 12, 16, 12);
    head->setSpacing(12);
    head->addWidget(iconLabel(u"repeat"_s, 22, AppThemes::current().colors.primary, header_));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    titles->addWidget(budgetSubscriptionsText(u"Recurring payments"_s, 15, true, header_));
    count_ = budgetSubscriptionsText(QString(), 12, false, header_);
    count_->setObjectName(u"budgetRecurringCount"_s);
    setTextTone(count_, TextTone::muted);
    titles->addWidget(count_);
    head->addLayout(titles, 1);
    auto* chevron = new RotatingArrow(AppThemes::current().colors.onSurfaceVariant, header_, 24);
    chevron->setObjectName(u"budgetRecurringChevron"_s);
    chevron_ = chevron;
    head->addWidget(chevron_);
    column->addWidget(header_);

    body_ = new QWidget(this);
    body_->setObjectName(u"budgetRecurringBody"_s);
    rows_ = new QVBoxLayout(body_);
    rows_->setContentsMargins(16, 0, 16, 12);
    rows_->setSpacing(2);
    // Zero height and hidden together match the initial expanded_ of false, and the first opening
    // slides from there.
    body_->setMaximumHeight(0);
    body_->hide();
    column->addWidget(body_);

    fold_ = new QPropertyAnimation(body_, "maximumHeight", this);
    fold_->setDuration(kFoldMs);
    fold_->setEasingCurve(QEasingCurve::InOutCubic);
    // This runs when a slide reaches its end, not when stop() cuts it short. Lifting the limit
    // after opening lets the body grow if later payments need more rows; a closed body is hidden
    // so that it drops out of the layout.
    connect(fold_, &QPropertyAnimation::finished, this, [this] {
        if (expanded_)
            body_->setMaximumHeight(QWIDGETSIZE_MAX);
        else
            body_->hide();
    });
    turn_ = new QVariantAnimation(this);
    turn_->setDuration(kFoldMs);
    turn_->setEasingCurve(QEasingCurve::InOutCubic);
    connect(turn_, &QVariantAnimation::valueChanged, this,
        [chevron](const QVariant& angle) { chevron->setAngle(angle.toDouble()); });
}

void BudgetSubscriptionsCard::setPayments(const std::vector<BudgetRecurringPayment>& payments, const QString& symbol)
{
    // The count and the rows come from the same vector, while expanded_ stays as it is. If
    // payments change during an opening slide, the slide still heads for the height measured
    // before, until the finished handler lifts the limit.
    count_->setText(QString::number(payments.size()) + u" active"_s);
    clearLayoutLater(rows_);
    for (const BudgetRecurringPayment& payment : payments)
        rows_->addWidget(budgetSubscriptionsRow(payment, symbol, body_));
}

void BudgetSubscriptionsCard::setExpanded(bool expanded)
{
    // A repeated request returns here, so it can't restart a slide under way.
    if (expanded == expanded_)
        return;
    expanded_ = expanded;
    turn_->stop();
    // The turn begins at the present angle: reversing halfway at 90 goes back from 90 instead of
    // jumping to an end position.
    turn_->setStartValue(chevronAngle());
    turn_->setEndValue(expanded ? 180.0 : 0.0);
    turn_->start();
    fold_->stop();
    QLayout* rows = body_->layout();
    // The body's own width may be out of date while it is hidden, so a layout whose height depends
    // on width is measured at the larger of the body's and the card's.
    const int open = rows->hasHeightForWidth() ? rows->totalHeightForWidth(std::max(body_->width(), width()))
                                               : rows->sizeHint().height();
    // An open body at rest has QWIDGETSIZE_MAX as its limit, and std::min brings that down to the
    // real height; otherwise closing would spend nearly the whole slide at heights with no visible
    // effect. In mid-slide, a limit of 60 out of 140 is kept, and the movement continues from 60.
    const int from = body_->isHidden() ? 0 : std::min(body_->maximumHeight(), open);
    body_->show();
    fold_->setStartValue(from);
    fold_->setEndValue(expanded ? open : 0);
    fold_->start();
}

double BudgetSubscriptionsCard::chevronAngle() const
{
    return chevron_->angle();
}

QList<QStringList> BudgetSubscriptionsCard::rowTexts() const
{
    QList<QStringList> out;
    for (int i = 0; i < rows_->count(); ++i) {
        QWidget* row = rows_->itemAt(i)->widget();
        if (!row)
            continue;
        QStringList texts;
        for (const char* name : {"budgetRecurringTitle", "budgetRecurringSubtitle", "budgetRecurringAmount", "budgetRecurringDue"}) {
            const auto* label = row->findChild<QLabel*>(QString::fromLatin1(name));
            // A label that isn't found adds an empty string, which keeps the four texts at fixed
            // positions in the list.
            texts << (label ? label->text() : QString());
        }
        out.append(texts);
    }
    return out;
}

} // namespace orvello
