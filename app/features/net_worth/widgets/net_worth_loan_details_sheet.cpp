/*
 * Builds the dialog in which a loan's terms are typed, previewed and saved. The fields are filled
 * once from a prefilled form object; from then on data flows one way, from the widgets into a
 * shared form object and from there into the labels and the preview. Edits that bear on the
 * preview or on what is visible run one redraw step, which reads the fields and then updates the
 * rest. The start date has no field, so the picker and the clear button change it in the shared
 * form directly. Saving reads the fields afresh and hands the resulting terms to the caller's
 * function.
 */
#include "app/features/net_worth/widgets/net_worth_loan_details_sheet.h"

#include "app/features/net_worth/widgets/net_worth_loan_details_form.h"
#include "app/features/net_worth/widgets/net_worth_sheet_save.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/date_time_pickers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace orvello {

namespace {

// Used as both the minimum and the maximum width, which fixes the dialog's width.
constexpr int kLoanSheetWidth = 620;
// Tall enough for a good part of the form, short enough that the dialog
// with its title and buttons fits a 1280×800 screen; less in a shorter
// window, which the dialog's title, buttons and margins take this much of.
constexpr int kLoanSheetFormHeight = 540;
constexpr int kLoanSheetFormMinHeight = 260;
constexpr int kLoanSheetChromeHeight = 250;

// A host that is missing or not yet visible has no useful height to measure, so the full form
// height is used. Otherwise a host 700 high gives 700 - 250 = 450, one 900 high is capped at 540,
// and one 480 high would give 230 and is raised to 260.
int loanSheetFormHeight(const QWidget* host)
{
    if (!host || !host->isVisible())
        return kLoanSheetFormHeight;
    return std::clamp(host->height() - kLoanSheetChromeHeight, kLoanSheetFormMinHeight, kLoanSheetFormHeight);
}

QLabel* loanSheetCaption(const QString& text, QWidget* parent)
{
    auto* caption = new QLabel(text, parent);
    // Plain text keeps QLabel from guessing at rich text, so characters such as < are shown as
    // they are.
    caption->setTextFormat(Qt::PlainText);
    caption->setProperty("role", QStringLiteral("fieldLabel"));
    return caption;
}

void loanSheetSection(QVBoxLayout* column, const QString& text, QWidget* parent)
{
    column->addSpacing(14);
    auto* heading = new QLabel(text, parent);
    heading->setTextFormat(Qt::PlainText);
    // The theme colour is written into the style as text when the heading is built.
    heading->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 700; color: %1;")
                               .arg(cssColor(AppThemes::current().colors.primary)));
    column->addWidget(heading);
    column->addSpacing(2);
}

// Chooses only the input-method hint of a field, which steers an on-screen keyboard. It is no
// validator: any text can still be typed or pasted, and the form decides at reading time what
// counts as a number.
enum class LoanSheetKeypad { decimal, number, text };

// A labelled field with its optional prefix and suffix; `below` receives
// the layout under the field so a caller can add a line there.
QLineEdit* loanSheetField(QVBoxLayout* column, QWidget* parent, const QString& label, const QString& text,
    const QString& objectName, LoanSheetKeypad keypad, const QString& hint = {}, const QString& prefix = {},
    const QString& suffix = {})
{
    column->addWidget(loanSheetCaption(label, parent));
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    if (!prefix.isEmpty())
        row->addWidget(new QLabel(prefix, parent));
    auto* field = new QLineEdit(text, parent);
    field->setObjectName(objectName);
    // The caption is a separate label with no buddy link to the field, so the field needs its own
    // name for screen readers.
    field->setAccessibleName(label);
    field->setPlaceholderText(hint);
    switch (keypad) {
    case LoanSheetKeypad::decimal: field->setInputMethodHints(Qt::ImhFormattedNumbersOnly); break;
    case LoanSheetKeypad::number: field->setInputMethodHints(Qt::ImhDigitsOnly); break;
    case LoanSheetKeypad::text: break;
    }
    // The stretch gives the field all the width that the prefix and suffix labels leave over.
    row->addWidget(field, 1);
    if (!suffix.isEmpty())
        row->addWidget(new QLabel(suffix, parent));
    column->addLayout(row);
    return field;
}

// Returns the box empty. The caller adds the items with the enum value as item data, then selects
// the current one; later reads depend on that data, not on the item's position.
QComboBox* loanSheetChoice(QVBoxLayout* column, QWidget* parent, const QString& label, const QString& objectName)
{
    column->addWidget(loanSheetCaption(label, parent));
    auto* box = new QComboBox(parent);
    box->setObjectName(objectName);
    box->setAccessibleName(label);
    column->addWidget(box);
    return box;
}

