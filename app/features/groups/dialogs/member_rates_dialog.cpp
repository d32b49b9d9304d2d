/*
 * Builds a dialog that sets how one member contributes to a group: a full share, or a reduced one
 * by percentage, weight or budget cap. The choices live in fields; a pick goes through a setter
 * that stores it and calls refresh(), which brings the widgets into line. The typed value stays in
 * its text field until saving. save() asks decide() for a problem, a rate or neither: a problem
 * keeps the dialog open, otherwise it closes and the write runs in the background.
 */
#include "app/features/groups/dialogs/member_rates_dialog.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/widgets/divider.h"

#include <QComboBox>
#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

namespace orvello {

namespace {

// A radio button with a second line; a click anywhere on the row chooses it.
class RadioTile : public QWidget {
public:
    // Hands the new button back through the reference, so the dialog can tick it and reach this
    // tile as its parent. onPick must be set, since it is called untested.
    RadioTile(QRadioButton*& radio, const QString& title, const QString& subtitle, std::function<void()> onPick,
        QWidget* parent)
        : QWidget(parent)
        , onPick_(std::move(onPick))
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 2, 0, 2);
        layout->setSpacing(0);
        radio = new QRadioButton(title, this);
        // Each tile is its own choice: the dialog's state decides which one
        // is checked, so Qt's automatic grouping stays out of the way.
        radio->setAutoExclusive(false);
        layout->addWidget(radio);
        if (!subtitle.isEmpty()) {
            auto* second = new QLabel(subtitle, this);
            second->setWordWrap(true);
            second->setContentsMargins(26, 0, 0, 0);
            setTextStyle(second, TextRole::bodySmall);
            setTextTone(second, TextTone::muted);
            layout->addWidget(second);
        }
        // clicked comes from the person and not from setChecked(), so refresh() can set the button
        // without calling onPick_ again. Clicking a ticked button unticks it, and the refresh that
        // follows puts the tick back.
        QObject::connect(radio, &QRadioButton::clicked, this, [this] { onPick_(); });
    }

protected:
    // Catches presses beside the button and on the subtitle, which the label passes up to its
    // parent. The button takes its own presses, so those reach onPick_ through clicked instead.
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            onPick_();
        QWidget::mousePressEvent(event);
    }

private:
    std::function<void()> onPick_;
};

// Serves as the combo's item data and goes into the rate's overflowMode, so a changed text would
// no longer match rates already stored.
const QString kSpecific = QStringLiteral("specific");

} // namespace

QString MemberRatesDialog::labelOf(const User& user)
{
    if (user.displayName && !user.displayName->trimmed().isEmpty())
        return *user.displayName;
    return user.email;
}

