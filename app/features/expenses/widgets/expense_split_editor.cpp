/*
 * Keeps what the user entered for an expense split, works out each member's share from it and
 * shows the result as editable rows. The state object stores the inputs as typed text and derives
 * shares, status and row descriptions afresh on demand, so there is no cached result to
 * invalidate. Its setters emit changed(), on which the widget's refresh() reads the state again
 * and pushes it into the controls. User actions travel the other way, from control signals into
 * the state's setters, and come back through the same signal. Row widgets exist only for the
 * members known when rebuildRows() last ran, while refresh() merely updates them.
 */
#include "app/features/expenses/widgets/expense_split_editor.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/money_format.h"
#include "app/shared/utils/validators.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace orvello {

namespace {

// Below this an amount counts as nothing; two shares this close are equal.
constexpr double kHalfCent = 0.005;
// How near a share must be to the remaining budget for rows() to treat the member as sitting at
// the cap. With 30.00 remaining, a share of 30.01 counts as capped and one of 30.03 does not.
constexpr double kCapTolerance = 0.02;

// Fixed colours for warnings and for a complete allocation; the error colour comes from the
// current theme instead.
const QColor kOrange(0xEF, 0x6C, 0x00);
const QColor kGreen(0x2E, 0x7D, 0x32);

// A member without an entry counts as having a share of zero, so callers need not tell the two
// apart.
double shareIn(const SplitResult::Shares& shares, const QString& id)
{
    for (const auto& [member, amount] : shares) {
        if (member == id)
            return amount;
    }
    return 0;
}

// Appends an entry when the id has none, which is how a member outside the split can still receive
// overflow from a budget cap.
void addTo(SplitResult::Shares& shares, const QString& id, double amount)
{
    for (auto& [member, value] : shares) {
        if (member == id) {
            value += amount;
            return;
        }
    }
    shares.emplace_back(id, amount);
}

// Replaces the amount where addTo() would increase it.
void setIn(SplitResult::Shares& shares, const QString& id, double amount)
{
    for (auto& [member, value] : shares) {
        if (member == id) {
            value = amount;
            return;
        }
    }
    shares.emplace_back(id, amount);
}

} // namespace

// splitModeFromName() compares against these exact strings, so changing one also changes which
// names can be read back. The return after the switch answers for a value outside the enum.
QString splitModeName(SplitMode mode)
{
    switch (mode) {
    case SplitMode::equal:
        return QStringLiteral("equal");
    case SplitMode::equalExceptPayer:
        return QStringLiteral("equalExceptPayer");
    case SplitMode::customAmount:
        return QStringLiteral("customAmount");
    case SplitMode::percentage:
        return QStringLiteral("percentage");
    }
    return QStringLiteral("equal");
}

// The match is exact and case-sensitive, and an unknown name gives none rather than a default. The
// search runs over allSplitModes(), so a mode left out there could be named but not read back.
std::optional<SplitMode> splitModeFromName(const QString& name)
{
    for (SplitMode mode : allSplitModes()) {
        if (splitModeName(mode) == name)
            return mode;
    }
    return std::nullopt;
}

QString splitModeLabel(SplitMode mode)
{
    switch (mode) {
    case SplitMode::equal:
        return QStringLiteral("Equal");
    case SplitMode::equalExceptPayer:
        return QStringLiteral("Equal except payer");
    case SplitMode::customAmount:
        return QStringLiteral("Custom amounts");
    case SplitMode::percentage:
        return QStringLiteral("Percentages");
    }
    return QStringLiteral("Equal");
}

// The order here is the order of the entries in the split method box. The list is built once, on
// first use, so the returned reference stays valid.
const std::vector<SplitMode>& allSplitModes()
{
    static const std::vector<SplitMode> modes{
        SplitMode::equal, SplitMode::equalExceptPayer, SplitMode::customAmount, SplitMode::percentage};
    return modes;
}

