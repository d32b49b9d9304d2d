/*
 * Works out what a loan schedule card says for one item and then draws it. cardFor turns the
 * item's loan terms and the calculator's figures into a Card of ready-made texts, without touching
 * a widget, and the constructor lays that Card out top to bottom in a frame. Wording, row choice
 * and the drift check therefore belong in cardFor, while layout and colour of the parts belong in
 * the constructor. The widget changes no data: its buttons emit signals, and withOverpayment and
 * withoutOverpayment return altered copies of the terms for a caller to use. The drawn card is a
 * snapshot, so a changed item needs a new card.
 */
#include "app/features/net_worth/widgets/net_worth_loan_schedule_card.h"

#include "app/features/net_worth/models/loan_calculator.h"
#include "app/features/net_worth/screens/net_worth_formats.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/divider.h"
#include "app/shared/widgets/row_actions.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace orvello {

namespace {

QString loanScheduleMoney(double amount) { return netWorthCcyFull(QStringLiteral("£"), amount); }

// Fills the fields one by one because Row inherits its label, value and colour from
// NetWorthCardRow. Without a colour argument the row carries an invalid QColor, meaning that no
// colour was chosen for it.
loan_schedule::Row loanScheduleRow(QString label, QString value, QColor colour = {})
{
    loan_schedule::Row row;
    row.label = std::move(label);
    row.value = std::move(value);
    row.valueColour = colour;
    return row;
}

// Plain text is forced because notes, collateral and the like are free text: a note holding "<b>"
// has to appear as typed, where QLabel's automatic detection could read it as markup.
QLabel* loanScheduleText(const QString& text, TextRole role, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    setTextStyle(label, role);
    return label;
}

// Ends with a semicolon so that more declarations can be appended, as the balance value does with
// its font weight.
QString loanScheduleColourCss(const QColor& colour) { return QStringLiteral("color: ") + cssColor(colour) + u';'; }

// Half a pound either way is rounding, not drift.
bool loanScheduleDrifted(double worked, double stored) { return std::abs(worked - stored) > 0.5; }

} // namespace

