#include "app/features/net_worth/screens/net_worth_item_detail_screen.h"

namespace orvello {

NetWorthItemDetailScreen::NetWorthItemDetailScreen(NetWorthItem item, NetWorthRepository repo, QWidget* parent)
    : QWidget(parent)
{
    Q_UNUSED(item);
    Q_UNUSED(repo);
}

NetWorthItemDetailScreen::~NetWorthItemDetailScreen() = default;

} // namespace orvello
