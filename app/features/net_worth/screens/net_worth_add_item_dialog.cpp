/*
 * Builds the form for adding one net worth item and sends what was typed to the screen state to be
 * stored. The static helpers turn the kind into a title, an amount label, the offered types and a
 * preselected type, and the constructor lays the fields out from them. "Add" starts submit(),
 * which checks the name, locks the buttons through setSaving(), copies the fields and awaits
 * createItem on the state. Success closes the dialog with the result true; a failure unlocks it
 * and puts the message in a banner. The dialog may be destroyed during that wait, so submit()
 * checks that it still exists before touching it again.
 */
#include "app/features/net_worth/screens/net_worth_add_item_dialog.h"

#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/log.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/spinner.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// A word typed in lower case gets its capital as it starts, as a phone's
// keyboard would give it; the person may still type over it.
void netWorthCapitaliseWordStart(QLineEdit* field, const QString& text)
{
    // The character just typed sits left of the cursor: after "my h" the cursor is 4 and `at` is
    // 3, and the space at 2 makes it a word start, giving "my H".
    const int at = field->cursorPosition() - 1;
    if (at < 0 || at >= text.size() || !text[at].isLower())
        return;
    if (at > 0 && !text[at - 1].isSpace())
        return;
    QString changed = text;
    changed[at] = changed[at].toUpper();
    // setText moves the cursor to the end, so the position is put back for someone typing in the
    // middle of the name.
    const int cursor = field->cursorPosition();
    field->setText(changed);
    field->setCursorPosition(cursor);
}

} // namespace

// Static because the constructor needs the title for the base class, before this object's own
// members exist.
QString NetWorthAddItemDialog::titleFor(NetWorthKind kind)
{
    switch (kind) {
    case NetWorthKind::debt:
        return u"Add Debt"_s;
    case NetWorthKind::potential:
        return u"Add Potential Liability"_s;
    case NetWorthKind::asset:
        break;
    }
    return u"Add Asset"_s;
}

QString NetWorthAddItemDialog::amountLabelFor(NetWorthKind kind)
{
    switch (kind) {
    case NetWorthKind::debt:
        return u"Outstanding balance (£)"_s;
    case NetWorthKind::potential:
        return u"Potential amount (£)"_s;
    case NetWorthKind::asset:
        break;
    }
    return u"Current value (£)"_s;
}

std::vector<NetWorthItemType> NetWorthAddItemDialog::typesFor(NetWorthKind kind)
{
    // Filtering keeps the order of allNetWorthItemTypes(), which becomes the order in the combo
    // box.
    std::vector<NetWorthItemType> out;
    for (const NetWorthItemType type : allNetWorthItemTypes()) {
        if (netWorthKindOf(type) == kind)
            out.push_back(type);
    }
    return out;
}

// The result has to be among typesFor(kind); otherwise the constructor finds no match and the
// combo box stays on its first entry.
NetWorthItemType NetWorthAddItemDialog::preselectedFor(NetWorthKind kind)
{
    switch (kind) {
    case NetWorthKind::debt:
        return NetWorthItemType::otherDebt;
    case NetWorthKind::potential:
        return NetWorthItemType::otherPotential;
    case NetWorthKind::asset:
        break;
    }
    return NetWorthItemType::otherAsset;
}

