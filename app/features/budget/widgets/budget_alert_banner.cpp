/*
 * Builds a tinted alert frame from a fixed kind and replaceable texts. The constructor takes the
 * icon and colours from the kind once, so a banner of another kind has to be a new widget.
 * setTexts can then be called again and again: it fits the number of line labels to the texts and
 * rewrites them. title() and lines() read back from the labels themselves, so there is no second
 * copy of the texts to keep in step.
 */
#include "app/features/budget/widgets/budget_alert_banner.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// Shades 50, 700, 800 and 900 of the kind's Material colour.
struct BudgetAlertBannerShades {
    QRgb s50, s700, s800, s900;
};

// The anomaly case leaves the switch and takes the return below it, so a value outside the
// enumerators also gets the indigo family.
BudgetAlertBannerShades budgetAlertBannerShades(BudgetBannerKind kind)
{
    switch (kind) {
    case BudgetBannerKind::forecast:
        return {0xFFF3E0, 0xF57C00, 0xEF6C00, 0xE65100};
    case BudgetBannerKind::threshold:
        return {0xFFF8E1, 0xFFA000, 0xFF8F00, 0xFF6F00};
    case BudgetBannerKind::anomaly:
        break;
    }
    return {0xE8EAF6, 0x303F9F, 0x283593, 0x1A237E};
}

// Falls through for anomaly in the same way as the shades, which keeps icon and colours paired.
QString budgetAlertBannerIcon(BudgetBannerKind kind)
{
    switch (kind) {
    case BudgetBannerKind::forecast:
        return u"warning_amber"_s;
    case BudgetBannerKind::threshold:
        return u"notifications_active"_s;
    case BudgetBannerKind::anomaly:
        break;
    }
    return u"trending_up"_s;
}

} // namespace

// The shades carry no alpha byte. QColor built from a QRgb ignores alpha, so each of these colours
// is opaque.
QColor BudgetAlertBanner::background(BudgetBannerKind kind) { return QColor(budgetAlertBannerShades(kind).s50); }
QColor BudgetAlertBanner::iconColour(BudgetBannerKind kind) { return QColor(budgetAlertBannerShades(kind).s700); }
QColor BudgetAlertBanner::titleColour(BudgetBannerKind kind) { return QColor(budgetAlertBannerShades(kind).s800); }
QColor BudgetAlertBanner::bodyColour(BudgetBannerKind kind) { return QColor(budgetAlertBannerShades(kind).s900); }

BudgetAlertBanner::BudgetAlertBanner(BudgetBannerKind kind, QWidget* parent)
    : QFrame(parent)
    , kind_(kind)
{
    setObjectName(u"budgetAlertBanner"_s);
    // QLabel is itself a QFrame, so the selector names the object: with a plain QFrame rule the
    // title and the lines would each get the border too.
    setStyleSheet(u"QFrame#budgetAlertBanner { background: %1; border: 1px solid %2; border-radius: 12px; }"_s.arg(
        cssColor(background(kind)), cssColor(withAlpha(iconColour(kind), 0.25))));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    QLabel* glyph = iconLabel(budgetAlertBannerIcon(kind), 22, iconColour(kind), this);
    row->addWidget(glyph, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    title_ = new QLabel(this);
    title_->setObjectName(u"budgetAlertTitle"_s);
    title_->setTextFormat(Qt::PlainText);
    QFont titleFont = title_->font();
    titleFont.setPixelSize(15);
    titleFont.setWeight(QFont::DemiBold);
    title_->setFont(titleFont);
    title_->setStyleSheet(u"color: %1; background: transparent;"_s.arg(cssColor(titleColour(kind))));
    title_->setWordWrap(true);
    column->addWidget(title_);
    lines_ = new QVBoxLayout;
    lines_->setSpacing(2);
    column->addLayout(lines_);
    row->addLayout(column, 1);
}

void BudgetAlertBanner::setTexts(const QString& title, const QStringList& lines)
{
    title_->setText(title);
    // Labels are reused, and only the difference is deleted or created. Going from three lines to
    // one deletes the last two; deleting a QLabel also takes it out of its layout and parent.
    while (lineLabels_.size() > lines.size())
        delete lineLabels_.takeLast();
    while (lineLabels_.size() < lines.size()) {
        auto* label = new QLabel(this);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        QFont f = label->font();
        f.setPixelSize(13);
        label->setFont(f);
        label->setStyleSheet(u"color: %1; background: transparent;"_s.arg(cssColor(bodyColour(kind_))));
        // Layout and list grow together at the end, so index i in the list is the i-th line from
        // the top.
        lines_->addWidget(label);
        lineLabels_.append(label);
    }
    for (qsizetype i = 0; i < lines.size(); ++i)
        lineLabels_[i]->setText(lines[i]);
}

QString BudgetAlertBanner::title() const
{
    return title_->text();
}

QStringList BudgetAlertBanner::lines() const
{
    QStringList out;
    for (const QLabel* label : lineLabels_)
        out << label->text();
    return out;
}

} // namespace orvello
