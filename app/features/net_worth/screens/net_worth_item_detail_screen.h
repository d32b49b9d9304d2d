#pragma once

#include "app/features/net_worth/models/net_worth_item.h"
#include "app/features/net_worth/repositories/net_worth_repository.h"

#include <QWidget>

namespace orvello {

class NetWorthItemDetailState;

// One net-worth item: its value with the change since the first recorded
// value, its value history, and the co-owner section. The owner records new
// values, edits the name, type and notes, and deletes the item; an invited
// co-owner who has not answered yet only reads it. The screen works on a
// copy of the item it was opened with and never reads the item again.
class NetWorthItemDetailScreen : public QWidget {
    Q_OBJECT
public:
    explicit NetWorthItemDetailScreen(NetWorthItem item, NetWorthRepository repo, QWidget* parent = nullptr);
    ~NetWorthItemDetailScreen() override;

    NetWorthItemDetailState* state() const { return state_; }

private:
    NetWorthItemDetailState* state_ = nullptr;
};

} // namespace orvello
