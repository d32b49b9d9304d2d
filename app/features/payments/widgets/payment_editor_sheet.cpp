/*
 * Builds the form for editing a recorded payment and carries its save through. The constructor
 * fills the fields from its own copy of the payment; picking a payer rebuilds the payee list, and
 * the receipt buttons only change pending state. Nothing is written until save, which validates
 * the fields, gathers them into a PaymentEdit and awaits PaymentService::updatePayment. The sheet
 * and the screen behind it can each disappear during a wait, so they are tracked separately: the
 * sheet gets its button back or is dismissed, the screen gets the reload and the banner.
 */
#include "app/features/payments/widgets/payment_editor_sheet.h"

#include "app/features/payments/widgets/payment_form_parts.h"
#include "app/features/payments/widgets/receipt_picker.h"
#include "app/shared/models/currency.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/clock.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/bottom_sheet.h"
#include "app/shared/widgets/date_time_pickers.h"
#include "app/shared/widgets/receipt_viewer.h"
#include "app/shared/widgets/scroll_page.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace orvello {

namespace {

// The editor names a member without a display name by e-mail address.
QString memberLabel(const User& u)
{
    // Trimmed first, so a name made only of spaces also falls back to the e-mail address.
    const QString name = u.displayName.value_or(QString()).trimmed();
    return name.isEmpty() ? u.email : name;
}

} // namespace

// date_ is read from the member payment_, because the parameter has been moved from by then. This
// relies on payment_ being declared before date_ in the class.
PaymentEditorSheet::PaymentEditorSheet(
    PaymentLedger ledger, Payment payment, QPointer<QWidget> screen, ReloadFresh reloadFresh, QWidget* parent)
    : QWidget(parent)
    , ledger_(std::move(ledger))
    , payment_(std::move(payment))
    , screen_(std::move(screen))
    , reloadFresh_(std::move(reloadFresh))
    , date_(payment_.date)
{
    setObjectName(QStringLiteral("paymentEditorSheet"));
    const ScrollPage page = makeScrollPage(this, QMargins(24, 8, 24, 24), 6);
    QWidget* body = page.content;
    body_ = body;
    QVBoxLayout* layout = page.column;

    auto* title = new QLabel(QStringLiteral("Edit Payment"), body);
    setTextStyle(title, TextRole::titleLarge);
    layout->addWidget(title);
    layout->addSpacing(8);

    layout->addWidget(payment_form::caption(QStringLiteral("Paid by"), body));
    payer_ = new QComboBox(body);
    payer_->setObjectName(QStringLiteral("paidBy"));
    payment_form::fillMembers(payer_, ledger_.members, memberLabel);
    // An id that is not among the members leaves the empty entry chosen, and validate then asks
    // for a payer.
    payment_form::choose(payer_, payment_.fromUserId);
    layout->addWidget(payer_);
    payerError_ = payment_form::errorLine(body);
    layout->addWidget(payerError_);

    layout->addWidget(payment_form::caption(QStringLiteral("Paid to"), body));
    payee_ = new QComboBox(body);
    payee_->setObjectName(QStringLiteral("paidTo"));
    layout->addWidget(payee_);
    // The payer must be chosen before this, as the list leaves the payer out. The payee is chosen
    // afterwards, since filling the box puts it back on the empty entry.
    rebuildPayees();
    payment_form::choose(payee_, payment_.toUserId);
    payeeError_ = payment_form::errorLine(body);
    layout->addWidget(payeeError_);

    layout->addWidget(payment_form::caption(QStringLiteral("Amount"), body));
    auto* amountRow = new QHBoxLayout;
    // The payment's own currency, not the viewer's: the amount is what was
    // paid, and saving keeps it in that currency.
    amountCurrency_ = new QLabel(currencyFromCodeOrDefault(ledger_.currencyOf(payment_)).symbol, body);
    amountCurrency_->setObjectName(QStringLiteral("amountCurrency"));
    // Keeps QLabel from guessing at rich text, so the symbol is shown exactly as it is.
    amountCurrency_->setTextFormat(Qt::PlainText);
    amountRow->addWidget(amountCurrency_);
    // Two decimals with a dot, whatever the locale: 12.5 appears as 12.50. save reads this text
    // back, not payment_.amount.
    amount_ = new QLineEdit(QString::number(payment_.amount, 'f', 2), body);
    amount_->setObjectName(QStringLiteral("amount"));
    amount_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    amountRow->addWidget(amount_, 1);
    layout->addLayout(amountRow);
    amountError_ = payment_form::errorLine(body);
    layout->addWidget(amountError_);

    layout->addWidget(payment_form::caption(QStringLiteral("Date"), body));
    dateButton_ = new QPushButton(body);
    dateButton_->setObjectName(QStringLiteral("date"));
    setButtonVariant(dateButton_, ButtonVariant::outlined);
    layout->addWidget(dateButton_);
    // Needs dateButton_ to exist, as it also writes the button's text.
    setDate(date_);
    connect(dateButton_, &QPushButton::clicked, this,
        [this] { runInBackground(pickDate(), QStringLiteral("PaymentEditorSheet.pickDate")); });

    layout->addWidget(payment_form::caption(QStringLiteral("Payment method"), body));
    method_ = new QComboBox(body);
    method_->setObjectName(QStringLiteral("paymentMethod"));
    // The empty entry stands for no method. A payment without one starts here and cannot be saved
    // until a method is picked.
    method_->addItem(QString());
    method_->addItems(kPaymentMethods);
    if (payment_.paymentMethod) {
        // findText gives -1 for an unlisted method. With four listed methods the box holds five
        // entries; the added one makes six, so its index is 5.
        int index = method_->findText(*payment_.paymentMethod);
        if (index < 0) {
            // A method this version does not list stays choosable.
            method_->addItem(*payment_.paymentMethod);
            index = method_->count() - 1;
        }
        method_->setCurrentIndex(index);
    }
    layout->addWidget(method_);
    methodError_ = payment_form::errorLine(body);
    layout->addWidget(methodError_);

    layout->addSpacing(8);
    receiptRow_ = new payment_form::ReceiptRow(body);
    layout->addWidget(receiptRow_);
    connect(receiptRow_->attachButton(), &QPushButton::clicked, this, [this] { pickReceipt(); });
    connect(receiptRow_->changeButton(), &QPushButton::clicked, this, [this] { pickReceipt(); });
    // Undoes one step at a time. With a new picture attached, only that picture is dropped and a
    // stored receipt shows again; a second press then marks the stored one as removed. The stored
    // file itself is not touched here.
    connect(receiptRow_->removeButton(), &QPushButton::clicked, this, [this] {
        if (newReceipt_)
            newReceipt_.reset();
        else
            receiptRemoved_ = true;
        showReceipt();
    });
    connect(receiptRow_->viewButton(), &QPushButton::clicked, this, [this] {
        if (payment_.receiptStoragePath)
            runInBackground(viewReceipt(QPointer<QWidget>(this), *payment_.receiptStoragePath, payment_.receiptContentType),
                QStringLiteral("PaymentEditorSheet.viewReceipt"));
    });
    showReceipt();

    layout->addSpacing(12);
    update_ = new QPushButton(QStringLiteral("Update Payment"), body);
    update_->setObjectName(QStringLiteral("updatePayment"));
    update_->setMinimumHeight(40);
    layout->addWidget(update_);
    layout->addStretch(1);
    connect(update_, &QPushButton::clicked, this,
        [this] { runInBackground(save(), QStringLiteral("PaymentEditorSheet.save")); });

    // The chosen payee is read before the rebuild, which clears the box, and is then put back. If
    // the new payer is the old payee, the payee stays on the empty entry and must be picked again,
    // so nobody can be set to pay themselves.
    connect(payer_, &QComboBox::currentIndexChanged, this, [this] {
        const std::optional<QString> payee = payment_form::chosenId(payee_);
        rebuildPayees();
        if (payee && payee != payment_form::chosenId(payer_))
            payment_form::choose(payee_, payee);
    });
}