NetWorthAddItemDialog::NetWorthAddItemDialog(NetWorthKind kind, NetWorthScreenState* state, QWidget* parent)
    : AppDialog(titleFor(kind), parent)
    , kind_(kind)
    , state_(state)
{
    setObjectName(u"netWorthAddItemDialog"_s);
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    layout->addWidget(new QLabel(u"Name *"_s, body));
    name_ = new QLineEdit(body);
    name_->setObjectName(u"netWorthAddName"_s);
    layout->addWidget(name_);
    nameError_ = new QLabel(u"Please enter a name"_s, body);
    nameError_->setObjectName(u"netWorthAddNameError"_s);
    setTextTone(nameError_, TextTone::error);
    nameError_->hide();
    layout->addWidget(nameError_);
    // textEdited fires only for the user's edits, so the setText inside the capitalising helper
    // does not call this again.
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) {
        netWorthCapitaliseWordStart(name_, text);
        if (!name_->text().trimmed().isEmpty())
            nameError_->hide();
    });

    layout->addWidget(new QLabel(u"Type"_s, body));
    type_ = new QComboBox(body);
    type_->setObjectName(u"netWorthAddType"_s);
    for (const NetWorthItemType type : typesFor(kind)) {
        // The enum value travels as the entry's int data, and submit() casts it back, so the label
        // is free to change.
        type_->addItem(icon(netWorthItemTypeIcon(type)), netWorthItemTypeLabel(type), int(type));
        if (type == preselectedFor(kind))
            type_->setCurrentIndex(type_->count() - 1);
    }
    layout->addWidget(type_);

    layout->addWidget(new QLabel(amountLabelFor(kind), body));
    amount_ = new QLineEdit(body);
    amount_->setObjectName(u"netWorthAddAmount"_s);
    amount_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // The pound sign is a label laid over the field, not part of amount_->text(); the text margin
    // makes room for it and clicks pass through it to the field.
    auto* prefix = new QLabel(u"£ "_s, amount_);
    prefix->setAttribute(Qt::WA_TransparentForMouseEvents);
    prefix->move(10, 0);
    prefix->setFixedHeight(amount_->sizeHint().height());
    amount_->setTextMargins(prefix->sizeHint().width() + 4, 0, 0, 0);
    layout->addWidget(amount_);

    layout->addWidget(new QLabel(u"Notes (optional)"_s, body));
    notes_ = new QTextEdit(body);
    notes_->setObjectName(u"netWorthAddNotes"_s);
    notes_->setAcceptRichText(false);
    notes_->setFixedHeight(notes_->fontMetrics().lineSpacing() * 2 + 16);
    layout->addWidget(notes_);
    body->setMinimumWidth(380);
    setBody(body);

    cancel_ = addResultButton(u"Cancel"_s, ButtonVariant::text, std::nullopt);
    add_ = addButton(u"Add"_s, ButtonVariant::filled, [this] { runInBackground(submit(), u"NetWorthAddItemDialog.submit"_s); });
    add_->setObjectName(u"netWorthAddButton"_s);
    spinner_ = new Spinner(add_, 16);
    spinner_->hide();
    // Focus waits for the next turn of the event loop, and with name_ as context the call is
    // dropped if the field is gone by then.
    QTimer::singleShot(0, name_, qOverload<>(&QWidget::setFocus));
}

void NetWorthAddItemDialog::setSaving(bool saving)
{
    saving_ = saving;
    add_->setEnabled(!saving);
    cancel_->setEnabled(!saving);
    add_->setText(saving ? QString() : u"Add"_s);
    // Centred at each call, since the button has no final size yet when the constructor creates
    // the spinner.
    spinner_->move((add_->width() - spinner_->width()) / 2, (add_->height() - spinner_->height()) / 2);
    spinner_->setVisible(saving);
}

QCoro::Task<> NetWorthAddItemDialog::submit()
{
    // submit() is public, so the disabled button alone would not stop a second call from storing
    // the item twice.
    if (saving_)
        co_return;
    // Trimming serves only this check: "  " is refused, while " Car" passes and is handed on with
    // its space.
    if (name_->text().trimmed().isEmpty()) {
        nameError_->show();
        co_return;
    }
    if (!state_)
        co_return;
    // Guards the code after the await: once the dialog is deleted this pointer reads null, whereas
    // `this` would dangle.
    QPointer<NetWorthAddItemDialog> self(this);
    setSaving(true);
    const NetWorthItemType type = NetWorthItemType(type_->currentData().toInt());
    QString failure;
    bool failed = false;
    // Named first: the coroutine rules keep owning temporaries out of a
    // co_await expression.
    const QString name = name_->text();
    const QString notes = notes_->toPlainText();
    const QString amount = amount_->text();
    try {
        co_await state_->createItem(name, notes, type, amount);
    } catch (...) {
        failed = true;
        // The text is taken inside the handler, where current_exception() is still set; only
        // locals are written, as the dialog may already be gone.
        failure = log::shownText(std::current_exception());
        log::logFailure(log::ui(), u"NetWorthAddItemDialog.submit", std::current_exception());
    }
    if (!self)
        co_return;
    if (!failed) {
        self->finishWith(true);
        co_return;
    }
    self->setSaving(false);
    BannerQueue::instance().show({u"Failed to save: "_s + failure});
}

} // namespace orvello
