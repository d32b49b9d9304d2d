/*
 * Asks for the title, month and year of a new expense report and hands them to the awaiting
 * caller. The constructor fills the fields from today's date, then wires the two boxes so that a
 * choice rewrites the title. Create packs the fields into a QVariantMap, which the coroutine at
 * the end unpacks into a NewExpenseReportChoice, so both sides must use the same three keys.
 */
#include "app/features/expense_claims/screens/expense_report_create_dialog.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/clock.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantMap>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

    // A caption over its field, the caption being the field's buddy.
    QVBoxLayout* expenseReportCreateLabelled(const QString& caption, QWidget* field, QWidget* parent)
    {
        auto* column = new QVBoxLayout;
        column->setSpacing(6);
        auto* label = new QLabel(caption, parent);
        setTextStyle(label, TextRole::labelLarge);
        label->setBuddy(field);
        column->addWidget(label);
        column->addWidget(field);
        return column;
    }

} // namespace

ExpenseReportCreateDialog::ExpenseReportCreateDialog(QWidget* parent)
    : AppDialog(u"New Expense Report"_s, defaultDialogParent(parent))
{
    setObjectName(u"expenseReportCreateDialog"_s);
    setMinimumWidth(420);
    // Local time, not UTC, decides the month: around midnight on the 1st the two can name
    // different months.
    const QDate today = Clock::now().toLocalTime().date();

    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    title_ = new QLineEdit(ExpenseReportsState::defaultTitle(today.month(), today.year()), body);
    title_->setObjectName(u"expenseReportTitleField"_s);
    title_->setAccessibleName(u"Report title"_s);
    title_->setMinimumHeight(40);
    column->addLayout(expenseReportCreateLabelled(u"Report title"_s, title_, body));

    month_ = new QComboBox(body);
    month_->setObjectName(u"expenseReportMonthBox"_s);
    month_->setAccessibleName(u"Month"_s);
    for (int m = 1; m <= 12; ++m)
        month_->addItem(ExpenseReportsState::monthName(m), m);
    // The items were added for months 1 to 12 in order, so the index is one less than the month:
    // March is 3 and sits at index 2.
    month_->setCurrentIndex(today.month() - 1);
    year_ = new QComboBox(body);
    year_->setObjectName(u"expenseReportYearBox"_s);
    year_->setAccessibleName(u"Year"_s);
    // Newest first, so index 0 is this year: opened in 2025, the list runs 2025, 2024, 2023, 2022,
    // 2021.
    for (int y = today.year(); y > today.year() - 5; --y)
        year_->addItem(QString::number(y), y);
    year_->setCurrentIndex(0);
    auto* pickers = new QHBoxLayout;
    pickers->setSpacing(12);
    pickers->addLayout(expenseReportCreateLabelled(u"Month"_s, month_, body), 3);
    pickers->addLayout(expenseReportCreateLabelled(u"Year"_s, year_, body), 2);
    column->addLayout(pickers);
    setBody(body);
    // Connected once the boxes hold their first choice, so opening keeps
    // the title as it starts.
    connect(month_, &QComboBox::activated, this, &ExpenseReportCreateDialog::chosen);
    // activated reports a user's pick even of the entry already shown, while currentIndexChanged
    // below also reports changes made by code. Picking another entry emits both, and chosen then
    // sets the same title twice.
    connect(year_, &QComboBox::activated, this, &ExpenseReportCreateDialog::chosen);
    connect(month_, &QComboBox::currentIndexChanged, this, &ExpenseReportCreateDialog::chosen);
    connect(year_, &QComboBox::currentIndexChanged, this, &ExpenseReportCreateDialog::chosen);

    cancel_ = addResultButton(u"Cancel"_s, ButtonVariant::text, std::nullopt);
    cancel_->setObjectName(u"expenseReportCreateCancel"_s);
    create_ = addButton(u"Create"_s, ButtonVariant::filled, [this] {
        const NewExpenseReportChoice now = choice();
        finishWith(QVariantMap {{u"title"_s, now.title}, {u"month"_s, now.month}, {u"year"_s, now.year}});
    });
    create_->setObjectName(u"expenseReportCreateConfirm"_s);
    connect(title_, &QLineEdit::returnPressed, create_, &QPushButton::click);

    // Once shown too, so the dialog's own focus handling does not take it.
    title_->setFocus(Qt::OtherFocusReason);
    // The field is the timer's context, so nothing runs if it is destroyed first. With the text
    // selected, typing replaces the default title.
    QTimer::singleShot(0, title_, [field = title_] {
        field->setFocus(Qt::OtherFocusReason);
        field->selectAll();
    });
}

// The numbers come from the item data, not from the displayed names. The title is passed on as
// typed, so it may be empty.
NewExpenseReportChoice ExpenseReportCreateDialog::choice() const
{
    return {title_->text(), month_->currentData().toInt(), year_->currentData().toInt()};
}

void ExpenseReportCreateDialog::chosen()
{
    // Choosing the same entry again still resets the title, as a choice
    // made in the list always does.
    const NewExpenseReportChoice now = choice();
    title_->setText(ExpenseReportsState::defaultTitle(now.month, now.year));
}

QCoro::Task<std::optional<NewExpenseReportChoice>> showExpenseReportCreateDialog(QWidget* parent)
{
    auto* dialog = new ExpenseReportCreateDialog(parent);
    const std::optional<QVariant> closed = co_await dialog->showAndWait();
    // The type check keeps a result other than Create's map from being read as a report with an
    // empty title, month 0 and year 0.
    if (!closed || closed->typeId() != QMetaType::QVariantMap)
        co_return std::nullopt;
    const QVariantMap fields = closed->toMap();
    NewExpenseReportChoice choice;
    choice.title = fields.value(u"title"_s).toString();
    choice.month = fields.value(u"month"_s).toInt();
    choice.year = fields.value(u"year"_s).toInt();
    co_return choice;
}

} // namespace orvello
