/*
 * Edits one category's limit and planned amount in a modal-style question that a coroutine can
 * await. ask() creates the dialog, suspends until a button or a dismissal gives an answer, and
 * turns that answer into a BudgetCategoryEdit. The buttons and ask() share a small protocol: Clear
 * answers with a single tag, Save with a list of tag, limit text and planned text, Cancel with
 * nothing. The texts stay unparsed until ask() reads them, and nothing is stored here.
 */
#include "app/features/budget/widgets/budget_category_dialog.h"

#include "app/features/budget/screens/budget_formats.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/validators.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// Tags at the head of an answer. The buttons write them and ask() compares against them, so both
// sides must use these constants.
const QString kBudgetCategoryDialogSave = u"save"_s;
const QString kBudgetCategoryDialogClear = u"clear"_s;

// An amount field with the currency symbol drawn inside it, before the text.
QLineEdit* budgetCategoryDialogField(const QString& symbol, const std::optional<double>& stored,
    const QString& numberFormat, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(u"0.00"_s);
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    if (stored)
        field->setText(amountInputText(*stored, numberFormat));
    // The symbol is a child of the field and not in a layout, so it is placed by hand. The text
    // margin grows with its width: a prefix 14 pixels wide gives 18, which keeps typed digits
    // clear of a longer symbol as well.
    auto* prefix = new QLabel(symbol + u" "_s, field);
    prefix->setTextFormat(Qt::PlainText);
    // Without this a click on the symbol would land on the label and not put the cursor in the
    // field.
    prefix->setAttribute(Qt::WA_TransparentForMouseEvents);
    prefix->move(10, 0);
    prefix->setFixedHeight(field->sizeHint().height());
    setTextTone(prefix, TextTone::muted);
    field->setTextMargins(prefix->sizeHint().width() + 4, 0, 0, 0);
    return field;
}

QLabel* budgetCategoryDialogCaption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setPixelSize(12);
    label->setFont(f);
    setTextTone(label, TextTone::muted);
    return label;
}

// Keeps "nothing stored" apart from a stored zero: the first leaves the field empty with its
// placeholder, the second is prefilled as an amount.
std::optional<double> budgetCategoryDialogStored(const BudgetAmounts& amounts, const QString& id)
{
    const auto it = amounts.constFind(id);
    return it == amounts.constEnd() ? std::nullopt : std::optional<double>(*it);
}

} // namespace

BudgetCategoryDialog::BudgetCategoryDialog(
    const BudgetFigures& figures, const QString& categoryId, bool hasStoredSetting, QWidget* parent)
    : AppDialog(budgetCategoryLabel(categoryId), parent)
{
    setObjectName(u"budgetCategoryDialog"_s);
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    column->addWidget(new QLabel(u"Monthly limit"_s, body));
    limit_ = budgetCategoryDialogField(figures.currencySymbol, budgetCategoryDialogStored(figures.limits, categoryId),
        figures.numberFormat, body);
    limit_->setObjectName(u"budgetLimitField"_s);
    column->addWidget(limit_);
    column->addWidget(budgetCategoryDialogCaption(u"Alerts fire when forecast exceeds this"_s, body));
    column->addSpacing(12);

    column->addWidget(new QLabel(u"Planned spend"_s, body));
    planned_ = budgetCategoryDialogField(figures.currencySymbol,
        budgetCategoryDialogStored(figures.planned, categoryId), figures.numberFormat, body);
    planned_->setObjectName(u"budgetPlannedField"_s);
    column->addWidget(planned_);
    column->addWidget(budgetCategoryDialogCaption(u"Your expected total for this month"_s, body));

    // The label exists only for a category with a rollover entry; otherwise rollover_ stays null
    // and rolloverLabel() returns null.
    const auto rollover = figures.rollover.constFind(categoryId);
    if (rollover != figures.rollover.constEnd()) {
        column->addSpacing(12);
        rollover_ = new QLabel(u"Includes "_s + budgetAmount(figures.currencySymbol, *rollover)
                + u" rolled over from last month"_s,
            body);
        rollover_->setObjectName(u"budgetDialogRollover"_s);
        rollover_->setWordWrap(true);
        rollover_->setStyleSheet(u"color: #00897B;"_s);
        column->addWidget(rollover_);
    }
    body->setMinimumWidth(340);
    setBody(body);

    if (hasStoredSetting) {
        clear_ = addResultButton(u"Clear"_s, ButtonVariant::destructiveText, QVariant(kBudgetCategoryDialogClear));
        clear_->setObjectName(u"budgetDialogClear"_s);
    }
    cancel_ = addResultButton(u"Cancel"_s, ButtonVariant::text, std::nullopt);
    cancel_->setObjectName(u"budgetDialogCancel"_s);
    // The lambda reads the fields when Save is pressed, so it sends what was typed and not the
    // prefilled texts. The order tag, limit, planned is what ask() indexes.
    save_ = addButton(u"Save"_s, ButtonVariant::filled, [this] {
        finishWith(QVariantList {kBudgetCategoryDialogSave, limit_->text(), planned_->text()});
    });
    save_->setObjectName(u"budgetDialogSave"_s);
    save_->setDefault(true);
    // A zero timer sets the focus once control is back in the event loop, after construction is
    // over. With limit_ as the context the call is dropped if the field is gone by then.
    QTimer::singleShot(0, limit_, qOverload<>(&QWidget::setFocus));
}

// The figures and the id are taken by value because the coroutine outlives the call:
// figures.numberFormat is read after the wait, when a reference to a caller's temporary would
// dangle.
QCoro::Task<std::optional<BudgetCategoryEdit>> BudgetCategoryDialog::ask(
    BudgetFigures figures, QString categoryId, bool hasStoredSetting, QWidget* parent)
{
    auto* dialog = new BudgetCategoryDialog(figures, categoryId, hasStoredSetting, parent);
    const std::optional<QVariant> answer = co_await dialog->showAndWait();
    if (!answer)
        co_return std::nullopt;
    BudgetCategoryEdit edit;
    // A saved answer is a list, which converts to an empty string, so it does not match the clear
    // tag and goes on to the list check.
    if (answer->toString() == kBudgetCategoryDialogClear) {
        edit.action = BudgetCategoryEdit::Action::clear;
        co_return edit;
    }
    const QVariantList saved = answer->toList();
    if (saved.size() != 3 || saved[0].toString() != kBudgetCategoryDialogSave)
        co_return std::nullopt;
    // Parsed with the same number format that filled the field, so an amount left untouched is
    // read by the rules it was written with.
    edit.limit = parseAmountInput(saved[1].toString(), figures.numberFormat);
    edit.planned = parseAmountInput(saved[2].toString(), figures.numberFormat);
    co_return edit;
}

} // namespace orvello