namespace loan_schedule {

// Below a year the months stand alone; from 12 on they split into years and a remainder. For 306
// months, 306 / 12 gives 25 and 306 % 12 gives 6, so the text is "25 yr 6 mo".
QString termText(int months)
{
    if (months < 12)
        return QString::number(months) + QStringLiteral(" months");
    const int rest = months % 12;
    QString text = QString::number(months / 12) + QStringLiteral(" yr ");
    if (rest > 0)
        text += QString::number(rest) + QStringLiteral(" mo");
    // With no remainder the text still ends in the space after "yr": 12 months gives "1 yr ",
    // trimmed to "1 yr".
    return text.trimmed();
}

// The value is already in percent, not a fraction: 3.5 gives "3.50%", while 0.035 would give
// "0.04%" or thereabouts.
QString percentText(double value) { return QString::number(value, 'f', 2) + u'%'; }

QString monthText(const QDate& date) { return QLocale(QLocale::English).toString(date, QStringLiteral("MMM yyyy")); }

// Takes the terms by value, so the caller's own copy stays as it was unless it is moved in. The
// new overpayment goes last, and since cardFor keeps the stored order, its tile is drawn last too.
LoanDetails withOverpayment(LoanDetails details, LoanOverpayment overpayment)
{
    details.overpayments.push_back(std::move(overpayment));
    return details;
}

// An id that matches nothing gives the terms back unchanged.
LoanDetails withoutOverpayment(LoanDetails details, const QString& id)
{
    // Ids are times in milliseconds, so two made in one instant share one;
    // each of them goes.
    std::erase_if(details.overpayments, [&id](const LoanOverpayment& overpayment) { return overpayment.id == id; });
    return details;
}

// Asks the calculator once and derives the rows from that one set of figures. Optional figures and
// terms leave their row out when they are missing, rather than showing a zero or a blank.
Card cardFor(const NetWorthItem& item)
{
    // This flag changes the wording alone; the figures are worked out the same way for a debt and
    // a guarantee.
    const bool guarantee = item.isPotentialLiability();
    Card card;
    card.title = guarantee ? QStringLiteral("Linked Loan Schedule") : QStringLiteral("Loan Schedule");
    card.balanceLabel = guarantee ? QStringLiteral("Current Exposure") : QStringLiteral("Current Balance");
    // Without terms there is nothing to calculate, so the stored side supplies the balance and the
    // other blocks stay empty. The warning stays empty as well, as no worked-out balance exists to
    // compare with.
    if (!item.loanDetails) {
        card.balanceText = loanScheduleMoney(item.effectiveCurrentValue());
        return card;
    }
    const LoanDetails& loan = *item.loanDetails;
    // One reading of the clock for the whole card, so that the balance box
    // and the drift check cannot fall either side of a payment day.
    const LoanFigures figures = LoanCalculator(loan).figuresNow();
    // Having loan details is not enough to show the calculated balance: hasLoanSchedule() decides
    // that separately. When it says no, the balance comes from the item while the rows below still
    // use the calculator's figures.
    const double effective = item.hasLoanSchedule() ? figures.balance : item.effectiveCurrentValue();
    card.balanceText = loanScheduleMoney(effective);

    std::vector<Row>& terms = card.termRows;
    terms.push_back(loanScheduleRow(
        guarantee ? QStringLiteral("Original guarantee") : QStringLiteral("Principal"), loanScheduleMoney(loan.principalAmount)));
    if (loan.annualPercentageRate)
        terms.push_back(loanScheduleRow(QStringLiteral("APR"), percentText(*loan.annualPercentageRate)));
    terms.push_back(loanScheduleRow(QStringLiteral("Repayment type"), loanRepaymentTypeLabel(loan.repaymentType)));
    // The optional can hold a QDate that is itself invalid, so both are checked before the date is
    // turned into text.
    if (loan.startDate && loan.startDate->isValid())
        terms.push_back(loanScheduleRow(QStringLiteral("Date started"), netWorthDayText(*loan.startDate)));
    if (loan.termMonths)
        terms.push_back(loanScheduleRow(QStringLiteral("Term"), termText(*loan.termMonths)));
    if (figures.endDate)
        terms.push_back(loanScheduleRow(QStringLiteral("End date"), monthText(*figures.endDate)));
    // The amount shown is the calculator's. The suffix marks the case where the terms give no
    // regular payment, so that a derived amount is not mistaken for one that was entered.
    if (figures.payment) {
        Row payment = loanScheduleRow(
            paymentFrequencyLabel(loan.paymentFrequency) + QStringLiteral(" payment"), loanScheduleMoney(*figures.payment));
        if (!loan.regularPaymentAmount)
            payment.suffix = QStringLiteral("calculated");
        terms.push_back(std::move(payment));
    }
    if (figures.nextPayment) {
        // The model does not know the item's colour, which is handed to the widget. The flag asks
        // for it, and loanScheduleAddRow puts it in when the row is drawn.
        Row next = loanScheduleRow(QStringLiteral("Next payment"), netWorthDayText(*figures.nextPayment));
        next.itemColour = true;
        terms.push_back(std::move(next));
    }

    std::vector<Row>& progress = card.progressRows;
    progress.push_back(loanScheduleRow(guarantee ? QStringLiteral("Loan repaid to date") : QStringLiteral("Capital repaid"),
        loanScheduleMoney(figures.capitalRepaid), QColor(kPaidOffColour)));
    progress.push_back(loanScheduleRow(
        QStringLiteral("Interest paid to date"), loanScheduleMoney(figures.interestPaid), QColor(kInterestColour)));
    if (figures.totalInterest)
        progress.push_back(loanScheduleRow(QStringLiteral("Total interest payable"), loanScheduleMoney(*figures.totalInterest)));
    // A missing fee counts as zero, which lets the sums and the "more than zero" tests below treat
    // missing and zero alike.
    const double arrangementFee = loan.arrangementFee.value_or(0);
    const double otherFees = loan.otherFees.value_or(0);
    // Without fees the cost of borrowing is the interest again.
    if (figures.totalCost && arrangementFee + otherFees > 0)
        progress.push_back(loanScheduleRow(QStringLiteral("Total cost of borrowing"), loanScheduleMoney(*figures.totalCost)));
    if (figures.monthsRemaining)
        progress.push_back(loanScheduleRow(QStringLiteral("Months remaining"), QString::number(*figures.monthsRemaining)));

    const bool hasCollateral = loan.collateral && !loan.collateral->isEmpty();
    const bool hasConditions = loan.conditions && !loan.conditions->isEmpty();
    // The early repayment charge opens the section by its flag alone, yet its row also needs a
    // percentage. With the flag set, no percentage and nothing else filled in, the section is
    // shown with no rows.
    card.showsTermsSection
        = arrangementFee > 0 || otherFees > 0 || hasCollateral || loan.hasEarlyRepaymentCharge || hasConditions;
    if (card.showsTermsSection) {
        std::vector<Row>& section = card.termsRows;
        if (arrangementFee > 0)
            section.push_back(loanScheduleRow(QStringLiteral("Arrangement fee"), loanScheduleMoney(arrangementFee)));
        if (otherFees > 0)
            section.push_back(loanScheduleRow(QStringLiteral("Other fees"), loanScheduleMoney(otherFees)));
        if (hasCollateral)
            section.push_back(loanScheduleRow(QStringLiteral("Collateral"), *loan.collateral));
        // The percentage by itself is not shown: a value still stored while the flag is off is
        // ignored.
        if (loan.hasEarlyRepaymentCharge && loan.earlyRepaymentChargePercent)
            section.push_back(
                loanScheduleRow(QStringLiteral("Early repayment charge"), percentText(*loan.earlyRepaymentChargePercent)));
        if (hasConditions)
            section.push_back(loanScheduleRow(QStringLiteral("Conditions"), *loan.conditions));
    }

    // In stored order: the order they were added, whatever their dates.
    for (const LoanOverpayment& overpayment : loan.overpayments) {
        OverpaymentLine line;
        line.id = overpayment.id;
        line.amountText = loanScheduleMoney(overpayment.amount);
        line.detailText = netWorthDayText(overpayment.date);
        if (overpayment.note)
            line.detailText += QStringLiteral("  ·  ") + *overpayment.note;
        card.overpayments.push_back(std::move(line));
    }
    // The total is taken from the calculator's figures, not added up from the lines above.
    if (!loan.overpayments.empty())
        card.totalOverpaidText = loanScheduleMoney(figures.totalOverpaid);

    // Compares the balance shown on the card with the stored value. Against a stored 1000.00, a
    // worked-out 1000.50 is exactly half a pound off and stays quiet, while 1000.51 brings up the
    // warning.
    if (loanScheduleDrifted(effective, item.currentValue)) {
        card.warningText = QStringLiteral("Stored ") + (guarantee ? QStringLiteral("amount") : QStringLiteral("balance"))
            + QStringLiteral(" (") + loanScheduleMoney(item.currentValue) + QStringLiteral(") differs from calculated. Sync?");
    }
    return card;
}

} // namespace loan_schedule