// Two fields side by side, each in its own column.
std::pair<QVBoxLayout*, QVBoxLayout*> loanSheetPair(QVBoxLayout* column)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    auto* left = new QVBoxLayout;
    left->setSpacing(4);
    auto* right = new QVBoxLayout;
    right->setSpacing(4);
    // Equal stretch factors split the width in half, whatever each side holds.
    row->addLayout(left, 1);
    row->addLayout(right, 1);
    column->addLayout(row);
    column->addSpacing(6);
    return {left, right};
}

} // namespace

// Takes the input by value because its callbacks are moved out near the end. The order matters:
// the widgets come first, then the lambdas that copy their pointers, then a first redraw, then the
// signal connections, and the save buttons last.
AppDialog* buildNetWorthLoanDetailsSheet(NetWorthLoanDetailsSheetInput input, QWidget* parent)
{
    const NetWorthLoanDetailsForm initial = NetWorthLoanDetailsForm::prefill(input.details, input.numberFormat);
    // The state the fields are read into at each redraw, and the start date
    // and overpayments, which no field holds.
    auto form = std::make_shared<NetWorthLoanDetailsForm>(initial);

    auto* dialog = new AppDialog(QStringLiteral("Loan Schedule"), parent);
    dialog->setObjectName(QStringLiteral("netWorthLoanDetailsSheet"));
    dialog->setMinimumWidth(kLoanSheetWidth);
    dialog->setMaximumWidth(kLoanSheetWidth);

    auto* scroll = new QScrollArea(dialog);
    scroll->setObjectName(QStringLiteral("loanDetailsForm"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Measured once, while building, against the window the dialog belongs to. It is a minimum, so
    // the form may grow beyond it but doesn't follow later changes of that window.
    scroll->setMinimumHeight(loanSheetFormHeight(dialog->parentWidget()));
    auto* body = new QWidget(scroll);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 12, 8);
    column->setSpacing(4);

    loanSheetSection(column, QStringLiteral("1. Principal"), body);
    QLineEdit* principal = loanSheetField(column, body, QStringLiteral("Original amount borrowed *"), initial.principal,
        QStringLiteral("principalField"), LoanSheetKeypad::decimal, QStringLiteral("0.00"), QStringLiteral("£ "));

    loanSheetSection(column, QStringLiteral("2. Interest & Repayment"), body);
    auto [aprColumn, typeColumn] = loanSheetPair(column);
    QLineEdit* apr = loanSheetField(aprColumn, body, QStringLiteral("APR (%)"), initial.apr, QStringLiteral("aprField"),
        LoanSheetKeypad::decimal, QStringLiteral("e.g. 3.5"), {}, QStringLiteral("%"));
    QComboBox* repaymentType
        = loanSheetChoice(typeColumn, body, QStringLiteral("Repayment type"), QStringLiteral("repaymentTypeField"));
    for (const LoanRepaymentType type : kLoanRepaymentTypes)
        repaymentType->addItem(loanRepaymentTypeLabel(type), int(type));
    // Looked up by enum value, so the order in which the types are listed is free to differ from
    // the enum's own numbering.
    repaymentType->setCurrentIndex(repaymentType->findData(int(initial.repaymentType)));

    loanSheetSection(column, QStringLiteral("3. Term & Payments"), body);
    // The start-date line: the whole line opens the picker, the cross at its
    // end clears the date.
    auto* startLine = new QPushButton(body);
    startLine->setObjectName(QStringLiteral("startDateLine"));
    startLine->setAccessibleName(QStringLiteral("Start date"));
    {
        // Drawn as the text fields around it are, since it stands among them;
        // a button does not grow with the layout inside it, hence its height.
        const AppTheme& theme = AppThemes::current();
        startLine->setStyleSheet(
            QStringLiteral("QPushButton#startDateLine { background-color: %1; border: %2px solid %3; border-radius: %4px; "
                           "padding: 0; text-align: left; min-height: 50px; }"
                           "QPushButton#startDateLine:hover, QPushButton#startDateLine:focus { border-color: %5; }")
                .arg(cssColor(theme.colors.surfaceContainerLowest))
                .arg(theme.components.fieldBorderWidth)
                .arg(cssColor(theme.components.fieldBorder))
                .arg(theme.components.fieldRadius)
                .arg(cssColor(theme.components.fieldFocusedBorder)));
    }
    startLine->setCursor(Qt::PointingHandCursor);
    // Enter in a field would otherwise press it, as a dialog's default button.
    startLine->setAutoDefault(false);
    // The button carries no text of its own; its content is this layout of child widgets. Labels
    // let mouse presses through to the button, while the clear button handles its own click, so
    // clearing the date doesn't open the picker as well.
    auto* startRow = new QHBoxLayout(startLine);
    startRow->setContentsMargins(10, 6, 6, 6);
    auto* startTexts = new QVBoxLayout;
    startTexts->setSpacing(0);
    auto* startTitle = new QLabel(QStringLiteral("Start date"), startLine);
    setTextStyle(startTitle, TextRole::labelMedium);
    auto* startValue = new QLabel(startLine);
    startValue->setObjectName(QStringLiteral("startDateText"));
    startTexts->addWidget(startTitle);
    startTexts->addWidget(startValue);
    startRow->addLayout(startTexts, 1);
    // Shares the end of the line with the clear button: redraw shows this icon while there is no
    // date and the clear button once there is one.
    auto* calendarIcon = new QLabel(iconGlyph(QStringLiteral("calendar_today")), startLine);
    calendarIcon->setFont(iconFont(20));
    setTextTone(calendarIcon, TextTone::muted);
    startRow->addWidget(calendarIcon);
    auto* clearStart = new QToolButton(startLine);
    clearStart->setObjectName(QStringLiteral("clearStartDateButton"));
    clearStart->setAutoRaise(true);
    clearStart->setIcon(icon(QStringLiteral("close")));
    clearStart->setIconSize(QSize(16, 16));
    clearStart->setToolTip(QStringLiteral("Clear start date"));
    startRow->addWidget(clearStart);
    column->addWidget(startLine);
    column->addSpacing(6);

    auto [yearsColumn, monthsColumn] = loanSheetPair(column);
    QLineEdit* termYears = loanSheetField(yearsColumn, body, QStringLiteral("Term — years"), initial.termYears,
        QStringLiteral("termYearsField"), LoanSheetKeypad::number, QStringLiteral("e.g. 25"));
    QLineEdit* extraMonths = loanSheetField(monthsColumn, body, QStringLiteral("Extra months"), initial.extraMonths,
        QStringLiteral("extraMonthsField"), LoanSheetKeypad::number, QStringLiteral("0–11"));

    auto [frequencyColumn, paymentColumn] = loanSheetPair(column);
    QComboBox* frequency = loanSheetChoice(
        frequencyColumn, body, QStringLiteral("Payment frequency"), QStringLiteral("paymentFrequencyField"));
    for (const PaymentFrequency each : kPaymentFrequencies)
        frequency->addItem(paymentFrequencyLabel(each), int(each));
    frequency->setCurrentIndex(frequency->findData(int(initial.paymentFrequency)));
    // The payment column beside this one grows when its calc line appears. The stretch takes up
    // that height here, so the caption and the box stay at the top.
    frequencyColumn->addStretch();
    QLineEdit* payment = loanSheetField(paymentColumn, body, QStringLiteral("Payment amount (£)"), initial.paymentAmount,
        QStringLiteral("paymentAmountField"), LoanSheetKeypad::decimal, {}, QStringLiteral("£ "));
    // Stands directly under the payment field and starts without text; redraw fills it and hides
    // it whenever the form gives no calc line.
    auto* calcLine = new QLabel(body);
    calcLine->setObjectName(QStringLiteral("calcLine"));
    calcLine->setTextFormat(Qt::PlainText);
    setTextStyle(calcLine, TextRole::bodySmall);
    setTextTone(calcLine, TextTone::muted);
    paymentColumn->addWidget(calcLine);

    QLineEdit* paymentDay = loanSheetField(column, body, QStringLiteral("Payment day of month"), initial.paymentDay,
        QStringLiteral("paymentDayField"), LoanSheetKeypad::number, QStringLiteral("1–28"));

    loanSheetSection(column, QStringLiteral("4. Cost of Borrowing"), body);
    auto [feeColumn, otherColumn] = loanSheetPair(column);
    QLineEdit* arrangementFee = loanSheetField(feeColumn, body, QStringLiteral("Arrangement fee"),
        initial.arrangementFee, QStringLiteral("arrangementFeeField"), LoanSheetKeypad::decimal, {}, QStringLiteral("£ "));
    QLineEdit* otherFees = loanSheetField(otherColumn, body, QStringLiteral("Other fees"), initial.otherFees,
        QStringLiteral("otherFeesField"), LoanSheetKeypad::decimal, {}, QStringLiteral("£ "));

    auto* preview = new QFrame(body);
    preview->setObjectName(QStringLiteral("calculatedPreview"));
    {
        const ColorScheme& colors = AppThemes::current().colors;
        // The selector names this one frame, so the tinted background and rounded corners don't
        // spread to the labels inside it, which are QFrames too.
        preview->setStyleSheet(QStringLiteral("QFrame#calculatedPreview { background: %1; border-radius: 8px; }")
                                   .arg(cssColor(withAlpha(colors.primary, 0.08))));
    }
    auto* previewColumn = new QVBoxLayout(preview);
    previewColumn->setContentsMargins(14, 10, 14, 10);
    previewColumn->setSpacing(3);
    auto* previewHeading = new QLabel(QStringLiteral("Calculated preview"), preview);
    previewHeading->setStyleSheet(QStringLiteral("font-weight: 700;"));
    previewColumn->addWidget(previewHeading);
    // One label holds all the preview lines, joined by line breaks, so their number can change
    // without adding or removing widgets.
    auto* previewText = new QLabel(preview);
    previewText->setObjectName(QStringLiteral("previewLines"));
    previewText->setTextFormat(Qt::PlainText);
    previewColumn->addWidget(previewText);
    column->addWidget(preview);

    loanSheetSection(column, QStringLiteral("5. Conditions"), body);
    QLineEdit* collateral = loanSheetField(column, body, QStringLiteral("Collateral"), initial.collateral,
        QStringLiteral("collateralField"), LoanSheetKeypad::text, QStringLiteral("e.g. 12 Elm Street"));
    column->addSpacing(6);
    auto* ercSwitch = new QCheckBox(QStringLiteral("Early repayment charge applies"), body);
    ercSwitch->setObjectName(QStringLiteral("ercSwitch"));
    ercSwitch->setChecked(initial.hasEarlyRepaymentCharge);
    column->addWidget(ercSwitch);
    // Groups the rate's caption, field and percent sign, so that redraw can show or hide them with
    // one call. Hiding leaves the typed rate in the field, and it is there again when the switch
    // goes back on.
    auto* ercBox = new QWidget(body);
    auto* ercColumn = new QVBoxLayout(ercBox);
    ercColumn->setContentsMargins(0, 4, 0, 0);
    ercColumn->setSpacing(4);
    QLineEdit* ercRate = loanSheetField(ercColumn, ercBox, QStringLiteral("ERC rate (%)"), initial.ercRate,
        QStringLiteral("ercRateField"), LoanSheetKeypad::decimal, {}, {}, QStringLiteral("%"));
    column->addWidget(ercBox);
    column->addSpacing(6);
    column->addWidget(loanSheetCaption(QStringLiteral("Other conditions / notes"), body));
    auto* conditions = new QPlainTextEdit(initial.conditions, body);
    conditions->setObjectName(QStringLiteral("conditionsField"));
    conditions->setAccessibleName(QStringLiteral("Other conditions / notes"));
    conditions->setPlaceholderText(QStringLiteral("Penalties, special terms…"));
    // Tab moves on to the next control, as in the single-line fields, instead of putting a tab
    // character into the notes.
    conditions->setTabChangesFocus(true);
    // Room for three lines of the current font plus 18 pixels for the frame and margins: a line
    // spacing of 17 gives 69. Longer notes scroll inside the box.
    conditions->setFixedHeight(QFontMetrics(conditions->font()).lineSpacing() * 3 + 18);
    column->addWidget(conditions);
    column->addStretch();

    scroll->setWidget(body);
    // The form lies on the dialog's own surface, not on a panel of its own.
    scroll->viewport()->setAutoFillBackground(false);
    // QScrollArea::setWidget() turns this property on for the widget it receives, so switching it
    // off has to come after that call.
    body->setAutoFillBackground(false);
    dialog->setBody(scroll);

    // Copies every field into the shared form as typed. The lambda captures the shared pointer by
    // value, so each copy of it works on the same form. The start date, the overpayments and the
    // number format are left alone, since no field holds them; overwriting them here would lose
    // them at saving.
    const auto readForm = [=] {
        form->principal = principal->text();
        form->apr = apr->text();
        // The item data is the enum value stored when the box was filled, so it converts straight
        // back.
        form->repaymentType = LoanRepaymentType(repaymentType->currentData().toInt());
        form->termYears = termYears->text();
        form->extraMonths = extraMonths->text();
        form->paymentFrequency = PaymentFrequency(frequency->currentData().toInt());
        form->paymentAmount = payment->text();
        form->paymentDay = paymentDay->text();
        form->arrangementFee = arrangementFee->text();
        form->otherFees = otherFees->text();
        form->collateral = collateral->text();
        form->hasEarlyRepaymentCharge = ercSwitch->isChecked();
        form->ercRate = ercRate->text();
        form->conditions = conditions->toPlainText();
    };
    // Reads first and draws second, so what is shown reflects the latest edit. It writes only to
    // labels and visibility, never to an input field; setting a field's text from here could move
    // the cursor and set off textChanged, and with it another redraw.
    const auto redraw = [=] {
        readForm();
        const bool hasStart = form->startDate.has_value();
        startValue->setText(form->startDateText());
        setTextTone(startValue, hasStart ? TextTone::normal : TextTone::muted);
        calendarIcon->setVisible(!hasStart);
        clearStart->setVisible(hasStart);
        const NetWorthLoanPreview worked = form->preview();
        calcLine->setText(worked.calcLine.value_or(QString()));
        calcLine->setVisible(worked.calcLine.has_value());
        previewText->setText(worked.lines.join(QLatin1Char('\n')));
        // The whole frame goes, heading included, when there is nothing to list.
        preview->setVisible(!worked.lines.isEmpty());
        ercBox->setVisible(form->hasEarlyRepaymentCharge);
    };
    // The prefilled values were set before any signal was connected, so this call gives the labels
    // their first texts and hides what doesn't apply.
    redraw();
    // The fees are in the preview's total cost, so they redraw it too.
    for (QLineEdit* field : {principal, apr, termYears, extraMonths, payment, arrangementFee, otherFees})
        QObject::connect(field, &QLineEdit::textChanged, dialog, redraw);
    // The boxes were filled and preset before this point, so only later changes arrive here. The
    // payment day, collateral, ERC rate and notes have no connection: their texts are picked up at
    // the next redraw or at saving. The dialog is the context object, so the connections end with
    // it.
    QObject::connect(repaymentType, &QComboBox::currentIndexChanged, dialog, redraw);
    QObject::connect(frequency, &QComboBox::currentIndexChanged, dialog, redraw);
    QObject::connect(ercSwitch, &QCheckBox::toggled, dialog, redraw);
    // The reset has to come before the redraw, which takes the date from the form.
    QObject::connect(clearStart, &QToolButton::clicked, dialog, [=] {
        form->startDate.reset();
        redraw();
    });
    // The options are put together at each click, so the last allowed day is today at the time the
    // picker opens, and the picker starts on the date chosen so far.
    QObject::connect(startLine, &QPushButton::clicked, dialog, [=] {
        DatePickerOptions options;
        options.initial = form->pickerInitialDate();
        options.first = NetWorthLoanDetailsForm::earliestStart();
        options.last = NetWorthLoanDetailsForm::latestStart();
        options.title = QStringLiteral("Start date");
        options.parent = dialog;
        // The lambda captures nothing and gets its values as parameters on purpose. A coroutine
        // keeps its parameters in its own frame, but captures live in the lambda object, which is
        // gone after this statement while the picker is still awaited.
        runInBackground(
            [](QPointer<AppDialog> shown, DatePickerOptions asked, std::shared_ptr<NetWorthLoanDetailsForm> state,
                std::function<void()> again) -> QCoro::Task<> {
                const std::optional<QDate> picked = co_await showAppDatePicker(asked);
                // The sheet may have been destroyed while the picker was open, and `again` holds
                // plain pointers to its widgets, so the QPointer has to be checked before going
                // on. A picker closed without a choice leaves the date as it was.
                if (!shown || !picked)
                    co_return;
                state->pickStartDate(*picked);
                again();
            }(dialog, options, form, redraw),
            QStringLiteral("NetWorthLoanDetailsSheet.pickStartDate"));
    });

    NetWorthSheetSave save;
    save.spinnerLook = NetWorthSheetSave::SpinnerLook::inPlaceOfText;
    save.failurePrefix = QStringLiteral("Failed to save: ");
    save.showError = std::move(input.showError);
    save.taskName = QStringLiteral("NetWorthLoanDetailsSheet.save");
    // Without a save function from the caller, `prepare` is left unset.
    if (input.save) {
        // The function is moved into shared storage so that each prepared task refers to the same
        // object and keeps it alive for as long as the task itself is held.
        auto store = std::make_shared<std::function<QCoro::Task<>(LoanDetails)>>(std::move(input.save));
        save.prepare = [=]() -> std::function<QCoro::Task<>()> {
            // Reads the fields again because some of them don't trigger a redraw, so the form
            // could still hold older texts. The terms are then copied into the returned task:
            // typing after this point doesn't change what that task stores.
            readForm();
            return [store, details = form->buildDetails()] { return (*store)(details); };
        };
    }
    // `save` is moved away here, so everything in it has to be set before this call.
    addNetWorthSheetSaveButtons(dialog, std::move(save));
    return dialog;
}

} // namespace orvello
