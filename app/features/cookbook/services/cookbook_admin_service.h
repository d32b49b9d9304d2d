#pragma once

#include "app/features/cookbook/services/book_roles.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace orvello {

// Who administers and who publishes to the cookbook (recipes): app_config/cookbook_roles.
// Only its admins change it; its first admin is entered by the operators
// (orvello-server --grant-book-admin), since nobody else could grant one.
class CookbookAdminService {
public:
    static const BookRoleDocument& document();

    static QCoro::Task<BookRoles> loadRoles() { return document().loadRoles(); }
    static QCoro::Task<bool> canPublish(QString uid) { return document().canPublish(std::move(uid)); }
    static QCoro::Task<bool> isAdmin(QString uid) { return document().isAdmin(std::move(uid)); }
    static QCoro::Task<> addAdmin(QString callerUid, QString uid) { return document().addAdmin(std::move(callerUid), std::move(uid)); }
    static QCoro::Task<> removeAdmin(QString callerUid, QString uid)
    {
        return document().removeAdmin(std::move(callerUid), std::move(uid));
    }
    static QCoro::Task<> addEditor(QString callerUid, QString uid) { return document().addEditor(std::move(callerUid), std::move(uid)); }
    static QCoro::Task<> removeEditor(QString callerUid, QString uid)
    {
        return document().removeEditor(std::move(callerUid), std::move(uid));
    }
    static QCoro::Task<QString> displayName(QString uid) { return bookRoleDisplayName(std::move(uid)); }
    static QCoro::Task<std::optional<QString>> findUidByEmail(QString email) { return bookRoleUidByEmail(std::move(email)); }
};

} // namespace orvello
