#pragma once

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace orvello::server {

// Who may read and write which objects of the server's object storage, by
// path: one table, tried in order, the first matching row deciding. What no
// row matches is refused to everyone.
//
// A pattern is a path of segments: a literal; `{uid}` (any one segment,
// which for an Owner rule must be the caller's uid), optionally followed by
// a literal suffix (`{uid}.jpg`); `{groupId}` (one segment naming the group
// document groups/{groupId}, for a GroupMember rule); `{todoListId}` (one
// segment naming todoLists/{todoListId}, for the to-do list rules);
// `{shoppingHolderId}` (one segment naming a shopping list or template); `*` (any
// one segment);
// or a trailing `**` (one or more segments for an object, any number for a
// folder being listed).
class StorageRules {
public:
    enum class Who {
        Nobody,
        SignedIn, // any account
        Owner, // the account whose uid the `{uid}` segment holds
        GroupMember, // a uid in the `members` of groups/{groupId}
        TodoListMember, // a uid in the `members` of todoLists/{todoListId}
        OwnerInTodoList, // the Owner, while among the members of todoLists/{todoListId}
        // A uid among the people of shoppingLists/{shoppingHolderId} or
        // shoppingTemplates/{shoppingHolderId}: its creator and its
        // household's members.
        ShoppingMember,
        // One of the administrators of groups/{groupId} (`admins`, else its
        // creator).
        GroupAdmin,
        // The Owner while a member of groups/{groupId}, or one of its
        // administrators.
        GroupOwnerOrAdmin,
    };

    struct Rule {
        QString pattern;
        Who read = Who::Nobody; // download, metadata, list
        Who write = Who::Nobody; // upload, delete
        qint64 maxBytes = 0;
        // Empty: any content type.
        QStringList contentTypes;
    };

    enum class Access { Read, Write };

    // The `members` of the document at `path` ("groups/{groupId}",
    // "todoLists/{todoListId}"; for "shoppingLists/{id}" and
    // "shoppingTemplates/{id}" its creator and its household's members);
    // empty when it does not exist.
    using GroupMembers = std::function<QCoro::Task<QStringList>(QString path)>;

    // The administrators of the group at `path` ("groups/{groupId}"):
    // `admins`, else its creator; empty when it does not exist.
    using GroupAdmins = std::function<QCoro::Task<QStringList>(QString path)>;

    static const std::vector<Rule>& table();

    explicit StorageRules(GroupMembers members, std::vector<Rule> rules = table(), GroupAdmins admins = {});

    // The row deciding an object path (segments already checked), or
    // nothing.
    const Rule* ruleFor(const QStringList& segments) const;

    // Throws StorageError "permission-denied" unless `uid` may read or
    // write the object at `segments`; nobody (an empty uid) may do nothing.
    QCoro::Task<> check(QString uid, Access access, QStringList segments) const;
    // The same for listing a folder: allowed when the folder lies inside
    // one row's reach and the caller may read what that row covers.
    QCoro::Task<> checkList(QString uid, QStringList folder) const;

    // Throws StorageError "invalid-argument" for a size or content type the
    // row does not take.
    static void checkUpload(const Rule& rule, qint64 size, const QString& contentType);

private:
    struct Match {
        const Rule* rule = nullptr;
        QString owner;
        QString groupId;
        QString todoListId;
        QString shoppingHolderId;
    };
    std::optional<Match> match(const QStringList& segments, bool folder) const;
    QCoro::Task<bool> allowed(QString uid, Who who, Match match) const;

    GroupMembers members_;
    std::vector<Rule> rules_;
    GroupAdmins admins_;
};

} // namespace orvello::server