void PaymentEditorSheet::setDate(const QDateTime& date)
{
    // The full date and time is kept although the button shows only the day, so a payment whose
    // date is left alone keeps its time.
    date_ = date;
    dateButton_->setText(mediumDateText(date_.date()));
}

void PaymentEditorSheet::rebuildPayees()
{
    // Without a chosen payer the excluded id is empty, and fillMembers then lists every member.
    payment_form::fillMembers(payee_, ledger_.members, memberLabel, payment_form::chosenId(payer_).value_or(QString()));
}

void PaymentEditorSheet::showReceipt()
{
    // The order decides: a new picture hides whatever is stored. View is offered only for a stored
    // receipt, because viewing works from its storage path.
    if (newReceipt_)
        receiptRow_->showAttached(QStringLiteral("New receipt attached"), true, false);
    else if (!payment_.receiptStoragePath || receiptRemoved_)
        receiptRow_->showAttachButton();
    else
        receiptRow_->showAttached(QStringLiteral("Receipt attached"), false, true);
}

void PaymentEditorSheet::pickReceipt()
{
    std::optional<ReceiptPicture> picture = pickReceiptPicture(this);
    // Backing out of the picker leaves the earlier receipt state as it was.
    if (!picture)
        return;
    newReceipt_ = std::move(picture);
    // Cleared so that removing the new picture later brings the stored receipt back instead of
    // leaving none.
    receiptRemoved_ = false;
    showReceipt();
}

