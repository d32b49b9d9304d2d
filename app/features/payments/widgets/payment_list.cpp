/*
 * Shows payments as a column of cards, or a short line when there are none. setPayments throws
 * away the old content and builds a card for each payment in the order given, with the amount text
 * worked out beforehand. The cards change no data: their buttons pass the payment to the callbacks
 * in actions_, and the list stays as it is until setPayments is called again.
 */
#include "app/features/payments/widgets/payment_list.h"

#include "app/features/payments/services/payment_service.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvello {

namespace {

// The display name, or the fallback for a missing member or one without.
QString displayNameOr(const QHash<QString, User>& users, const QString& id, const QString& fallback)
{
    const auto it = users.constFind(id);
    if (it == users.constEnd())
        return fallback;
    // A name of spaces only is trimmed to nothing and counts as missing.
    const QString name = it->displayName.value_or(QString()).trimmed();
    return name.isEmpty() ? fallback : name;
}

QToolButton* iconButton(const QString& iconName, const QString& tip, const QColor& color, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setIcon(icon(iconName, color));
    b->setToolTip(tip);
    // The button has no text, so the tip also serves as its name for screen readers.
    b->setAccessibleName(tip);
    b->setAutoRaise(true);
    b->setIconSize(QSize(20, 20));
    return b;
}

} // namespace

PaymentList::PaymentList(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("paymentList"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(8);
}

QString PaymentList::titleFor(const Payment& payment, const QHash<QString, User>& users)
{
    // The fallbacks differ in their capital because one opens the sentence: with both names
    // unknown it reads "Someone paid someone".
    return displayNameOr(users, payment.fromUserId, QStringLiteral("Someone")) + QStringLiteral(" paid ")
        + displayNameOr(users, payment.toUserId, QStringLiteral("someone"));
}

void PaymentList::setPayments(const std::vector<Payment>& payments, const QHash<QString, User>& users,
    const QString& groupCurrency, const QString& displayCurrency)
{
    // takeAt hands over the layout item but leaves its widget alive under this list, so both have
    // to be released. The widget goes through deleteLater because a rebuild may be started by a
    // click on one of these very cards, whose button must outlive its own signal.
    while (QLayoutItem* item = layout_->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    if (payments.empty()) {
        auto* empty = new QLabel(QStringLiteral("No payments yet"), this);
        setTextTone(empty, TextTone::muted);
        layout_->addWidget(empty);
        // The heading is left out too, so the line stands alone.
        return;
    }
    auto* heading = new QLabel(QStringLiteral("Payments"), this);
    setTextStyle(heading, TextRole::titleMedium);
    layout_->addWidget(heading);
    for (const Payment& p : payments)
        layout_->addWidget(card(p, users, paymentAmountText(p, groupCurrency, displayCurrency)));
}

QWidget* PaymentList::card(const Payment& payment, const QHash<QString, User>& users, const QString& amountText)
{
    auto* card = new Card(this);
    card->setObjectName(QStringLiteral("paymentCard"));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 8, 4, 8);
    row->setSpacing(10);
    row->addWidget(iconLabel(QStringLiteral("swap_horiz"), 22, QColor(), card));

    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* title = new QLabel(titleFor(payment, users), card);
    title->setObjectName(QStringLiteral("paymentTitle"));
    title->setWordWrap(true);
    setTextStyle(title, TextRole::bodyMedium);
    texts->addWidget(title);
    QString subtitle = mediumDateText(payment.date.date());
    // A missing and an empty method both leave the date alone, without a dangling dot. With the
    // method Cash, the line is the date, the dot and then Cash.
    if (payment.paymentMethod && !payment.paymentMethod->isEmpty())
        subtitle += QStringLiteral(" \u00b7 ") + *payment.paymentMethod;
    auto* sub = new QLabel(subtitle, card);
    sub->setObjectName(QStringLiteral("paymentSubtitle"));
    setTextStyle(sub, TextRole::bodySmall);
    setTextTone(sub, TextTone::muted);
    texts->addWidget(sub);
    // The texts take all spare width, which keeps the amount and the buttons at the right edge.
    row->addLayout(texts, 1);

    auto* amount = new QLabel(amountText, card);
    amount->setObjectName(QStringLiteral("paymentAmount"));
    amount->setStyleSheet(QStringLiteral("font-weight:bold;"));
    row->addWidget(amount);

    // Without a stored path there is nothing to open, so the card gets no receipt button at all.
    if (payment.receiptStoragePath && !payment.receiptStoragePath->isEmpty()) {
        auto* view = iconButton(QStringLiteral("receipt"), QStringLiteral("View receipt"), QColor(), card);
        // The payment is captured by value, since the vector given to setPayments may be gone by
        // the time of the click. actions_ is read only at the click, so callbacks set after the
        // cards were built still work, and an unset one does nothing.
        connect(view, &QToolButton::clicked, this, [this, payment] {
            if (actions_.viewReceipt)
                actions_.viewReceipt(payment);
        });
        row->addWidget(view);
    }
    auto* edit = iconButton(QStringLiteral("edit"), QStringLiteral("Edit payment"), QColor(), card);
    // Passes on the payment as it was when the card was built.
    connect(edit, &QToolButton::clicked, this, [this, payment] {
        if (actions_.edit)
            actions_.edit(payment);
    });
    row->addWidget(edit);
    auto* remove = iconButton(
        QStringLiteral("delete"), QStringLiteral("Delete payment"), AppThemes::current().colors.error, card);
    // Only reports the wish to delete. The card stays in place until the owner calls setPayments
    // with a list that lacks this payment.
    connect(remove, &QToolButton::clicked, this, [this, payment] {
        if (actions_.remove)
            actions_.remove(payment);
    });
    row->addWidget(remove);
    return card;
}

} // namespace orvello
