#pragma once

#include "app/shared/models/member_rate.h"
#include "app/shared/models/rounding_policy.h"
#include "app/shared/models/user.h"
#include "app/shared/services/split_calculator.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <map>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace orvello {

// How an expense is divided; stored by name in the user's per-group-type
// split defaults.
enum class SplitMode { equal, equalExceptPayer, customAmount, percentage };

QString splitModeName(SplitMode mode);
std::optional<SplitMode> splitModeFromName(const QString& name);
// "Equal", "Equal except payer", "Custom amounts", "Percentages".
QString splitModeLabel(SplitMode mode);
// The four modes in the order the form offers them.
const std::vector<SplitMode>& allSplitModes();

// Amounts as the user types and reads them, in their number format ("ukUs",
// "european" or anything else for a guess from the text).
namespace expense_amounts {
// What the text says, 0 when it is not a number.
double read(const QString& text, const QString& numberFormat);
// `value` with `decimals` decimals and the format's decimal separator, no
// thousands separators: what read() gives back.
QString format(double value, const QString& numberFormat, int decimals = 2);
} // namespace expense_amounts

// What differs between the add and the edit form.
struct SplitEditorOptions {
    // The edit form keeps participants in the order they were set up and
    // then ticked, and gives the first of them the first-participant
    // remainder; the add form uses member order.
    bool participantsInTickOrder = false;
    // Per-member inputs shown only under ticked members.
    bool inputsOnlyWhenTicked = false;
    bool offerSelectAll = true;
    bool offerReset = true;
    // Second line of a member without a rate: their e-mail when they have a
    // display name (the edit form), else nothing.
    bool emailAsSecondLine = false;
    QString heading = QStringLiteral("Who is splitting");
};

// The split editor's state and rules, without widgets: who takes part, the
// per-member inputs, the member rates and budget caps, and the one split
// result the form shows, enables saving with and stores.
class ExpenseSplitEditorState : public QObject {
    Q_OBJECT
public:
    enum class Tone { normal, warning, good, bad };

    struct MemberRow {
        QString id;
        QString label;
        bool ticked = false;
        QString badge;      // after the name, small and in the primary colour
        QString shareText;  // empty when no share is shown
        bool shareWarning = false; // orange: overflow or at the cap
        bool shareBold = false;
        bool shareItalic = false;
        QString secondLine;
        bool showsInput = false; // the amount or percentage input
        friend bool operator==(const MemberRow&, const MemberRow&) = default;
    };

    struct Status {
        QString text;
        Tone tone = Tone::normal;
        friend bool operator==(const Status&, const Status&) = default;
    };

    explicit ExpenseSplitEditorState(SplitEditorOptions options = {}, QObject* parent = nullptr);

    const SplitEditorOptions& options() const { return options_; }

    // Members in the form's order; everyone starts ticked except `excluded`.
    // Inputs start empty.
    void setMembers(std::vector<User> members, const QSet<QString>& excluded = {});
    // The edit form: exactly these members take part, in this order.
    void setParticipants(const QStringList& ids);
    const std::vector<User>& members() const { return members_; }
    void setMemberRates(std::map<QString, MemberRate> rates);
    const std::map<QString, MemberRate>& memberRates() const { return rates_; }
    void setSpentAmounts(QHash<QString, double> spent);
    const QHash<QString, double>& spentAmounts() const { return spent_; }

    void setMode(SplitMode mode);
    SplitMode mode() const { return mode_; }
    void setPayer(QString payerId);
    QString payer() const { return payer_; }
    void setRoundingPolicy(RoundingPolicy policy);
    RoundingPolicy roundingPolicy() const { return policy_; }
    void setTotalText(QString text);
    double total() const;
    void setCurrencySymbol(QString symbol);
    QString currencySymbol() const { return symbol_; }
    void setBaseCurrencySymbol(QString symbol);
    void setNumberFormat(QString format);
    QString numberFormat() const { return numberFormat_; }

