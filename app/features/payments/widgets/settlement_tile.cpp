/*
 * Lays out one suggested payment as a row: an arrow badge, a sentence naming both people, the
 * amount with an optional second currency below it, and a Pay button. The constructor builds it
 * all once, and the button and the card itself call the same stored callback. With an empty
 * callback the tile only displays and payButton() stays null, as secondLabel() does without a
 * second amount.
 */
#include "app/features/payments/widgets/settlement_tile.h"

#include "app/features/payments/services/payment_service.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/money_format.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvello {

namespace {

// An id missing from the map reads "Unknown", so the sentence still has both its names.
QString nameOr(const QHash<QString, QString>& names, const QString& id)
{
    const auto it = names.constFind(id);
    return it != names.constEnd() ? *it : QStringLiteral("Unknown");
}

} // namespace

SettlementTile::SettlementTile(Settlement settlement, const QHash<QString, QString>& names, const QString& symbol,
    std::function<void()> pay, std::optional<SecondAmount> second, QWidget* parent)
    : Card(parent)
    , settlement_(std::move(settlement))
    , onPay_(std::move(pay))
{
    setObjectName(QStringLiteral("settlementTile"));
    const ColorScheme& colors = AppThemes::current().colors;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(12);

    auto* badge = iconLabel(QStringLiteral("arrow_forward"), 20, colors.onPrimaryContainer, this);
    badge->setFixedSize(36, 36);
    badge->setAlignment(Qt::AlignCenter);
    // The radius is half of the fixed 36-pixel side, which makes the square a circle.
    badge->setStyleSheet(QStringLiteral("background:%1; border-radius:18px;").arg(cssColor(colors.primaryContainer)));
    row->addWidget(badge);

    title_ = new QLabel(this);
    title_->setTextFormat(Qt::RichText);
    title_->setWordWrap(true);
    // The label renders rich text, so the names are escaped; otherwise a name containing "<i>"
    // would act as markup. Both are filled in by one arg() call, so a "%2" inside the first name
    // isn't replaced by the second.
    title_->setText(QStringLiteral("<b>%1</b> pays <b>%2</b>")
                        .arg(nameOr(names, settlement_.fromUserId).toHtmlEscaped(),
                            nameOr(names, settlement_.toUserId).toHtmlEscaped()));
    // Two lines at most.
    title_->setMaximumHeight(title_->fontMetrics().lineSpacing() * 2 + 4);
    setTextStyle(title_, TextRole::bodyMedium);
    row->addWidget(title_, 1);

    auto* amounts = new QVBoxLayout;
    amounts->setSpacing(0);
    amount_ = new QLabel(formatMoney(symbol, settlement_.amount), this);
    setTextStyle(amount_, TextRole::titleSmall);
    amount_->setStyleSheet(QStringLiteral("font-weight:bold; color:%1;").arg(cssColor(colors.primary)));
    amount_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    amounts->addWidget(amount_);
    if (second) {
        second_ = new QLabel(QStringLiteral("\u2248 ") + formatMoney(second->symbol, second->amount), this);
        setTextStyle(second_, TextRole::labelSmall);
        setTextTone(second_, TextTone::muted);
        second_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        amounts->addWidget(second_);
    }
    row->addLayout(amounts);

    if (onPay_) {
        pay_ = new QPushButton(QStringLiteral("Pay"), this);
        setButtonVariant(pay_, ButtonVariant::text);
        connect(pay_, &QPushButton::clicked, this, [this] { onPay_(); });
        row->addWidget(pay_);
        setClickable(true);
        connect(this, &Card::clicked, this, [this] { onPay_(); });
    }
}

} // namespace orvello
