#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace orvello {

struct GroupLedgerView;

// "Balances": each member's net position in the display currency (and in
// the group's one foreign currency when all shown expenses use it). An
// administrator sees everyone, with a repair row for a balance whose member
// has no profile; anyone else sees only their own row.
class BalancesTab : public QWidget {
    Q_OBJECT
public:
    struct Row {
        QString userId;
        QString name;
        QString amountText;
        bool owed = true; // green: owed money or even
        std::optional<QString> foreignText;
        bool orphaned = false; // a balance without a profile, for the repair
    };

    explicit BalancesTab(QWidget* parent = nullptr);

    void setView(const GroupLedgerView& view);
    // Called with the member's id and amount text from an orphan row's
    // "Repair".
    void setRepairAction(std::function<void(QString userId, QString amountText)> repair) { repair_ = std::move(repair); }

    // Wires "Repair" to the repair dialog over this tab's view;
    // ledgerChanged() follows a repair, when the screen should reload.
    void useStandardRepair();

    static std::vector<Row> rowsFor(const GroupLedgerView& view);

signals:
    void ledgerChanged();

private:
    QWidget* rowWidget(const Row& row);

    QVBoxLayout* list_ = nullptr;
    // What the repair needs of the last view: the group and the names.
    std::shared_ptr<const GroupLedgerView> view_;
    std::function<void(QString, QString)> repair_;
};

} // namespace orvello