    void setTicked(const QString& id, bool ticked);
    bool isTicked(const QString& id) const { return ticked_.contains(id); }
    bool allTicked() const;
    // "Deselect all" while everyone is ticked, else "Select all".
    QString selectAllText() const;
    void toggleAll();
    // Who takes part, in the order the rounding policy counts them.
    QStringList involvedUserIds() const;

    void setAmountText(const QString& id, QString text);
    void setPercentText(const QString& id, QString text);
    QString amountText(const QString& id) const { return amounts_.value(id); }
    QString percentText(const QString& id) const { return percents_.value(id); }
    // Fills the one empty input of the mode's kind with what is left; each
    // does nothing in another mode.
    void autoDistributeAmounts();
    void autoDistributePercentages();
    // Empties every member's amount and percentage input.
    void reset();

    SplitResult currentSplitResult() const;
    // The capped copy of a valid equal-mode result's shares.
    SplitResult::Shares applyBudgetCaps(SplitResult::Shares shares) const;
    // The allocation line of the custom-amount and percentage modes.
    std::optional<Status> allocationStatus() const;
    std::vector<MemberRow> rows() const;

signals:
    // Anything shown changed.
    void changed();
    // An input's text was written by the editor (auto-distribution, reset),
    // not typed.
    void inputsRewritten();

private:
    QString labelOf(const QString& id) const;
    double remainingBudget(const QString& id) const;
    double read(const QString& text) const;
    QString money(double value) const;
    void autoDistribute(QHash<QString, QString>& inputs, double whole);
    const MemberRate* rateOf(const QString& id) const;

    SplitEditorOptions options_;
    std::vector<User> members_;
    QStringList tickOrder_; // the participants, in the order they joined
    QSet<QString> ticked_;
    QHash<QString, QString> amounts_;
    QHash<QString, QString> percents_;
    std::map<QString, MemberRate> rates_;
    QHash<QString, double> spent_;
    SplitMode mode_ = SplitMode::equal;
    QString payer_;
    RoundingPolicy policy_ = RoundingPolicy::payer;
    QString totalText_;
    QString symbol_ = QStringLiteral("£");
    QString baseSymbol_ = QStringLiteral("£");
    QString numberFormat_ = QStringLiteral("ukUs");
};

// The split editor as it stands in the expense forms: the split method, the
// member rows with their ticks, shares and inputs, the allocation line, the
// error line and "Reset split".
class ExpenseSplitEditor : public QWidget {
    Q_OBJECT
public:
    explicit ExpenseSplitEditor(ExpenseSplitEditorState* state, QWidget* parent = nullptr);

    ExpenseSplitEditorState* state() const { return state_; }
    // Call after the state's members changed: the rows are made once per
    // member.
    void rebuildRows();

    // The parts a test reaches.
    QComboBox* modeBox() const { return mode_; }
    QPushButton* selectAllButton() const { return selectAll_; }
    QPushButton* resetButton() const { return reset_; }
    QLabel* statusLabel() const { return status_; }
    QLabel* errorLabel() const { return error_; }
    QCheckBox* tickOf(const QString& id) const;
    QLineEdit* inputOf(const QString& id) const;
    QLabel* shareLabelOf(const QString& id) const;
    QLabel* secondLineOf(const QString& id) const;

private:
    struct RowWidgets {
        QString id;
        QWidget* row = nullptr;
        QCheckBox* tick = nullptr;
        QLabel* badge = nullptr;
        QLabel* share = nullptr;
        QLabel* secondLine = nullptr;
        QLineEdit* input = nullptr;
        QLabel* inputSuffix = nullptr; // the currency symbol before an amount
        QLabel* inputPercent = nullptr;
    };
    void refresh();
    void inputEdited(const QString& id, const QString& text);
    void distributeForMode();
    void distributeBoth();
    const RowWidgets* rowOf(const QString& id) const;

    ExpenseSplitEditorState* state_;
    QComboBox* mode_ = nullptr;
    QLabel* heading_ = nullptr;
    QPushButton* selectAll_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    std::vector<RowWidgets> rows_;
    QWidget* statusRow_ = nullptr;
    QLabel* statusIcon_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* error_ = nullptr;
    QPushButton* reset_ = nullptr;
    bool refreshing_ = false;
};

} // namespace orvello