namespace expense_amounts {

// Text that does not parse, or parses to infinity or NaN, counts as zero. Half-typed input
// therefore lowers a sum instead of spoiling the whole calculation.
double read(const QString& text, const QString& numberFormat)
{
    const std::optional<double> value = parseAmountInput(text, numberFormat);
    if (!value || !std::isfinite(*value))
        return 0;
    return *value;
}

QString format(double value, const QString& numberFormat, int decimals)
{
    QString text = QString::number(value, 'f', decimals);
    // A small negative value would print as minus zero: -0.004 with two decimals becomes "-0.00",
    // and the sign is dropped. For -0.01 the rounded size is not zero, so the sign stays.
    if (text.startsWith(QLatin1Char('-')) && QString::number(std::abs(value), 'f', decimals).toDouble() == 0)
        text.remove(0, 1);
    // QString::number() writes no thousands separators, so the one dot present is the decimal
    // point.
    if (numberFormat == QLatin1String("european"))
        text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

} // namespace expense_amounts

// ---- State ------------------------------------------------------------------

ExpenseSplitEditorState::ExpenseSplitEditorState(SplitEditorOptions options, QObject* parent)
    : QObject(parent)
    , options_(std::move(options))
{
}

// Starts the inputs over: the typed amounts and percentages are dropped and all but the excluded
// members are ticked, in list order. Mode, payer, total, rates and spent amounts survive. An id
// that occurs twice is ticked once.
void ExpenseSplitEditorState::setMembers(std::vector<User> members, const QSet<QString>& excluded)
{
    members_ = std::move(members);
    ticked_.clear();
    tickOrder_.clear();
    amounts_.clear();
    percents_.clear();
    for (const User& member : members_) {
        amounts_.insert(member.id, QString());
        percents_.insert(member.id, QString());
        if (!excluded.contains(member.id) && !ticked_.contains(member.id)) {
            ticked_.insert(member.id);
            tickOrder_ << member.id;
        }
    }
    emit changed();
}

// Replaces the ticks but leaves the typed texts alone. The order of the ids becomes the tick
// order, and repeated ids are dropped. An id that is no member stays in the tick list;
// involvedUserIds() returns it only when the options ask for tick order.
void ExpenseSplitEditorState::setParticipants(const QStringList& ids)
{
    ticked_.clear();
    tickOrder_.clear();
    for (const QString& id : ids) {
        if (!ticked_.contains(id)) {
            ticked_.insert(id);
            tickOrder_ << id;
        }
    }
    emit changed();
}

void ExpenseSplitEditorState::setMemberRates(std::map<QString, MemberRate> rates)
{
    rates_ = std::move(rates);
    emit changed();
}

void ExpenseSplitEditorState::setSpentAmounts(QHash<QString, double> spent)
{
    spent_ = std::move(spent);
    emit changed();
}

// Amounts and percentages are stored separately and neither is cleared here, so switching to
// another mode and back brings the earlier input back.
void ExpenseSplitEditorState::setMode(SplitMode mode)
{
    if (mode_ == mode)
        return;
    mode_ = mode;
    emit changed();
}

void ExpenseSplitEditorState::setPayer(QString payerId)
{
    if (payer_ == payerId)
        return;
    payer_ = std::move(payerId);
    emit changed();
}

void ExpenseSplitEditorState::setRoundingPolicy(RoundingPolicy policy)
{
    if (policy_ == policy)
        return;
    policy_ = policy;
    emit changed();
}

void ExpenseSplitEditorState::setTotalText(QString text)
{
    if (totalText_ == text)
        return;
    totalText_ = std::move(text);
    emit changed();
}

// The total is kept as typed and parsed on each call, so a change of number format applies to it
// without entering it again.
double ExpenseSplitEditorState::total() const { return read(totalText_); }

void ExpenseSplitEditorState::setCurrencySymbol(QString symbol)
{
    symbol_ = std::move(symbol);
    emit changed();
}

// Used for the remaining budget on the cap line in rows(); the shares themselves carry the
// currency symbol.
void ExpenseSplitEditorState::setBaseCurrencySymbol(QString symbol)
{
    baseSymbol_ = std::move(symbol);
    emit changed();
}

// Texts already typed are not rewritten. They are only read by the new rules from now on.
void ExpenseSplitEditorState::setNumberFormat(QString format)
{
    numberFormat_ = std::move(format);
    emit changed();
}

// Updates the set and the order list together, since one answers membership and the other the
// sequence. Unticking and ticking a member again moves them to the end of the order.
void ExpenseSplitEditorState::setTicked(const QString& id, bool ticked)
{
    if (ticked == ticked_.contains(id))
        return;
    if (ticked) {
        ticked_.insert(id);
        tickOrder_ << id;
    } else {
        ticked_.remove(id);
        tickOrder_.removeAll(id);
    }
    emit changed();
}

// True for an empty member list as well, and ticked ids that belong to no member do not matter.
bool ExpenseSplitEditorState::allTicked() const
{
    return std::all_of(members_.begin(), members_.end(), [this](const User& m) { return ticked_.contains(m.id); });
}

QString ExpenseSplitEditorState::selectAllText() const
{
    return allTicked() ? QStringLiteral("Deselect all") : QStringLiteral("Select all");
}

void ExpenseSplitEditorState::toggleAll()
{
    // Decided once before the loop, because removing the first tick would already make allTicked()
    // false and turn the remaining steps around.
    const bool untick = allTicked();
    for (const User& member : members_) {
        if (untick) {
            ticked_.remove(member.id);
            tickOrder_.removeAll(member.id);
        } else if (!ticked_.contains(member.id)) {
            ticked_.insert(member.id);
            tickOrder_ << member.id;
        }
    }
    emit changed();
}

// Gives the members taking part, either in the order they were ticked or in member list order,
// depending on the options. The calculations and the sums take their participants from here, so
// texts typed for unticked members are kept but not counted.
QStringList ExpenseSplitEditorState::involvedUserIds() const
{
    if (options_.participantsInTickOrder)
        return tickOrder_;
    QStringList out;
    for (const User& member : members_) {
        if (ticked_.contains(member.id) && !out.contains(member.id))
            out << member.id;
    }
    return out;
}

void ExpenseSplitEditorState::setAmountText(const QString& id, QString text)
{
    // value() gives an empty string for an unknown id too, so contains() is needed to let a first
    // empty text create its entry.
    if (amounts_.value(id) == text && amounts_.contains(id))
        return;
    amounts_.insert(id, std::move(text));
    emit changed();
}

void ExpenseSplitEditorState::setPercentText(const QString& id, QString text)
{
    if (percents_.value(id) == text && percents_.contains(id))
        return;
    percents_.insert(id, std::move(text));
    emit changed();
}

double ExpenseSplitEditorState::read(const QString& text) const { return expense_amounts::read(text, numberFormat_); }

QString ExpenseSplitEditorState::money(double value) const
{
    return expense_amounts::format(value, numberFormat_);
}

// Fills the last open input with whatever the others leave. With a whole of 100 and inputs of 30,
// 45.50 and one empty, the empty one gets 24.50. It does nothing when no input or more than one is
// empty, or when the others already exceed the whole. Text that cannot be read is not empty: it
// adds zero to the sum and is not overwritten.
void ExpenseSplitEditorState::autoDistribute(QHash<QString, QString>& inputs, double whole)
{
    QString empty;
    int emptyCount = 0;
    double sum = 0;
    for (const QString& id : involvedUserIds()) {
        const QString text = inputs.value(id);
        if (text.isEmpty()) {
            empty = id;
            ++emptyCount;
        } else {
            sum += read(text);
        }
    }
    if (emptyCount != 1)
        return;
    const double left = whole - sum;
    // A remainder that is zero but for the binary error of the sum still
    // fills the input.
    if (left <= -kHalfCent)
        return;
    // The clamp turns a tiny negative remainder, such as -0.003, into zero.
    inputs.insert(empty, money(std::max(0.0, left)));
    // Sent where the state itself changes the texts, here and in reset(); an edit through
    // setAmountText() or setPercentText() emits only changed().
    emit inputsRewritten();
    emit changed();
}

// The mode check lets a caller invoke this and its percentage counterpart one after the other,
// with at most one of them acting.
void ExpenseSplitEditorState::autoDistributeAmounts()
{
    if (mode_ == SplitMode::customAmount)
        autoDistribute(amounts_, total());
}

void ExpenseSplitEditorState::autoDistributePercentages()
{
    if (mode_ == SplitMode::percentage)
        autoDistribute(percents_, 100.0);
}

// Empties the texts of both input modes, for unticked members too, whatever mode is active. Ticks,
// mode and payer stay.
void ExpenseSplitEditorState::reset()
{
    for (auto it = amounts_.begin(); it != amounts_.end(); ++it)
        it.value().clear();
    for (auto it = percents_.begin(); it != percents_.end(); ++it)
        it.value().clear();
    emit inputsRewritten();
    emit changed();
}

// The pointer leads into the stored rates, so it must not be kept across a call of
// setMemberRates().
const MemberRate* ExpenseSplitEditorState::rateOf(const QString& id) const
{
    const auto it = rates_.find(id);
    return it == rates_.end() ? nullptr : &it->second;
}

// What is left of the member's limit after the amount already spent, never below zero: a limit of
// 200 with 230 spent leaves 0. The rate type is not checked here, so callers test for a budget cap
// first.
double ExpenseSplitEditorState::remainingBudget(const QString& id) const
{
    const MemberRate* rate = rateOf(id);
    if (!rate)
        return 0;
    return std::max(0.0, rate->value - spent_.value(id, 0.0));
}

// Recomputes the split from the current inputs. Percentages, custom amounts and the split without
// the payer go straight to the calculator; member rates affect only the equal mode handled after
// the switch.
SplitResult ExpenseSplitEditorState::currentSplitResult() const
{
    const QStringList involved = involvedUserIds();
    const double amount = total();
    switch (mode_) {
    case SplitMode::percentage: {
        MemberAmounts percentages;
        for (const QString& id : involved)
            percentages.emplace_back(id, read(percents_.value(id)));
        return SplitCalculator::percentages(payer_, percentages, policy_, amount);
    }
    case SplitMode::customAmount: {
        MemberAmounts amounts;
        for (const QString& id : involved)
            amounts.emplace_back(id, read(amounts_.value(id)));
        return SplitCalculator::customAmounts(amounts, amount);
    }
    case SplitMode::equalExceptPayer:
        return SplitCalculator::equalExceptPayer(payer_, involved, amount);
    case SplitMode::equal:
        break;
    }

    MemberAmounts weights;
    MemberAmounts caps;
    for (const QString& id : involved) {
        const MemberRate* rate = rateOf(id);
        if (!rate)
            continue;
        // Weights are passed as factors, so a rate value of 50 becomes 0.5, while percentage caps
        // are passed as the plain percentage. Budget caps match neither branch and are dealt with
        // after the split.
        if (rate->type == MemberRateType::weightedParticipant)
            weights.emplace_back(id, rate->value / 100.0);
        else if (rate->type == MemberRateType::percentageOfShare)
            caps.emplace_back(id, rate->value);
    }
    // Weights take precedence: as soon as one participant has a weighted rate, percentage caps are
    // left out of the calculation. A plain equal split remains when neither kind is present.
    SplitResult result = !weights.empty()
        ? SplitCalculator::equalWeighted(payer_, policy_, involved, weights, amount)
        : !caps.empty() ? SplitCalculator::equalWithPercentageCaps(caps, payer_, policy_, involved, amount)
                        : SplitCalculator::equal(payer_, policy_, involved, amount);
    // Returned untouched so that the calculator's error reaches the view; caps are applied only to
    // a valid split.
    if (!result.isValid)
        return result;
    return SplitResult::valid(applyBudgetCaps(std::move(result.shares)));
}

// Moves what exceeds a member's remaining budget to others without changing the sum. If 90 is
// split into 30 each for three members and one has 10 left, that member keeps 10, and the overflow
// of 20 gives the other two 10 more, so 40 each. Members are handled one after the other in the
// order of involvedUserIds(), each seeing the shares as changed so far.
SplitResult::Shares ExpenseSplitEditorState::applyBudgetCaps(SplitResult::Shares shares) const
{
    const QStringList involved = involvedUserIds();
    for (const QString& id : involved) {
        const MemberRate* rate = rateOf(id);
        if (!rate || rate->type != MemberRateType::budgetCap)
            continue;
        const double remaining = remainingBudget(id);
        const double share = shareIn(shares, id);
        if (share <= remaining)
            continue;
        const double overflow = share - remaining;
        // The named recipient takes the whole overflow and need not be ticked; rows() then shows
        // that member with an overflow mark. With an empty or absent recipient the overflow is
        // shared out below instead.
        if (rate->overflowMode == QLatin1String("specific") && rate->overflowUid && !rate->overflowUid->isEmpty()) {
            setIn(shares, id, remaining);
            addTo(shares, *rate->overflowUid, overflow);
            continue;
        }
        QStringList absorbers;
        for (const QString& other : involved) {
            const MemberRate* otherRate = rateOf(other);
            // Members with a budget cap of their own do not absorb, even with budget to spare, so
            // that sharing out one overflow cannot push another member over a cap.
            if (other != id && (!otherRate || otherRate->type != MemberRateType::budgetCap))
                absorbers << other;
        }
        // Nobody can take the rest: the cap gives way rather than leaving
        // part of the expense unpaid.
        if (absorbers.isEmpty())
            continue;
        setIn(shares, id, remaining);
        for (const QString& absorber : absorbers)
            addTo(shares, absorber, overflow / double(absorbers.size()));
    }
    return shares;
}

// Tells how far the typed amounts or percentages are from the whole; the equal modes have nothing
// to allocate and give none. With a total of 100, inputs of 60 and 45 are 5 over, while 60 and 30
// leave 10 to allocate.
std::optional<ExpenseSplitEditorState::Status> ExpenseSplitEditorState::allocationStatus() const
{
    if (mode_ != SplitMode::customAmount && mode_ != SplitMode::percentage)
        return std::nullopt;
    const bool amounts = mode_ == SplitMode::customAmount;
    double sum = 0;
    for (const QString& id : involvedUserIds())
        sum += read(amounts ? amounts_.value(id) : percents_.value(id));
    const double remaining = (amounts ? total() : 100.0) - sum;
    // Tested first so that the binary error of adding decimals does not show up as something left
    // or over.
    if (std::abs(remaining) < kHalfCent)
        return Status{QStringLiteral("Fully allocated"), Tone::good};
    if (remaining < -kHalfCent) {
        const double over = std::abs(remaining);
        return Status{amounts ? formatMoney(symbol_, over, numberFormat_) + QStringLiteral(" over-allocated")
                              : money(over) + QStringLiteral("% over-allocated"),
            Tone::bad};
    }
    return Status{amounts ? formatMoney(symbol_, remaining, numberFormat_) + QStringLiteral(" left to allocate")
                          : money(remaining) + QStringLiteral("% left to allocate"),
        Tone::warning};
}

// Prefers a non-empty display name, then the email address, then the id. An id that belongs to no
// member is returned as it is.
QString ExpenseSplitEditorState::labelOf(const QString& id) const
{
    for (const User& member : members_) {
        if (member.id != id)
            continue;
        if (member.displayName && !member.displayName->isEmpty())
            return *member.displayName;
        if (!member.email.isEmpty())
            return member.email;
        break;
    }
    return id;
}

// Turns the state into one ready-made description per member, ticked or not, so that the view only
// copies values into widgets. The split is calculated once for the whole list.
std::vector<ExpenseSplitEditorState::MemberRow> ExpenseSplitEditorState::rows() const
{
    const SplitResult result = currentSplitResult();
    const double amount = total();
    const QStringList involved = involvedUserIds();
    const bool sharesShown = result.isValid && amount > 0;
    // The plain share before weights or caps, used below to tell how much a budget cap has
    // shifted.
    const double equalShare = involved.isEmpty() ? 0.0 : amount / double(involved.size());

    std::vector<MemberRow> out;
    out.reserve(members_.size());
    for (const User& member : members_) {
        MemberRow row;
        row.id = member.id;
        row.label = labelOf(member.id);
        row.ticked = ticked_.contains(member.id);
        const bool isInvolved = involved.contains(member.id);
        const MemberRate* rate = rateOf(member.id);
        const bool capped = rate && rate->type == MemberRateType::budgetCap;
        // An invalid result, or a member outside the split, has no share here and counts as zero.
        const double share = result.shareOf(member.id).value_or(0.0);
        const double remaining = capped ? remainingBudget(member.id) : 0.0;

        // Rates take effect only in the equal mode, so badges appear only there. A budget cap is
        // described on the second line instead.
        if (mode_ == SplitMode::equal && rate && !capped)
            row.badge = rate->badge();

        if (sharesShown && (isInvolved || share > kHalfCent)) {
            row.shareText = formatMoney(symbol_, share, numberFormat_);
            // A member who is not taking part gets here only with a real share, which comes from
            // being the named recipient of an overflow.
            if (!isInvolved) {
                row.shareText += QStringLiteral(" overflow");
                row.shareWarning = true;
                row.shareItalic = true;
            } else if (capped && std::abs(share - remaining) < kCapTolerance) {
                row.shareWarning = true;
                row.shareBold = true;
            }
        }

        if (capped && mode_ == SplitMode::equal) {
            const double shown = isInvolved && sharesShown ? share : 0.0;
            QString line = QStringLiteral("Budget cap · ") + formatMoney(baseSymbol_, remaining, numberFormat_);
            // A share at the cap means the rest went to others: with an equal share of 30 and 10
            // remaining, the line tells of 10 remaining and 20 redistributed. The next case is a
            // cap that gave way, for example two capped members with 20 left each who still owe 50
            // each because nobody could absorb the rest.
            if (std::abs(shown - remaining) < kCapTolerance)
                line += QStringLiteral(" remaining · ") + formatMoney(baseSymbol_, equalShare - remaining, numberFormat_)
                    + QStringLiteral(" redistributed");
            else if (remaining < equalShare && isInvolved && amount > 0)
                line += QStringLiteral(" remaining · exceeds cap (no other members to absorb)");
            else
                line += QStringLiteral(" remaining");
            row.secondLine = line;
        } else if (options_.emailAsSecondLine) {
            // Without a display name the label already shows the email address, so it is not
            // repeated.
            if (member.displayName && !member.displayName->isEmpty())
                row.secondLine = member.email;
        } else if (rate && mode_ == SplitMode::equal) {
            row.secondLine = rate->badge();
        }

        const bool inputMode = mode_ == SplitMode::customAmount || mode_ == SplitMode::percentage;
        row.showsInput = inputMode && (!options_.inputsOnlyWhenTicked || row.ticked);
        out.push_back(std::move(row));
    }
    return out;
}

// ---- View -------------------------------------------------------------------

ExpenseSplitEditor::ExpenseSplitEditor(ExpenseSplitEditorState* state, QWidget* parent)
    : QWidget(parent)
    , state_(state)
{
    setObjectName(QStringLiteral("expenseSplitEditor"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* methodHeading = new QLabel(QStringLiteral("Split method"), this);
    setTextStyle(methodHeading, TextRole::titleSmall);
    column->addWidget(methodHeading);
    mode_ = new QComboBox(this);
    mode_->setObjectName(QStringLiteral("splitModeBox"));
    for (SplitMode mode : allSplitModes())
        mode_->addItem(splitModeLabel(mode), int(mode));
    column->addWidget(mode_);
    // activated fires for a choice by the user but not for setCurrentIndex(), so refresh() can set
    // the box without causing another mode change.
    connect(mode_, &QComboBox::activated, this, [this](int index) {
        state_->setMode(static_cast<SplitMode>(mode_->itemData(index).toInt()));
    });

    auto* headingRow = new QHBoxLayout;
    heading_ = new QLabel(state_->options().heading, this);
    setTextStyle(heading_, TextRole::titleSmall);
    headingRow->addWidget(heading_, 1);
    selectAll_ = new QPushButton(this);
    selectAll_->setObjectName(QStringLiteral("selectAllButton"));
    setButtonVariant(selectAll_, ButtonVariant::text);
    selectAll_->setVisible(state_->options().offerSelectAll);
    connect(selectAll_, &QPushButton::clicked, this, [this] { state_->toggleAll(); });
    headingRow->addWidget(selectAll_);
    column->addLayout(headingRow);

    rowsLayout_ = new QVBoxLayout;
    rowsLayout_->setSpacing(4);
    column->addLayout(rowsLayout_);

    statusRow_ = new QWidget(this);
    auto* statusLayout = new QHBoxLayout(statusRow_);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusIcon_ = new QLabel(statusRow_);
    statusIcon_->setFont(iconFont(18));
    statusLayout->addWidget(statusIcon_);
    status_ = new QLabel(statusRow_);
    status_->setObjectName(QStringLiteral("allocationStatus"));
    statusLayout->addWidget(status_, 1);
    column->addWidget(statusRow_);

    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("splitError"));
    error_->setWordWrap(true);
    QFont bold = error_->font();
    bold.setBold(true);
    error_->setFont(bold);
    error_->setStyleSheet(QStringLiteral("color: %1;").arg(AppThemes::current().colors.error.name()));
    column->addWidget(error_);

    reset_ = new QPushButton(icon(QStringLiteral("refresh")), QStringLiteral("Reset split"), this);
    reset_->setObjectName(QStringLiteral("resetSplitButton"));
    setButtonVariant(reset_, ButtonVariant::text);
    reset_->setVisible(state_->options().offerReset);
    connect(reset_, &QPushButton::clicked, this, [this] { state_->reset(); });
    column->addWidget(reset_, 0, Qt::AlignLeft);

    // Connected only now that the controls refresh() writes to exist. The first fill comes from
    // rebuildRows(), which ends with a refresh().
    connect(state_, &ExpenseSplitEditorState::changed, this, &ExpenseSplitEditor::refresh);
    rebuildRows();
}

// Creates the row widgets anew from the state's members. Deleting a row's container also deletes
// the controls inside it, and their connections go with them. Pointers to row controls obtained
// earlier are invalid afterwards.
void ExpenseSplitEditor::rebuildRows()
{
    for (RowWidgets& row : rows_)
        delete row.row;
    rows_.clear();
    for (const User& member : state_->members()) {
        RowWidgets w;
        w.id = member.id;
        w.row = new QWidget(this);
        auto* column = new QVBoxLayout(w.row);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        auto* line = new QHBoxLayout;
        w.tick = new QCheckBox(w.row);
        w.tick->setObjectName(QStringLiteral("tick_") + member.id);
        line->addWidget(w.tick);
        w.badge = new QLabel(w.row);
        setTextStyle(w.badge, TextRole::labelSmall);
        setTextTone(w.badge, TextTone::primary);
        line->addWidget(w.badge);
        line->addStretch(1);
        w.share = new QLabel(w.row);
        w.share->setObjectName(QStringLiteral("share_") + member.id);
        line->addWidget(w.share);
        column->addLayout(line);
        w.secondLine = new QLabel(w.row);
        w.secondLine->setObjectName(QStringLiteral("secondLine_") + member.id);
        // Keeps the text literal; by default a label decides by itself whether its text is rich
        // text.
        w.secondLine->setTextFormat(Qt::PlainText);
        setTextStyle(w.secondLine, TextRole::bodySmall);
        setTextTone(w.secondLine, TextTone::muted);
        w.secondLine->setContentsMargins(28, 0, 0, 0);
        column->addWidget(w.secondLine);
        auto* inputLine = new QHBoxLayout;
        inputLine->setContentsMargins(28, 0, 0, 0);
        // Despite its name this label stands before the input; refresh() puts the currency symbol
        // in it and hides it for percentages.
        w.inputSuffix = new QLabel(w.row);
        inputLine->addWidget(w.inputSuffix);
        w.input = new QLineEdit(w.row);
        w.input->setObjectName(QStringLiteral("input_") + member.id);
        // A hint for on-screen keyboards, not a filter: other text can still be typed and is then
        // read as zero.
        w.input->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        w.input->setMaximumWidth(160);
        inputLine->addWidget(w.input);
        w.inputPercent = new QLabel(QStringLiteral("%"), w.row);
        inputLine->addWidget(w.inputPercent);
        inputLine->addStretch(1);
        column->addLayout(inputLine);
        rowsLayout_->addWidget(w.row);

        // The handlers run long after this loop, so they capture a copy of the id and not the
        // reference to the member.
        const QString id = member.id;
        connect(w.tick, &QCheckBox::toggled, this, [this, id](bool on) {
            // setChecked() in refresh() fires toggled as well; the flag keeps those changes from
            // being taken for ticks by the user.
            if (!refreshing_)
                state_->setTicked(id, on);
        });
        // textEdited, unlike textChanged, is not sent for setText(), so no such flag is needed
        // when refresh() writes to the input.
        connect(w.input, &QLineEdit::textEdited, this, [this, id](const QString& text) { inputEdited(id, text); });
        connect(w.input, &QLineEdit::returnPressed, this, &ExpenseSplitEditor::distributeForMode);
        // Leaving an input also fills the last empty one, once the focus
        // has settled on where it went.
        connect(w.input, &QLineEdit::editingFinished, this, [this] {
            // Passing this as the context drops the pending call if the editor is destroyed before
            // the event loop gets to it.
            QTimer::singleShot(0, this, &ExpenseSplitEditor::distributeBoth);
        });
        rows_.push_back(w);
    }
    refresh();
}

// Stores the raw text and leaves the parsing to the state, so what the user is typing is not
// reformatted midway.
void ExpenseSplitEditor::inputEdited(const QString& id, const QString& text)
{
    if (state_->mode() == SplitMode::percentage)
        state_->setPercentText(id, text);
    else
        state_->setAmountText(id, text);
}

void ExpenseSplitEditor::distributeForMode()
{
    if (state_->mode() == SplitMode::percentage)
        state_->autoDistributePercentages();
    else
        state_->autoDistributeAmounts();
}

// Runs after the event loop has turned. Both calls are harmless together because each acts only in
// its own mode, and a second run after Return finds no empty input left to fill.
void ExpenseSplitEditor::distributeBoth()
{
    state_->autoDistributeAmounts();
    state_->autoDistributePercentages();
}

// Null for an id without a row. The pointer leads into the row list and must not be kept across
// rebuildRows().
const ExpenseSplitEditor::RowWidgets* ExpenseSplitEditor::rowOf(const QString& id) const
{
    for (const RowWidgets& row : rows_) {
        if (row.id == id)
            return &row;
    }
    return nullptr;
}

// Null when the member has no row, as with the other lookups below.
QCheckBox* ExpenseSplitEditor::tickOf(const QString& id) const
{
    const RowWidgets* row = rowOf(id);
    return row ? row->tick : nullptr;
}

QLineEdit* ExpenseSplitEditor::inputOf(const QString& id) const
{
    const RowWidgets* row = rowOf(id);
    return row ? row->input : nullptr;
}

QLabel* ExpenseSplitEditor::shareLabelOf(const QString& id) const
{
    const RowWidgets* row = rowOf(id);
    return row ? row->share : nullptr;
}

QLabel* ExpenseSplitEditor::secondLineOf(const QString& id) const
{
    const RowWidgets* row = rowOf(id);
    return row ? row->secondLine : nullptr;
}

// Copies the whole state into the existing widgets; it creates no rows. It can run on each
// keystroke, because an edit changes the state and that leads back here.
void ExpenseSplitEditor::refresh()
{
    refreshing_ = true;
    const ColorScheme& colors = AppThemes::current().colors;
    // Looks the mode up by the value stored with each entry, so the order of the entries does not
    // matter.
    mode_->setCurrentIndex(mode_->findData(int(state_->mode())));
    selectAll_->setText(state_->selectAllText());

    const bool percentages = state_->mode() == SplitMode::percentage;
    const std::vector<ExpenseSplitEditorState::MemberRow> rows = state_->rows();
    for (const ExpenseSplitEditorState::MemberRow& row : rows) {
        const RowWidgets* w = rowOf(row.id);
        // The state may already hold members for whom rebuildRows() has not yet made widgets; they
        // are passed over.
        if (!w)
            continue;
        w->tick->setText(row.label);
        w->tick->setChecked(row.ticked);
        w->badge->setText(row.badge);
        w->badge->setVisible(!row.badge.isEmpty());
        w->share->setText(row.shareText);
        w->share->setVisible(!row.shareText.isEmpty());
        QFont font = w->share->font();
        font.setBold(row.shareBold);
        font.setItalic(row.shareItalic);
        w->share->setFont(font);
        const QColor shareColour = row.shareWarning ? kOrange : colors.onSurfaceVariant;
        w->share->setStyleSheet(QStringLiteral("color: %1;").arg(shareColour.name()));
        w->secondLine->setText(row.secondLine);
        w->secondLine->setVisible(!row.secondLine.isEmpty());
        w->inputSuffix->setText(state_->currencySymbol());
        const QString text = percentages ? state_->percentText(row.id) : state_->amountText(row.id);
        // Setting the text moves the cursor to the end, so it is done only when the text differs.
        // While the user types, input and state already agree and the cursor stays put.
        if (w->input->text() != text)
            w->input->setText(text);
        w->input->setVisible(row.showsInput);
        w->inputSuffix->setVisible(row.showsInput && !percentages);
        w->inputPercent->setVisible(row.showsInput && percentages);
    }

    const std::optional<ExpenseSplitEditorState::Status> status = state_->allocationStatus();
    statusRow_->setVisible(status.has_value());
    if (status) {
        // Orange and the info icon stand for the warning tone, meaning something is still left to
        // allocate; the two other tones replace them below.
        QColor colour = kOrange;
        QString iconName = QStringLiteral("info");
        if (status->tone == ExpenseSplitEditorState::Tone::good) {
            colour = kGreen;
            iconName = QStringLiteral("check_circle");
        } else if (status->tone == ExpenseSplitEditorState::Tone::bad) {
            colour = colors.error;
            iconName = QStringLiteral("error");
        }
        status_->setText(status->text);
        status_->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
        statusIcon_->setText(iconGlyph(iconName));
        statusIcon_->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
    }

    const SplitResult result = state_->currentSplitResult();
    // A message appears only when the split is invalid and the calculator gave a reason; otherwise
    // the label is emptied and hidden.
    const QString message = !result.isValid && result.error ? *result.error : QString();
    error_->setText(message);
    error_->setVisible(!message.isEmpty());
    // Cleared only at the end, because the tick boxes set above send their signals while this
    // method is running.
    refreshing_ = false;
}

} // namespace orvello
