#include "app/shared/services/household_repository.h"

#include "app/shared/services/store_access.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/utils/log.h"
#include "platform/docstore/document_store.h"
#include "platform/docstore/field_value.h"

namespace orvello {

namespace {

using docstore::FieldValue;

QString key(const char* name) { return QString::fromLatin1(name); }

docstore::Map newHousehold(const QString& name, const QString& uid)
{
    docstore::Map data;
    data[key("name")] = name;
    data[key("createdBy")] = uid;
    data[key("members")] = docstore::Array{docstore::Value(uid)};
    data[key("invitedEmails")] = docstore::Array{};
    data[key("budgetLimits")] = docstore::Map{};
    data[key("plannedSpend")] = docstore::Map{};
    data[key("createdAt")] = FieldValue::serverTimestamp();
    return data;
}

} // namespace

QCoro::Task<QString> HouseholdRepository::createHousehold(QString name) const
{
    const QString uid = requireSignedInUser(u"HouseholdRepository.createHousehold");
    const std::shared_ptr<docstore::DocumentStore> store = defaultStore();
    const docstore::DocumentReference ref = store->collection(key("households")).doc();
    docstore::Map data = newHousehold(name, uid);
    co_await ref.set(std::move(data));
    const QString id = ref.id();
    // The link is written for whoever is signed in now: after a sign-out or a
    // change of account meanwhile it would be lost or land on someone else.
    if (signedInUserId() != uid)
        throw docstore::StoreError::aborted(
            QStringLiteral("The account changed before the new household could be linked to it"));
    const UserRepository users;
    docstore::Map link = fieldsOf(key("householdId"), id);
    co_await users.updateUserFields(std::move(link));
    co_return id;
}

QCoro::Task<std::optional<Household>> HouseholdRepository::getHousehold(QString id) const
{
    requireSignedInUser(u"HouseholdRepository.getHousehold");
    checkId(id);
    const std::shared_ptr<docstore::DocumentStore> store = defaultStore();
    const docstore::DocumentReference ref = store->collection(key("households")).doc(id);
    const docstore::DocumentSnapshot snapshot = co_await ref.get();
    if (!snapshot.exists())
        co_return std::nullopt;
    QStringList wrong;
    Household household = Household::fromJson(id, snapshot.data(), &wrong);
    if (!wrong.isEmpty()) {
        const QString message = QStringLiteral("households/%1 cannot be read: %2 stored with the wrong type")
                                    .arg(id, wrong.join(QStringLiteral(", ")));
        log::logFailure(log::user(), u"HouseholdRepository.getHousehold", message);
        throw docstore::StoreError::dataLoss(message);
    }
    co_return household;
}

} // namespace orvello

// ---- Until the household's invitations land -------------------------------------

namespace orvello {

namespace {
[[noreturn]] void notYet() { throw docstore::StoreError::internal(QStringLiteral("Not available yet")); }
} // namespace

docstore::ListenerRegistration HouseholdRepository::streamHousehold(QString,
    std::function<void(const std::optional<Household>&)>, std::function<void(const QString&)> onError) const
{
    if (onError)
        onError(QStringLiteral("Not available yet"));
    return {};
}
QCoro::Task<InviteResult> HouseholdRepository::inviteByEmail(QString, QString) const { notYet(); co_return InviteResult::pending; }
QCoro::Task<InviteResult> HouseholdRepository::inviteContactByUid(QString, QString) const { notYet(); co_return InviteResult::pending; }
QCoro::Task<> HouseholdRepository::acceptHouseholdInvite(QString) const { notYet(); co_return; }
QCoro::Task<> HouseholdRepository::rejectHouseholdInvite(QString) const { notYet(); co_return; }
QCoro::Task<> HouseholdRepository::revokeInvite(QString, QString) const { notYet(); co_return; }
QCoro::Task<> HouseholdRepository::revokePendingUidInvite(QString, QString) const { notYet(); co_return; }
QCoro::Task<> HouseholdRepository::leaveHousehold(QString) const { notYet(); co_return; }
QCoro::Task<> HouseholdRepository::deleteHousehold(QString) const { notYet(); co_return; }
QCoro::Task<> HouseholdRepository::removeMember(QString, QString) const { notYet(); co_return; }
QCoro::Task<> HouseholdRepository::renameHousehold(QString, QString) const { notYet(); co_return; }
QCoro::Task<> HouseholdRepository::setLocationGroup(QString, std::optional<QString>) const { notYet(); co_return; }
QCoro::Task<> HouseholdRepository::setBillSplitGroup(QString, std::optional<QString>) const { notYet(); co_return; }
QCoro::Task<std::vector<docstore::Map>> HouseholdRepository::getBudgetHistory(QString) const { co_return {}; }
QCoro::Task<> HouseholdRepository::saveBudgetHistoryMonth(QString, QString, docstore::Map) const { co_return; }
QCoro::Task<> HouseholdRepository::saveSpendingCache(QString, docstore::Map) const { co_return; }
QCoro::Task<std::optional<docstore::Map>> HouseholdRepository::getSpendingCache(QString) const { co_return std::nullopt; }
QCoro::Task<int> HouseholdRepository::claimEmailInvitations(QString) const { co_return 0; }

} // namespace orvello
