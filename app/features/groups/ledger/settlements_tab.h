#pragma once

#include "app/shared/models/payment.h"
#include "app/shared/services/balance_service.h"
#include "app/shared/services/group_ledger_view.h"

#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace orvello {

class Chip;
class PaymentList;

// "Settlements": the suggested plan (optimised, or by payer) with a tile
// per settlement, and the recorded payments below it. The choices "Mine" /
// "All" (administrators only) and "Optimised" / "By payer" start as "Mine"
// and "Optimised" and last as long as the tab.
class SettlementsTab : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(const Settlement&)> record;
        std::function<void(const Payment&)> edit;
        std::function<void(const Payment&)> remove;
        std::function<void(const Payment&)> viewReceipt;
    };

    explicit SettlementsTab(QWidget* parent = nullptr);

    void setActions(Actions actions);
    // Wires the four actions to the app's own sheets and dialogs (the
    // settlement sheet, the payment editor, the delete after asking, the
    // receipt viewer), run over this tab's view; paymentsChanged() follows
    // each write, when the screen should reload with the payments read
    // from the server.
    void useStandardActions();
    void setView(const GroupLedgerView& view);

    bool showMineOnly() const { return showMineOnly_; }
    bool optimised() const { return optimised_; }
    void setShowMineOnly(bool mine);
    void setOptimised(bool optimised);

    Chip* mineChip() const { return mine_; }
    Chip* allChip() const { return all_; }
    Chip* optimisedChip() const { return optimisedChip_; }
    Chip* byPayerChip() const { return byPayer_; }
    PaymentList* paymentList() const { return payments_; }

    // The plan over the whole ledger, cut to the settlements a person sees.
    static std::vector<Settlement> planFor(const GroupLedgerView& view, bool optimised, bool showMineOnly);
    // Whether the tile of `settlement` offers "Pay": only to the one who
    // pays, never to the one paid or to an administrator looking on, and
    // never for a payer the names do not know, in an open group.
    static bool offersPay(const GroupLedgerView& view, const Settlement& settlement);

signals:
    void paymentsChanged();

private:
    void rebuild();

    Actions actions_;
    // A copy: a chip rebuilds the list from it after the screen's own view
    // has moved on.
    GroupLedgerView view_;
    bool hasView_ = false;
    bool showMineOnly_ = true;
    bool optimised_ = true;
    QWidget* ownerChips_ = nullptr;
    Chip* mine_ = nullptr;
    Chip* all_ = nullptr;
    Chip* optimisedChip_ = nullptr;
    Chip* byPayer_ = nullptr;
    QVBoxLayout* tiles_ = nullptr;
    PaymentList* payments_ = nullptr;
};

} // namespace orvello
