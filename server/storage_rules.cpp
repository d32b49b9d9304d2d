#include "server/storage_rules.h"

#include "platform/storage/object_storage.h"
#include "server/store_paths.h"

namespace orvello::server {

namespace {

constexpr qint64 kMiB = 1024 * 1024;

platform::StorageError denied()
{
    return platform::StorageError(QStringLiteral("permission-denied"), QStringLiteral("You may not do this with this object."));
}

bool isVariable(const QString& segment) { return segment.startsWith(u'{') && segment.contains(u'}'); }

QString variableName(const QString& segment) { return segment.mid(1, segment.indexOf(u'}') - 1); }

QString variableSuffix(const QString& segment) { return segment.mid(segment.indexOf(u'}') + 1); }

} // namespace

const std::vector<StorageRules::Rule>& StorageRules::table()
{
    using W = Who;
    const QStringList jpeg {QStringLiteral("image/jpeg")};
    const QStringList tripDocumentTypes {QStringLiteral("image/jpeg"), QStringLiteral("image/png"), QStringLiteral("image/gif"),
        QStringLiteral("image/webp"), QStringLiteral("application/pdf")};
    // Objects whose download address is kept in documents that other
    // accounts read (a profile photo, a recipe cover) are readable by every
    // account:
    // the document naming them is what the store's rules guard. Receipts,
    // agenda files and trip documents belong to a group; a traveller's own
    // documents and claim receipts to their owner alone.
    static const std::vector<Rule> rules = {
        {QStringLiteral("profile_photos/{uid}.jpg"), W::SignedIn, W::Owner, 10 * kMiB, jpeg},
        {QStringLiteral("receipts/{groupId}/**"), W::GroupMember, W::GroupMember, 25 * kMiB,
            {QStringLiteral("image/jpeg"), QStringLiteral("application/pdf")}},
        {QStringLiteral("agenda/{groupId}/**"), W::GroupMember, W::GroupMember, 25 * kMiB, {}},
        // A trip's documents are read by all its members; the group's own
        // folder is written by its administrators, a member's folder by
        // that member and the administrators. Nothing lies loose beside
        // the folders, so the group's folder is only listed.
        {QStringLiteral("trip_documents/{groupId}/group/**"), W::GroupMember, W::GroupAdmin, 15 * kMiB, tripDocumentTypes},
        {QStringLiteral("trip_documents/{groupId}/{uid}/**"), W::GroupMember, W::GroupOwnerOrAdmin, 15 * kMiB,
            tripDocumentTypes},
        {QStringLiteral("trip_documents/{groupId}/**"), W::GroupMember, W::Nobody, 0, {}},
        {QStringLiteral("traveller_documents/{uid}/**"), W::Owner, W::Owner, 15 * kMiB, {}},
        {QStringLiteral("expense_receipts/{uid}/**"), W::Owner, W::Owner, 25 * kMiB, {}},
        // A voice note is heard by the list's members and recorded by a
        // member into their own folder of that list.
        {QStringLiteral("todo_voice_notes/{uid}/{todoListId}/**"), W::TodoListMember, W::OwnerInTodoList, 25 * kMiB, {}},
        // An item's photo is its list's (or template's) people's: any of
        // them replaces or removes it, whoever took it.
        {QStringLiteral("shoppingItems/{uid}/{shoppingHolderId}/**"), W::ShoppingMember, W::ShoppingMember, 10 * kMiB, jpeg},
        {QStringLiteral("recipe_images/{uid}/**"), W::SignedIn, W::Owner, 10 * kMiB, jpeg},
        {QStringLiteral("cocktail_images/{uid}/**"), W::SignedIn, W::Owner, 10 * kMiB, jpeg},
        // Put there by the operator, on the server's disk.
        {QStringLiteral("releases/**"), W::SignedIn, W::Nobody, 0, {}},
    };
    return rules;
}

StorageRules::StorageRules(GroupMembers members, std::vector<Rule> rules, GroupAdmins admins)
    : members_(std::move(members))
    , rules_(std::move(rules))
    , admins_(std::move(admins))
{
}

std::optional<StorageRules::Match> StorageRules::match(const QStringList& segments, bool folder) const
{
    for (const Rule& rule : rules_) {
        const QStringList pattern = rule.pattern.split(u'/');
        const bool rest = pattern.last() == QLatin1String("**");
        const qsizetype fixed = rest ? pattern.size() - 1 : pattern.size();
        if (folder ? (!rest || segments.size() < fixed) : (rest ? segments.size() <= fixed : segments.size() != fixed))
            continue;
        Match m;
        bool matches = true;
        for (qsizetype i = 0; i < fixed && matches; ++i) {
            const QString& p = pattern.at(i);
            const QString& s = segments.at(i);
            if (p == QLatin1String("*"))
                continue;
            if (!isVariable(p)) {
                matches = p == s;
                continue;
            }
            const QString suffix = variableSuffix(p);
            if (!s.endsWith(suffix) || s.size() == suffix.size()) {
                matches = false;
                continue;
            }
            const QString value = s.chopped(suffix.size());
            if (variableName(p) == QLatin1String("uid"))
                m.owner = value;
            else if (variableName(p) == QLatin1String("groupId"))
                m.groupId = value;
            else if (variableName(p) == QLatin1String("todoListId"))
                m.todoListId = value;
            else if (variableName(p) == QLatin1String("shoppingHolderId"))
                m.shoppingHolderId = value;
        }
        if (!matches)
            continue;
        m.rule = &rule;
        return m;
    }
    return std::nullopt;
}

const StorageRules::Rule* StorageRules::ruleFor(const QStringList& segments) const
{
    const auto m = match(segments, false);
    return m ? m->rule : nullptr;
}

QCoro::Task<bool> StorageRules::allowed(QString uid, Who who, Match m) const
{
    if (uid.isEmpty())
        co_return false;
    switch (who) {
    case Who::Nobody:
        co_return false;
    case Who::SignedIn:
        co_return true;
    case Who::Owner:
        co_return !m.owner.isEmpty() && m.owner == uid;
    case Who::GroupMember: {
        if (m.groupId.isEmpty() || !members_)
            co_return false;
        const QStringList members = co_await members_(paths::group(m.groupId));
        co_return members.contains(uid);
    }
    case Who::GroupAdmin:
    case Who::GroupOwnerOrAdmin: {
        if (m.groupId.isEmpty())
            co_return false;
        if (admins_) {
            const QStringList admins = co_await admins_(paths::group(m.groupId));
            if (admins.contains(uid))
                co_return true;
        }
        if (who == Who::GroupAdmin || m.owner.isEmpty() || m.owner != uid || !members_)
            co_return false;
        const QStringList members = co_await members_(paths::group(m.groupId));
        co_return members.contains(uid);
    }
    case Who::OwnerInTodoList:
        if (m.owner.isEmpty() || m.owner != uid)
            co_return false;
        [[fallthrough]];
    case Who::TodoListMember: {
        if (m.todoListId.isEmpty() || !members_)
            co_return false;
        const QStringList members = co_await members_(QStringLiteral("todoLists/") + m.todoListId);
        co_return members.contains(uid);
    }
    case Who::ShoppingMember: {
        if (m.shoppingHolderId.isEmpty() || !members_)
            co_return false;
        const QStringList ofList = co_await members_(QStringLiteral("shoppingLists/") + m.shoppingHolderId);
        if (ofList.contains(uid))
            co_return true;
        const QStringList ofTemplate = co_await members_(QStringLiteral("shoppingTemplates/") + m.shoppingHolderId);
        co_return ofTemplate.contains(uid);
    }
    }
    co_return false;
}

QCoro::Task<> StorageRules::check(QString uid, Access access, QStringList segments) const
{
    const auto m = match(segments, false);
    if (!m)
        throw denied();
    const Who who = access == Access::Read ? m->rule->read : m->rule->write;
    const bool ok = co_await allowed(uid, who, *m);
    if (!ok)
        throw denied();
}

QCoro::Task<> StorageRules::checkList(QString uid, QStringList folder) const
{
    const auto m = match(folder, true);
    if (!m)
        throw denied();
    const bool ok = co_await allowed(uid, m->rule->read, *m);
    if (!ok)
        throw denied();
}

void StorageRules::checkUpload(const Rule& rule, qint64 size, const QString& contentType)
{
    // The type first, as the repositories check it: a refused type is the
    // more useful message.
    if (!rule.contentTypes.isEmpty() && !rule.contentTypes.contains(contentType))
        throw platform::StorageError(QStringLiteral("invalid-argument"), QStringLiteral("Unsupported file type: ") + contentType);
    if (size < 0 || size > rule.maxBytes)
        throw platform::StorageError(QStringLiteral("invalid-argument"),
            QStringLiteral("File exceeds the %1 MB size limit.").arg(rule.maxBytes / kMiB));
}

} // namespace orvello::server
