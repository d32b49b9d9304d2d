/*
 * Builds the form for settling a debt between two members and carries its values to a payment
 * service. The constructor fills the fields from the ledger and the suggested start, then
 * updateActions() shows the buttons that suit the method and payer. Both recording buttons go
 * through record(), which validates, marks the sheet as saving and awaits saveManualPayment; the
 * PayPal button validates and hands over to initiatePayPalPayment instead. The sheet or the screen
 * can disappear while a task waits, so the code holds them as QPointers and tests them before
 * using them again.
 */
#include "app/features/payments/widgets/settlement_sheet.h"

#include "app/features/payments/services/paypal_settle_up.h"
#include "app/features/payments/widgets/payment_form_parts.h"
#include "app/features/payments/widgets/receipt_picker.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/money_format.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/bottom_sheet.h"
#include "app/shared/widgets/scroll_page.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace orvello {

namespace {

// Falls back to the email when the display name is missing or only whitespace, so a name of two
// spaces shows the address.
QString memberLabel(const User& u)
{
    const QString name = u.displayName.value_or(QString()).trimmed();
    return name.isEmpty() ? u.email : name;
}

} // namespace

SettlementSheet::SettlementSheet(
    PaymentLedger ledger, SettlementStart start, QPointer<QWidget> screen, ReloadFresh reloadFresh, QWidget* parent)
    : QWidget(parent)
    , ledger_(std::move(ledger))
    , screen_(std::move(screen))
    , reloadFresh_(std::move(reloadFresh))
{
    setObjectName(QStringLiteral("settlementSheet"));
    const ScrollPage page = makeScrollPage(this, QMargins(24, 8, 24, 24), 6);
    QWidget* body = page.content;
    body_ = body;
    QVBoxLayout* layout = page.column;

    auto* title = new QLabel(QStringLiteral("Make a Settlement"), body);
    setTextStyle(title, TextRole::titleLarge);
    layout->addWidget(title);
    layout->addSpacing(8);

    layout->addWidget(payment_form::caption(QStringLiteral("Paid by"), body));
    payer_ = new QComboBox(body);
    payer_->setObjectName(QStringLiteral("paidBy"));
    payment_form::fillMembers(payer_, ledger_.members, memberLabel);
    layout->addWidget(payer_);
    payerError_ = payment_form::errorLine(body);
    layout->addWidget(payerError_);

    layout->addWidget(payment_form::caption(QStringLiteral("Paid to"), body));
    payee_ = new QComboBox(body);
    payee_->setObjectName(QStringLiteral("paidTo"));
    layout->addWidget(payee_);
    payeeError_ = payment_form::errorLine(body);
    layout->addWidget(payeeError_);

    layout->addWidget(payment_form::caption(QStringLiteral("Amount"), body));
    auto* amountRow = new QHBoxLayout;
    auto* symbol = new QLabel(ledger_.symbol + QStringLiteral(" "), body);
    amountRow->addWidget(symbol);
    amount_ = new QLineEdit(body);
    amount_->setObjectName(QStringLiteral("amount"));
    amount_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    amountRow->addWidget(amount_, 1);
    layout->addLayout(amountRow);
    amountError_ = payment_form::errorLine(body);
    layout->addWidget(amountError_);

    layout->addWidget(payment_form::caption(QStringLiteral("Payment method"), body));
    method_ = new QComboBox(body);
    method_->setObjectName(QStringLiteral("paymentMethod"));
    // The blank first entry stands for no method chosen yet; validate() rejects its empty text.
    method_->addItem(QString());
    method_->addItems(kPaymentMethods);
    layout->addWidget(method_);
    methodError_ = payment_form::errorLine(body);
    layout->addWidget(methodError_);

    layout->addSpacing(8);
    receiptRow_ = new payment_form::ReceiptRow(body);
    layout->addWidget(receiptRow_);
    connect(receiptRow_->attachButton(), &QPushButton::clicked, this, [this] { pickReceipt(); });
    connect(receiptRow_->changeButton(), &QPushButton::clicked, this, [this] { pickReceipt(); });
    // Both the stored picture and the row have to be reset: record() saves `receipt_`, whatever
    // the row displays.
    connect(receiptRow_->removeButton(), &QPushButton::clicked, this, [this] {
        receipt_.reset();
        receiptRow_->showAttachButton();
    });

    layout->addSpacing(12);
    payPal_ = new QPushButton(icon(QStringLiteral("payment"), Qt::white), QStringLiteral("Pay with PayPal"), body);
    payPal_->setObjectName(QStringLiteral("payWithPayPal"));
    layout->addWidget(payPal_);
    recordOnly_ = new QPushButton(kAlreadyPaidText, body);
    setButtonVariant(recordOnly_, ButtonVariant::outlined);
    layout->addWidget(recordOnly_);
    record_ = new QPushButton(QStringLiteral("Record Settlement"), body);
    layout->addWidget(record_);
    for (QPushButton* b : {payPal_, recordOnly_, record_})
        b->setMinimumHeight(40);
    layout->addStretch(1);

    connect(record_, &QPushButton::clicked, this, [this] {
        runInBackground(record(method_->currentText()), QStringLiteral("SettlementSheet.record"));
    });
    // The fixed method name agrees with the box, since updateActions() shows this button only
    // while PayPal is selected there.
    connect(recordOnly_, &QPushButton::clicked, this, [this] {
        runInBackground(record(QStringLiteral("PayPal")), QStringLiteral("SettlementSheet.record"));
    });
    connect(payPal_, &QPushButton::clicked, this, [this] { startPayPal(); });

    // The payer: the given one, else the signed-in user when a member.
    std::optional<QString> payer = start.fromUserId;
    // A signed-in user who isn't among the members leaves the payer unset, and validate() then
    // asks for one.
    if (!payer && !ledger_.me.isEmpty()) {
        for (const User& u : ledger_.members) {
            if (u.id == ledger_.me)
                payer = ledger_.me;
        }
    }
    // The order matters: rebuildPayees() reads the chosen payer, and a payee can be chosen only
    // once its list has been filled.
    payment_form::choose(payer_, payer);
    rebuildPayees();
    payment_form::choose(payee_, start.toUserId);
    // Two decimals with a point, whatever the locale: 12.5 is filled in as "12.50". Without a
    // suggested amount the field stays empty.
    if (start.amount)
        amount_->setText(QString::number(*start.amount, 'f', 2));

    // Connected after the prefill, so the choices made above don't run this handler; the
    // updateActions() call at the end sets the first button state instead.
    connect(payer_, &QComboBox::currentIndexChanged, this, [this] {
        // The payee stays unless it is now the payer.
        const std::optional<QString> payee = payment_form::chosenId(payee_);
        // The payee was read before this refill, because the list is built anew for the changed
        // payer and the choice has to be put back afterwards.
        rebuildPayees();
        if (payee && payee != payment_form::chosenId(payer_))
            payment_form::choose(payee_, payee);
        updateActions();
    });
    connect(method_, &QComboBox::currentIndexChanged, this, [this] { updateActions(); });
    updateActions();
}