QString MemberRatesDialog::valueText(double value)
{
    // The shortest digits that read back as the same number, with .0 added to a whole one: 50
    // gives 50.0 and 12.5 stays. Text with an exponent is left alone, since .0 after it would not
    // parse.
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

// The title is made from member before it is moved into member_, as the base class is initialised
// first.
MemberRatesDialog::MemberRatesDialog(QString groupId, User member, std::map<QString, MemberRate> memberRates,
    std::vector<User> users, GroupRepository repository, QWidget* parent)
    : AppDialog(QStringLiteral("Contribution rate — ") + labelOf(member), parent)
    , groupId_(std::move(groupId))
    , member_(std::move(member))
    , repository_(std::move(repository))
{
    setObjectName(QStringLiteral("memberRatesDialog"));
    setMinimumWidth(440);
    for (const User& u : users) {
        if (u.id != member_.id)
            candidates_.emplace_back(u.id, labelOf(u));
    }
    QString initialValue;
    // An entry in the map means a reduced share; without one the fields keep their initial values.
    // The stored overflow member is copied unchecked, since shownOverflowMember() handles one who
    // is not listed.
    if (const auto it = memberRates.find(member_.id); it != memberRates.end()) {
        const MemberRate& rate = it->second;
        fullShare_ = false;
        model_ = rate.type;
        initialValue = valueText(rate.value);
        overflowMode_ = rate.overflowMode;
        overflowMember_ = rate.overflowUid;
    }

    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(new RadioTile(fullRadio_, QStringLiteral("Full share (default)"),
        QStringLiteral("No adjustment applied"), [this] { setFullShare(true); }, body));
    layout->addWidget(new RadioTile(reducedRadio_, QStringLiteral("Reduced contribution"),
        QStringLiteral("Choose a model below"), [this] { setFullShare(false); }, body));

    models_ = new QWidget(body);
    modelsLayout_ = new QVBoxLayout(models_);
    modelsLayout_->setContentsMargins(0, 0, 0, 0);
    modelsLayout_->setSpacing(4);
    modelsLayout_->addWidget(new Divider(models_));
    modelsLayout_->addWidget(new RadioTile(percentRadio_, QStringLiteral("Percentage of equal share"),
        QStringLiteral("They pay X% of one equal share; shortfall spread among others"),
        [this] { setModel(MemberRateType::percentageOfShare); }, models_));
    modelsLayout_->addWidget(new RadioTile(weightedRadio_, QStringLiteral("Weighted participant"),
        QStringLiteral("They count as a fractional share of the total (e.g. 50 = half). Differs from option 1: the "
                       "denominator shrinks rather than redistributing a shortfall."),
        [this] { setModel(MemberRateType::weightedParticipant); }, models_));
    modelsLayout_->addWidget(new RadioTile(capRadio_, QStringLiteral("Budget cap"),
        QStringLiteral("Cumulative spending limit; overflow redistributed"),
        [this] { setModel(MemberRateType::budgetCap); }, models_));

    // One field for all three models, so the typed text survives a change
    // of model; it moves under the chosen one.
    valueBox_ = new QWidget(models_);
    auto* valueLayout = new QVBoxLayout(valueBox_);
    valueLayout->setContentsMargins(26, 4, 0, 4);
    valueLayout->setSpacing(2);
    valueLabel_ = new QLabel(valueBox_);
    setTextStyle(valueLabel_, TextRole::labelMedium);
    valueLayout->addWidget(valueLabel_);
    value_ = new QLineEdit(initialValue, valueBox_);
    value_->setObjectName(QStringLiteral("rateValue"));
    value_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    valueLayout->addWidget(value_);
    problem_ = new QLabel(valueBox_);
    problem_->setObjectName(QStringLiteral("rateProblem"));
    problem_->setWordWrap(true);
    setTextStyle(problem_, TextRole::bodySmall);
    setTextTone(problem_, TextTone::error);
    problem_->hide();
    valueLayout->addWidget(problem_);
    // The message belongs to the text that was refused, so an edit takes it away.
    connect(value_, &QLineEdit::textChanged, this, [this] { problem_->hide(); });

    capBox_ = new QWidget(models_);
    auto* capLayout = new QVBoxLayout(capBox_);
    capLayout->setContentsMargins(26, 0, 0, 4);
    capLayout->setSpacing(2);
    auto* modeLabel = new QLabel(QStringLiteral("When budget is reached"), capBox_);
    setTextStyle(modeLabel, TextRole::labelMedium);
    capLayout->addWidget(modeLabel);
    modeBox_ = new QComboBox(capBox_);
    modeBox_->setObjectName(QStringLiteral("overflowMode"));
    modeBox_->addItem(QStringLiteral("Spread equally among others"), QStringLiteral("equal"));
    modeBox_->addItem(QStringLiteral("Assign to a specific member"), kSpecific);
    capLayout->addWidget(modeBox_);
    memberRow_ = new QWidget(capBox_);
    auto* memberLayout = new QVBoxLayout(memberRow_);
    memberLayout->setContentsMargins(0, 6, 0, 0);
    memberLayout->setSpacing(2);
    auto* memberLabel = new QLabel(QStringLiteral("Overflow goes to"), memberRow_);
    setTextStyle(memberLabel, TextRole::labelMedium);
    memberLayout->addWidget(memberLabel);
    memberBox_ = new QComboBox(memberRow_);
    memberBox_->setObjectName(QStringLiteral("overflowMember"));
    // The id goes along as item data, so two members with the same label stay apart and refresh()
    // can find the entry by id.
    for (const auto& [id, label] : candidates_)
        memberBox_->addItem(label, id);
    memberLayout->addWidget(memberBox_);
    capLayout->addWidget(memberRow_);
    modelsLayout_->addWidget(capBox_);
    // activated fires for the person's choice but not for setCurrentIndex(), so refresh() can set
    // the combos without coming back here.
    connect(modeBox_, &QComboBox::activated, this, [this](int index) {
        setOverflowMode(modeBox_->itemData(index).toString());
    });
    connect(memberBox_, &QComboBox::activated, this, [this](int index) {
        setOverflowMember(memberBox_->itemData(index).toString());
    });
    layout->addWidget(models_);
    setBody(body);

    addResultButton(QStringLiteral("Cancel"), ButtonVariant::text, std::nullopt);
    save_ = addButton(QStringLiteral("Save"), ButtonVariant::filled, [this] { save(); });
    // Runs last because it touches widgets made throughout the constructor. It also gives
    // valueBox_ its first place in modelsLayout_.
    refresh();
}

void MemberRatesDialog::setFullShare(bool fullShare)
{
    // The model and the typed value are kept, so going to full share and back restores them.
    fullShare_ = fullShare;
    refresh();
}

void MemberRatesDialog::setModel(MemberRateType model)
{
    model_ = model;
    // The message is worded for the previous model, so it must not stay under the new one.
    problem_->hide();
    refresh();
}

void MemberRatesDialog::setOverflowMode(const QString& mode)
{
    overflowMode_ = mode;
    refresh();
}

void MemberRatesDialog::setOverflowMember(const QString& uid)
{
    overflowMember_ = uid;
    refresh();
}

std::optional<QString> MemberRatesDialog::shownOverflowMember() const
{
    if (fullShare_ || model_ != MemberRateType::budgetCap || overflowMode_ != kSpecific || candidates_.empty())
        return std::nullopt;
    for (const auto& candidate : candidates_) {
        if (overflowMember_ && candidate.first == *overflowMember_)
            return candidate.first;
    }
    // With nothing stored, or a stored member who is not among the candidates, the first one is
    // offered. overflowMember_ is not updated, but decide() reads this method too, so the member
    // saved is the one the combo shows.
    return candidates_.front().first;
}

void MemberRatesDialog::refresh()
{
    // Both are set, not just the one picked, as automatic exclusion is off and Qt will not untick
    // the other.
    fullRadio_->setChecked(fullShare_);
    reducedRadio_->setChecked(!fullShare_);
    models_->setVisible(!fullShare_);
    percentRadio_->setChecked(model_ == MemberRateType::percentageOfShare);
    weightedRadio_->setChecked(model_ == MemberRateType::weightedParticipant);
    capRadio_->setChecked(model_ == MemberRateType::budgetCap);

    const bool cap = model_ == MemberRateType::budgetCap;
    valueLabel_->setText(cap ? QStringLiteral("Budget total") : QStringLiteral("Percentage (1–99)"));
    value_->setPlaceholderText(cap ? QStringLiteral("e.g. 100") : QStringLiteral("e.g. 50"));
    // Under its own row for the two percentages, under the whole choice for
    // the cap (the cap's row is the last one).
    QWidget* anchor = model_ == MemberRateType::percentageOfShare ? percentRadio_->parentWidget()
        : model_ == MemberRateType::weightedParticipant          ? weightedRadio_->parentWidget()
                                                                   : capRadio_->parentWidget();
    // The field is taken out before indexOf() because it shifts the rows below it. Going from
    // percentage to weighted, the weighted row moves from index 3 to 2 and the field is inserted
    // at 3. For the cap it lands between the cap's row and capBox_.
    modelsLayout_->removeWidget(valueBox_);
    modelsLayout_->insertWidget(modelsLayout_->indexOf(anchor) + 1, valueBox_);

    capBox_->setVisible(cap);
    // These numbers follow the order of the two addItem() calls. A mode other than specific shows
    // as the equal entry.
    modeBox_->setCurrentIndex(overflowMode_ == kSpecific ? 1 : 0);
    const std::optional<QString> shown = shownOverflowMember();
    memberRow_->setVisible(shown.has_value());
    if (shown)
        memberBox_->setCurrentIndex(memberBox_->findData(*shown));
    adjustSize();
}

MemberRatesDialog::Decision MemberRatesDialog::decide() const
{
    Decision d;
    // Neither a problem nor a rate means full share, which save() turns into clearing the stored
    // rate.
    if (fullShare_)
        return d;
    bool ok = false;
    const double value = value_->text().trimmed().toDouble(&ok);
    const bool cap = model_ == MemberRateType::budgetCap;
    // Stops text that is no finite number, such as an empty field, 0,5 or inf. Further checks are
    // left to memberRateProblem(), which gets the finished rate.
    if (!ok || !std::isfinite(value)) {
        d.problem = cap ? QStringLiteral("Enter the budget total as a number, such as 100.")
                        : QStringLiteral("Enter a percentage from 1 to 99, such as 50.");
        return d;
    }
    MemberRate rate(member_.id, model_, value, overflowMode_);
    if (overflowMode_ == kSpecific)
        rate.overflowUid = shownOverflowMember();
    if (const QString problem = GroupRepository::memberRateProblem(rate); !problem.isEmpty()) {
        d.problem = problem;
        return d;
    }
    d.rate = rate;
    return d;
}

void MemberRatesDialog::save()
{
    const Decision d = decide();
    if (!d.problem.isEmpty()) {
        problem_->setText(d.problem);
        problem_->show();
        value_->setFocus();
        return;
    }
    // The dialog closes first; the members screen shows the stored state
    // through its reload, so a failed write is only logged.
    const GroupRepository repository = repository_;
    const QString groupId = groupId_;
    const QString uid = member_.id;
    // decide() reads the widgets, so it has to run before this point.
    dismiss();
    if (d.rate)
        runInBackground(repository.setMemberRate(groupId, uid, *d.rate), QStringLiteral("MemberRatesDialog.save"), log::ledger());
    else
        runInBackground(repository.clearMemberRate(groupId, uid), QStringLiteral("MemberRatesDialog.save"), log::ledger());
}

} // namespace orvello
