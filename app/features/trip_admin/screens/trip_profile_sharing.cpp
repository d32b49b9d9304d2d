#include "app/features/trip_admin/screens/trip_profile_sharing.h"

#include <QLabel>
#include <QVBoxLayout>

namespace orvello {

const QStringList& tripShareableSections()
{
    static const QStringList keys{QStringLiteral("personalId"), QStringLiteral("passport"),
        QStringLiteral("emergencyContacts"), QStringLiteral("insurance"), QStringLiteral("accessibility")};
    return keys;
}

QString tripShareSectionLabel(const QString& key) { return key; }
TripShareSelection tripShareAvailability(const TravellerProfile&) { return {}; }
TripProfile tripProfileWithShared(
    const std::optional<TripProfile>& base, const QString& memberUid, const TravellerProfile&, const QStringList&)
{
    TripProfile result = base.value_or(TripProfile{});
    result.uid = memberUid;
    return result;
}
QStringList tripShareSelectedKeys(const TripShareSelection&) { return {}; }

TripProfileSharingState::TripProfileSharingState(QString groupId, QString memberUid, QObject* parent)
    : QObject(parent)
    , groupId_(std::move(groupId))
    , memberUid_(std::move(memberUid))
{
}

TripProfileSharingState::~TripProfileSharingState() = default;

void TripProfileSharingState::setRecord(std::optional<TripProfile> record, UnreadableValues unreadable)
{
    record_ = std::move(record);
    unreadable_ = std::move(unreadable);
}

void TripProfileSharingState::setLoadFailed(bool failed)
{
    loadFailed_ = failed;
    emit changed();
}

QCoro::Task<> TripProfileSharingState::share() { co_return; }
QCoro::Task<QString> TripProfileSharingState::writeShare(TravellerProfile, QStringList) { co_return QString(); }

TripShareBanner::TripShareBanner(QString groupId, QString memberUid, QWidget* parent)
    : Card(Variant::filled, parent)
    , state_(new TripProfileSharingState(std::move(groupId), std::move(memberUid), this))
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Share profile sections with this trip"), this));
    line_ = new QLabel(QStringLiteral("Copy your traveller profile data into this group."), this);
    layout->addWidget(line_);
    connect(state_, &TripProfileSharingState::recordShared, this, &TripShareBanner::recordShared);
}

void TripShareBanner::refresh() { }

} // namespace orvello