// Hands the payer's id to fillMembers, or an empty id while no payer is chosen. It reads `payer_`,
// so it must run after the payer has changed.
void SettlementSheet::rebuildPayees()
{
    payment_form::fillMembers(payee_, ledger_.members, memberLabel, payment_form::chosenId(payer_).value_or(QString()));
}

// PayPal offers recordOnly_, plus payPal_ when the signed-in user is the payer; any other method,
// the blank one included, offers just record_. With `me` "u1" and payer "u2", PayPal therefore
// shows recordOnly_ alone. The empty test keeps a missing `me` from ever counting as the payer.
void SettlementSheet::updateActions()
{
    const bool payPalMethod = method_->currentText() == QLatin1String("PayPal");
    const bool iPay = !ledger_.me.isEmpty() && payment_form::chosenId(payer_) == ledger_.me;
    payPal_->setVisible(payPalMethod && iPay);
    recordOnly_->setVisible(payPalMethod);
    record_->setVisible(!payPalMethod);
}

QStringList SettlementSheet::errors() const
{
    return payment_form::shownErrors({payerError_, payeeError_, amountError_, methodError_});
}

// Measures the form inside the scroll page rather than the scroll area around it, whose own hint
// need not cover the full content.
QSize SettlementSheet::sizeHint() const
{
    return body_->sizeHint() + QSize(0, 8);
}

// Goes through the four fields without stopping at the first error, so their messages appear
// together and a corrected field loses its old one.
bool SettlementSheet::validate()
{
    bool ok = true;
    const auto check = [&ok](QLabel* line, bool valid, const QString& message) {
        payment_form::setError(line, valid ? QString() : message);
        // `ok` can only turn from true to false, so one bad field decides the result even when
        // later ones pass.
        ok = ok && valid;
    };
    check(payerError_, payment_form::chosenId(payer_).has_value(), QStringLiteral("Please select who paid"));
    check(payeeError_, payment_form::chosenId(payee_).has_value(), QStringLiteral("Please select who received"));
    // Blank text gets its own message and never reaches the parser; other text must parse to a
    // positive amount.
    const QString text = amount_->text();
    if (text.trimmed().isEmpty())
        check(amountError_, false, QStringLiteral("Please enter an amount"));
    else
        check(amountError_, parsePositiveAmount(text).has_value(),
            QStringLiteral("Enter a valid amount greater than zero"));
    check(methodError_, !method_->currentText().isEmpty(), QStringLiteral("Please select a payment method"));
    return ok;
}