QCoro::Task<> PaymentEditorSheet::pickDate()
{
    QPointer<PaymentEditorSheet> self(this);
    DatePickerOptions options;
    options.initial = date_.date();
    options.first = QDate(2000, 1, 1);
    // Now plus 86400 seconds, so on the 10th the 11th can still be picked.
    options.last = Clock::now().addSecs(86400).date();
    options.parent = this;
    const std::optional<QDate> picked = co_await showAppDatePicker(options);
    // The form may have been destroyed while the picker was open, so self is tested before any
    // member is used. A cancelled picker keeps the old date.
    if (!self || !picked)
        co_return;
    // A picked day starts at midnight; the earlier time of day is not carried over.
    setDate(QDateTime(*picked, QTime(0, 0)));
}

QStringList PaymentEditorSheet::errors() const
{
    return payment_form::shownErrors({payerError_, payeeError_, amountError_, methodError_});
}

QSize PaymentEditorSheet::sizeHint() const
{
    // Asks the form itself for its height, not the scroll page around it.
    return body_->sizeHint() + QSize(0, 8);
}

bool PaymentEditorSheet::validate()
{
    bool ok = true;
    // Every field is checked even after one has failed, so all messages appear together. A valid
    // field passes an empty text, which also clears its message from an earlier try.
    const auto check = [&ok](QLabel* line, bool valid, const QString& message) {
        payment_form::setError(line, valid ? QString() : message);
        ok = ok && valid;
    };
    check(payerError_, payment_form::chosenId(payer_).has_value(), QStringLiteral("Required"));
    check(payeeError_, payment_form::chosenId(payee_).has_value(), QStringLiteral("Required"));
    check(amountError_, parsePositiveAmount(amount_->text()).has_value(), QStringLiteral("Enter a valid amount"));
    check(methodError_, !method_->currentText().isEmpty(), QStringLiteral("Required"));
    return ok;
}

QCoro::Task<> PaymentEditorSheet::save()
{
    // saving_ is set before the first wait, so a second press during the write returns here.
    if (saving_ || !validate())
        co_return;
    QPointer<PaymentEditorSheet> self(this);
    PaymentEdit edit;
    // The dereferences here and below rely on validate having just found a value in each of these
    // fields.
    edit.amount = *parsePositiveAmount(amount_->text());
    edit.fromUserId = *payment_form::chosenId(payer_);
    edit.toUserId = *payment_form::chosenId(payee_);
    edit.date = date_;
    edit.method = method_->currentText();
    // Copied, not moved, so the picture is still attached if the write fails and the user tries
    // again.
    edit.newReceipt = newReceipt_;
    edit.storedReceiptRemoved = receiptRemoved_;
    saving_ = true;
    payment_form::setBusy(update_, true);

    // Copied into locals because the members are gone if the sheet is destroyed during the write.
    const QString fallbackCurrency = ledger_.paymentFallbackCurrency;
    const QString displayCurrency = ledger_.displayCurrency;
    const QPointer<QWidget> screen = screen_;
    const ReloadFresh reload = reloadFresh_;
    std::exception_ptr failure;
    Payment saved;
    try {
        QCoro::Task<Payment> update = PaymentService::updatePayment(ledger_, payment_, edit);
        saved = co_await std::move(update);
    } catch (...) {
        failure = std::current_exception();
    }
    // The banner depends on the screen and the button on the sheet, so a failure is still reported
    // after the sheet has been closed.
    if (failure) {
        if (screen)
            BannerQueue::instance().show(kPaymentUpdateFailedPrefix + failureText(failure));
        if (!self)
            co_return;
        saving_ = false;
        payment_form::setBusy(update_, false);
        co_return;
    }
    // saving_ stays true after success, so the form cannot be saved again while its sheet goes
    // away.
    if (self) {
        if (BottomSheet* sheet = BottomSheet::of(this))
            sheet->dismiss();
    }
    if (!screen)
        co_return;
    if (reload)
        reload();
    // The amount comes from the payment the service returned, not from the text in the form.
    BannerQueue::instance().show(
        QStringLiteral("Payment updated to ") + paymentAmountText(saved, fallbackCurrency, displayCurrency));
}

void showEditPaymentSheet(
    PaymentLedger ledger, Payment payment, QPointer<QWidget> screen, ReloadFresh reloadFresh, QWidget* host)
{
    // host is only where the sheet opens; screen is what save checks before it reloads or shows a
    // banner.
    auto* content = new PaymentEditorSheet(std::move(ledger), std::move(payment), std::move(screen), std::move(reloadFresh));
    BottomSheet::open(content, BottomSheet::Options{}, host);
}

} // namespace orvello
