#include "app/features/net_worth/widgets/net_worth_co_owner_section.h"

#include <QVBoxLayout>

namespace orvello {

Contact netWorthCoOwnerContact(const std::vector<Contact>&, const NetWorthCoOwnerResult& chosen)
{
    return Contact(chosen.name.value_or(chosen.email), chosen.uid, chosen.email);
}

NetWorthCoOwnerSectionState::NetWorthCoOwnerSectionState(NetWorthItem item, NetWorthRepository repo, QObject* parent)
    : QObject(parent)
    , item_(std::move(item))
    , repo_(std::move(repo))
{
}

NetWorthCoOwnerSectionState::~NetWorthCoOwnerSectionState() = default;

void NetWorthCoOwnerSectionState::setItem(NetWorthItem item)
{
    item_ = std::move(item);
    emit changed();
}

QString NetWorthCoOwnerSectionState::signedInUid() const { return {}; }
bool NetWorthCoOwnerSectionState::isPrimaryOwner() const { return false; }
double NetWorthCoOwnerSectionState::myShare() const { return item_.ownerShare; }
QString NetWorthCoOwnerSectionState::coOwnerLabel() const { return {}; }
QString NetWorthCoOwnerSectionState::shareLine() const { return {}; }
QString NetWorthCoOwnerSectionState::portionLine() const { return {}; }
QString NetWorthCoOwnerSectionState::statusChipText() const { return {}; }
QColor NetWorthCoOwnerSectionState::statusChipColour() const { return {}; }

QCoro::Task<> NetWorthCoOwnerSectionState::openCoOwnerDialog(bool) { co_return; }
QCoro::Task<> NetWorthCoOwnerSectionState::removeCoOwnerDialog() { co_return; }

NetWorthCoOwnerSection::NetWorthCoOwnerSection(
    NetWorthItem item, NetWorthRepository repo, QColor itemColour, ItemChanged onChanged, QWidget* parent)
    : QWidget(parent)
    , state_(new NetWorthCoOwnerSectionState(std::move(item), std::move(repo), this))
    , itemColour_(itemColour)
    , onChanged_(std::move(onChanged))
    , body_(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("netWorthCoOwnerSection"));
}

NetWorthCoOwnerSection::~NetWorthCoOwnerSection() = default;

void NetWorthCoOwnerSection::setItem(const NetWorthItem& item) { state_->setItem(item); }
void NetWorthCoOwnerSection::setItemColour(const QColor& colour) { itemColour_ = colour; }
void NetWorthCoOwnerSection::refresh() { }

} // namespace orvello
