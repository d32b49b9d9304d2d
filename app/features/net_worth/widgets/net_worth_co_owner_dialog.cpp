#include "app/features/net_worth/widgets/net_worth_co_owner_dialog.h"

namespace orvello {

NetWorthCoOwnerSources NetWorthCoOwnerSources::fromRepositories() { return {}; }

NetWorthCoOwnerDialogState::NetWorthCoOwnerDialogState(
    NetWorthCoOwnerDialogInput input, NetWorthCoOwnerSources sources, QObject* parent)
    : QObject(parent)
    , input_(std::move(input))
    , sources_(std::move(sources))
{
}

NetWorthCoOwnerDialogState::~NetWorthCoOwnerDialogState() = default;

void NetWorthCoOwnerDialogState::start() { }
QString NetWorthCoOwnerDialogState::title() const { return {}; }
std::vector<Contact> NetWorthCoOwnerDialogState::familyContacts() const { return {}; }
std::vector<Contact> NetWorthCoOwnerDialogState::otherContacts() const { return {}; }
bool NetWorthCoOwnerDialogState::showsSearchField() const { return false; }
std::optional<NetWorthCoOwnerResult> NetWorthCoOwnerDialogState::result() const { return std::nullopt; }
QString NetWorthCoOwnerDialogState::shareLine() const { return {}; }
void NetWorthCoOwnerDialogState::setSearchMode(bool) { }
void NetWorthCoOwnerDialogState::setRelationship(Relationship) { }
void NetWorthCoOwnerDialogState::setShare(double) { }
void NetWorthCoOwnerDialogState::onSearchChanged(const QString&) { }
void NetWorthCoOwnerDialogState::selectSearchResult(const User&) { }
void NetWorthCoOwnerDialogState::selectContact(const Contact&) { }
void NetWorthCoOwnerDialogState::clearSelection() { }
void NetWorthCoOwnerDialogState::fireSearchTimer() { }
QCoro::Task<> NetWorthCoOwnerDialogState::loadContacts() { co_return; }
QCoro::Task<> NetWorthCoOwnerDialogState::runSearch(QString) { co_return; }

NetWorthCoOwnerDialog::NetWorthCoOwnerDialog(
    NetWorthCoOwnerDialogInput input, NetWorthCoOwnerSources sources, QWidget* parent)
    : AppDialog(QStringLiteral("Add Co-owner"), parent)
    , state_(new NetWorthCoOwnerDialogState(std::move(input), std::move(sources), this))
{
}

NetWorthCoOwnerDialog::~NetWorthCoOwnerDialog() = default;

QCoro::Task<std::optional<NetWorthCoOwnerResult>> NetWorthCoOwnerDialog::ask(
    NetWorthCoOwnerDialogInput, QWidget*, NetWorthCoOwnerSources)
{
    co_return std::nullopt;
}

void NetWorthCoOwnerDialog::refresh() { }

} // namespace orvello