// A call while a save is running, or with invalid fields, returns without writing. The method
// comes in by value, so it lives in the coroutine's frame across the wait.
QCoro::Task<> SettlementSheet::record(QString method)
{
    if (saving_ || !validate())
        co_return;
    // Taken before the wait, because the sheet may be deleted during it; after that only `self`
    // tells whether `this` can still be used.
    QPointer<SettlementSheet> self(this);
    saving_ = true;
    // The button isn't passed in, so it is worked out by the same PayPal test with which
    // updateActions() shows one of the two.
    QPushButton* pressed = method_->currentText() == QLatin1String("PayPal") ? recordOnly_ : record_;
    payment_form::setBusy(pressed, true);
    payPal_->setEnabled(false);

    // These dereferences rely on validate() having just passed, with no suspension in between in
    // which the fields could change.
    const double amount = *parsePositiveAmount(amount_->text());
    const QString payer = *payment_form::chosenId(payer_);
    const QString payee = *payment_form::chosenId(payee_);
    // The parameters are taken by value, so the save works on its own copies of the ledger and
    // receipt if the sheet goes away meanwhile.
    QCoro::Task<bool> saving = saveManualPayment(ledger_, payer, method, amount, receipt_, payee, screen_, reloadFresh_);
    // The result is dropped: a failed save closes the sheet as well, and the banner from
    // saveManualPayment tells the outcomes apart while the screen exists.
    static_cast<void>(co_await std::move(saving));
    if (!self)
        co_return;
    close();
}

// A cancelled or failed pick returns early and keeps the receipt attached before; a new picture
// replaces it.
void SettlementSheet::pickReceipt()
{
    std::optional<ReceiptPicture> picture = pickReceiptPicture(this);
    if (!picture)
        return;
    receipt_ = std::move(picture);
    receiptRow_->showAttached(QStringLiteral("Receipt attached"), true, false);
}

// Doesn't close the sheet itself: that is left to the callback, which does nothing once the sheet
// has been deleted.
void SettlementSheet::startPayPal()
{
    if (saving_ || !validate())
        return;
    const double amount = *parsePositiveAmount(amount_->text());
    QPointer<SettlementSheet> self(this);
    runInBackground(initiatePayPalPayment(ledger_.groupId, ledger_.displayCurrency, *payment_form::chosenId(payer_),
                        [self] {
                            if (self)
                                self->close();
                        },
                        *payment_form::chosenId(payee_), ledger_.names, amount, screen_),
        QStringLiteral("SettlementSheet.startPayPal"));
}

// Does nothing when the widget isn't inside a BottomSheet.
void SettlementSheet::close()
{
    if (BottomSheet* sheet = BottomSheet::of(this))
        sheet->dismiss();
}

QCoro::Task<bool> saveManualPayment(PaymentLedger ledger, QString payerId, QString method, double amount,
    std::optional<ReceiptPicture> receipt, QString payeeId, QPointer<QWidget> screen, ReloadFresh reloadFresh)
{
    // Formatted first, because the ledger and its symbol are moved into the recording call below.
    const QString amountText = formatMoney(ledger.symbol, amount);
    try {
        QCoro::Task<QString> recording = PaymentService::recordManualPayment(
            std::move(ledger), std::move(payerId), std::move(payeeId), amount, std::move(method), std::move(receipt));
        static_cast<void>(co_await std::move(recording));
    } catch (...) {
        // Has to be read inside the handler, where the exception is still the current one.
        const QString text = failureText(std::current_exception());
        if (screen)
            BannerQueue::instance().show(QStringLiteral("Error recording payment: ") + text);
        co_return false;
    }
    // The payment is written but its screen is gone: still true, with neither a reload nor a
    // banner.
    if (!screen)
        co_return true;
    if (reloadFresh)
        reloadFresh();
    BannerQueue::instance().show(QStringLiteral("Settlement of ") + amountText + QStringLiteral(" recorded"));
    co_return true;
}

QCoro::Task<> showManualSettlementSheet(
    PaymentLedger ledger, SettlementStart start, QPointer<QWidget> screen, ReloadFresh reloadFresh, QWidget* host)
{
    auto* content = new SettlementSheet(std::move(ledger), std::move(start), std::move(screen), std::move(reloadFresh));
    BottomSheet* sheet = BottomSheet::open(content, BottomSheet::Options{}, host);
    if (!sheet)
        co_return;
    // Waits only for the closing; the value isn't needed, since recording reports through its
    // banner and the reload callback.
    const std::optional<QVariant> ignored = co_await sheet->result();
    Q_UNUSED(ignored);
}

} // namespace orvello