namespace {

const QColor kLoanScheduleGrey(kNetWorthCardGrey);

// Copying into the base type drops the itemColour flag, so the flag has to be turned into a real
// colour here, before the row goes to the shared row builder. It overrides any valueColour the row
// had.
void loanScheduleAddRow(QVBoxLayout* column, const loan_schedule::Row& row, const QColor& itemColour, QWidget* parent)
{
    NetWorthCardRow shown = row;
    if (row.itemColour)
        shown.valueColour = itemColour;
    addNetWorthCardRow(column, shown, parent);
}

// Builds one overpayment tile, owned by `parent`. The card is passed separately because the delete
// signal is the card's, not the tile's.
QWidget* loanScheduleOverpaymentTile(
    const loan_schedule::OverpaymentLine& line, bool editable, NetWorthLoanScheduleCard* card, QWidget* parent)
{
    auto* tile = new QWidget(parent);
    tile->setObjectName(QStringLiteral("overpaymentTile"));
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    QLabel* amount = loanScheduleText(line.amountText, TextRole::bodyMedium, tile);
    amount->setObjectName(QStringLiteral("overpaymentAmount"));
    texts->addWidget(amount);
    QLabel* detail = loanScheduleText(line.detailText, TextRole::labelSmall, tile);
    detail->setObjectName(QStringLiteral("overpaymentDetail"));
    detail->setWordWrap(true);
    detail->setStyleSheet(loanScheduleColourCss(kLoanScheduleGrey));
    texts->addWidget(detail);
    row->addLayout(texts, 1);
    if (editable) {
        auto* remove = new QToolButton(tile);
        remove->setObjectName(QStringLiteral("deleteOverpaymentButton"));
        remove->setIcon(icon(QStringLiteral("close"), kLoanScheduleGrey));
        remove->setIconSize(QSize(16, 16));
        remove->setToolTip(QStringLiteral("Delete overpayment"));
        remove->setAccessibleName(QStringLiteral("Delete overpayment"));
        remove->setAutoRaise(true);
        // The id is copied because `line` refers to the constructor's local model, which is gone
        // long before anyone clicks.
        const QString id = line.id;
        QObject::connect(remove, &QToolButton::clicked, card,
            [card, id] { emit card->deleteOverpaymentRequested(id); });
        row->addWidget(remove, 0, Qt::AlignVCenter);
        // The same button is also registered with the tile's row actions, marked as destructive,
        // so both ways of deleting lead to the one signal.
        RowActions::Button options;
        options.destructive = true;
        (new RowActions(tile))->addButton(remove, options);
    }
    return tile;
}

} // namespace

