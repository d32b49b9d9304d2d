#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <qcoro/qcorotask.h>

namespace orvello {

// Whose key a sensitive field is encrypted under: the signed-in account's
// own (its traveller profile), or a trip group's, which every member and
// administrator of that group shares.
class FieldKeyRef {
public:
    static FieldKeyRef own() { return FieldKeyRef(QString()); }
    static FieldKeyRef group(QString groupId) { return FieldKeyRef(std::move(groupId)); }

    bool isGroup() const { return !groupId_.isEmpty(); }
    const QString& groupId() const { return groupId_; }
    // As the server function "fieldKey" names it: "user" or "group:<id>".
    QString name() const { return isGroup() ? QStringLiteral("group:") + groupId_ : QStringLiteral("user"); }

    bool operator==(const FieldKeyRef&) const = default;

private:
    explicit FieldKeyRef(QString groupId)
        : groupId_(std::move(groupId))
    {
    }
    QString groupId_;
};

// The keys the traveller-profile features encrypt their sensitive fields
// with, one per FieldKeyRef. The server makes each key once and hands it
// only to its owner (a group's to the group's members and administrators,
// through the server function "fieldKey"), so every computer of an account
// reads the same values. Each key is kept in memory and in this device's
// secure storage for the signed-in account, and both are forgotten at
// sign-out. No key is ever logged, shown or written anywhere else.
class EncryptionKeyService {
public:
    static EncryptionKeyService& instance();

    // The secure-storage entry that caches `ref`'s key of account `uid`
    // between runs, and the one listing the entries written, so a sign-out
    // after a restart still finds every one of them.
    static QString storageKey(const QString& uid, const FieldKeyRef& ref);
    static QString indexKey() { return QStringLiteral("orva_field_keys"); }

    // The signed-in account's 32 key bytes of `ref` in memory; throws
    // std::logic_error when that key is not loaded (it never hands out a
    // substitute).
    QByteArray key(const FieldKeyRef& ref) const;
    bool isLoaded(const FieldKeyRef& ref) const;

    // Memory, then secure storage, then the server. Throws
    // NoUserLoggedInError when nobody is signed in, the server's refusal
    // (FunctionsError) when the key is not the caller's, and the failure of
    // secure storage; the key then stays not loaded.
    QCoro::Task<> load(FieldKeyRef ref);
    // Forgets every key in memory and waits for their secure-storage
    // entries to go. A load still running when it is called keeps nothing
    // it finds.
    QCoro::Task<> clear();

private:
    // Adds `entry` to the index of entries written, or takes it out.
    QCoro::Task<> list(QString entry, bool listed);

    // By storageKey(): one account's keys are never another's.
    QHash<QString, QByteArray> keys_;
    // Counts clears, so a load that outlives a sign-out can tell.
    quint64 generation_ = 0;
};

} // namespace orvello