// Draws the card once from a local model. `editable` decides whether the controls exist at all:
// without it they are not created or connected, rather than shown disabled.
NetWorthLoanScheduleCard::NetWorthLoanScheduleCard(
    const NetWorthItem& item, const QColor& itemColour, bool editable, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("netWorthLoanScheduleCard"));
    const loan_schedule::Card model = loan_schedule::cardFor(item);

    if (editable) {
        // Between the title line's "Edit" and remove entries of the menu; a
        // tile's menu offers its delete instead.
        auto* addEntry = new QAction(
            icon(QStringLiteral("add"), kLoanScheduleGrey), QStringLiteral("Add overpayment"), this);
        connect(addEntry, &QAction::triggered, this, &NetWorthLoanScheduleCard::addOverpaymentRequested);
        addAction(addEntry);
    }
    NetWorthCardFrameOptions options;
    options.frameName = QStringLiteral("loanScheduleFrame");
    options.iconName = QStringLiteral("schedule");
    options.title = model.title;
    options.titleName = QStringLiteral("loanScheduleTitle");
    options.editable = editable;
    options.editName = QStringLiteral("editLoanScheduleButton");
    options.removeName = QStringLiteral("removeLoanScheduleButton");
    options.removeText = QStringLiteral("Remove loan schedule");
    const NetWorthCardFrame parts = buildNetWorthCardFrame(this, options);
    QFrame* frame = parts.frame;
    QVBoxLayout* column = parts.column;
    // The frame's edit and remove buttons are used under the same flag that was passed in its
    // options; keep the two in step.
    if (editable) {
        connect(parts.edit, &QPushButton::clicked, this, &NetWorthLoanScheduleCard::editRequested);
        connect(parts.remove, &QToolButton::clicked, this, &NetWorthLoanScheduleCard::removeRequested);
    }

    auto* balanceBox = new QFrame(frame);
    balanceBox->setObjectName(QStringLiteral("loanBalanceBox"));
    // The selector must match the object name set above, or the fill is lost. Naming the box also
    // keeps the background and rounded corners off the labels inside it.
    balanceBox->setStyleSheet(QStringLiteral("#loanBalanceBox { background: ") + cssColor(withAlpha(itemColour, 0.08))
        + QStringLiteral("; border-radius: 8px; }"));
    auto* balanceLine = new QHBoxLayout(balanceBox);
    balanceLine->setContentsMargins(12, 10, 12, 10);
    QLabel* balanceLabel = loanScheduleText(model.balanceLabel, TextRole::bodyMedium, balanceBox);
    balanceLabel->setObjectName(QStringLiteral("loanBalanceLabel"));
    balanceLine->addWidget(balanceLabel, 1);
    QLabel* balance = loanScheduleText(model.balanceText, TextRole::titleLarge, balanceBox);
    balance->setObjectName(QStringLiteral("loanBalanceValue"));
    balance->setStyleSheet(loanScheduleColourCss(itemColour) + QStringLiteral(" font-weight: 700;"));
    balanceLine->addWidget(balance);
    column->addWidget(balanceBox);

    for (const loan_schedule::Row& row : model.termRows)
        loanScheduleAddRow(column, row, itemColour, frame);
    // This divider and the one above the overpayments are drawn whatever rows there are; the terms
    // section and the warning bring their own when they appear.
    column->addWidget(new Divider(frame));
    for (const loan_schedule::Row& row : model.progressRows)
        loanScheduleAddRow(column, row, itemColour, frame);
    if (model.showsTermsSection) {
        column->addWidget(new Divider(frame));
        for (const loan_schedule::Row& row : model.termsRows)
            loanScheduleAddRow(column, row, itemColour, frame);
    }

    column->addWidget(new Divider(frame));
    auto* overpaymentsLine = new QHBoxLayout;
    QLabel* heading = loanScheduleText(QStringLiteral("Overpayments"), TextRole::bodyMedium, frame);
    heading->setObjectName(QStringLiteral("overpaymentsHeading"));
    heading->setStyleSheet(QStringLiteral("font-weight: 700;"));
    overpaymentsLine->addWidget(heading, 1);
    if (editable) {
        auto* add = new QPushButton(icon(QStringLiteral("add"), kLoanScheduleGrey), QStringLiteral("Add"), frame);
        add->setObjectName(QStringLiteral("addOverpaymentButton"));
        setButtonVariant(add, ButtonVariant::text);
        // Emits the same signal as the menu's "Add overpayment" entry, so a listener needs one
        // connection for both.
        connect(add, &QPushButton::clicked, this, &NetWorthLoanScheduleCard::addOverpaymentRequested);
        overpaymentsLine->addWidget(add);
    }
    column->addLayout(overpaymentsLine);
    // Holds both for a loan without overpayments and for an item without loan terms; tiles_ then
    // stays empty and no total is drawn.
    if (model.overpayments.empty()) {
        QLabel* none = loanScheduleText(QStringLiteral("No overpayments recorded"), TextRole::bodySmall, frame);
        none->setObjectName(QStringLiteral("noOverpaymentsLabel"));
        none->setStyleSheet(loanScheduleColourCss(kLoanScheduleGrey));
        column->addWidget(none);
    } else {
        for (const loan_schedule::OverpaymentLine& line : model.overpayments) {
            QWidget* tile = loanScheduleOverpaymentTile(line, editable, this, frame);
            // Kept in drawing order for overpaymentTiles(). The pointers do not own the tiles; the
            // frame is their parent and deletes them.
            tiles_.push_back(tile);
            column->addWidget(tile);
        }
        loan_schedule::Row total;
        total.label = QStringLiteral("Total overpaid");
        total.value = model.totalOverpaidText;
        total.valueColour = QColor(loan_schedule::kPaidOffColour);
        loanScheduleAddRow(column, total, itemColour, frame);
    }

    // An empty text is the model's sign that stored and calculated values agree, so no separate
    // flag is needed.
    if (!model.warningText.isEmpty()) {
        column->addWidget(new Divider(frame));
        auto* warningLine = new QHBoxLayout;
        warningLine->setSpacing(8);
        QLabel* warning = loanScheduleText(model.warningText, TextRole::bodySmall, frame);
        warning->setObjectName(QStringLiteral("outOfLineWarning"));
        warning->setWordWrap(true);
        warning->setStyleSheet(loanScheduleColourCss(QColor(loan_schedule::kWarningColour)));
        warningLine->addWidget(warning, 1);
        // The warning is shown to every reader, but the button to act on it needs edit rights. It
        // just emits syncRequested; the stored value is not changed here.
        if (editable) {
            auto* sync = new QPushButton(QStringLiteral("Sync"), frame);
            sync->setObjectName(QStringLiteral("syncBalanceButton"));
            setButtonVariant(sync, ButtonVariant::text);
            connect(sync, &QPushButton::clicked, this, &NetWorthLoanScheduleCard::syncRequested);
            warningLine->addWidget(sync);
        }
        column->addLayout(warningLine);
    }
}

} // namespace orvello
