#include "server/access_policy.h"

#include "platform/docstore/errors.h"

#include <algorithm>

namespace orvello::server {

namespace {

using Decision = AccessPolicy::Decision;

bool matches(const QStringList& pattern, const QStringList& path, const QString& uid)
{
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QString& p = pattern[i];
        if (p == u"**" && i == pattern.size() - 1)
            return true;
        if (i >= path.size())
            return false;
        if (p == u"*")
            continue;
        if (p == u"{self}") {
            if (path[i] != uid)
                return false;
            continue;
        }
        if (p != path[i])
            return false;
    }
    return pattern.size() == path.size();
}

Decision forOperation(const AccessPolicy::Rule& rule, AccessPolicy::Operation operation)
{
    switch (operation) {
    case AccessPolicy::Operation::Get:
        return rule.get;
    case AccessPolicy::Operation::List:
        return rule.list;
    case AccessPolicy::Operation::Create:
        return rule.create;
    case AccessPolicy::Operation::Update:
        return rule.update;
    case AccessPolicy::Operation::Delete:
        return rule.remove;
    }
    return Decision::Deny;
}

QString operationName(AccessPolicy::Operation operation)
{
    switch (operation) {
    case AccessPolicy::Operation::Get:
        return QStringLiteral("read");
    case AccessPolicy::Operation::List:
        return QStringLiteral("list");
    case AccessPolicy::Operation::Create:
        return QStringLiteral("create");
    case AccessPolicy::Operation::Update:
        return QStringLiteral("update");
    case AccessPolicy::Operation::Delete:
        return QStringLiteral("delete");
    }
    return {};
}

} // namespace

std::vector<AccessPolicy::Rule> AccessPolicy::defaultRules()
{
    constexpr auto A = Decision::Allow;
    constexpr auto D = Decision::Deny;
    constexpr auto F = Decision::FilterEach;
    return {
        {QStringLiteral("_server/**"), D, D, D, D, D},
        {QStringLiteral("users/{self}/**"), A, A, A, A, A},
        {QStringLiteral("users/*/**"), D, D, D, D, D},
        // The users collection holds every user's document: each sees their own.
        {QStringLiteral("users"), D, F, D, D, D},
        // A day's exchange rates are one document for everybody: any user
        // may read it or write it whole (the last write wins), none delete it.
        {QStringLiteral("exchangeRates/*"), A, A, A, A, D},
        {QStringLiteral("**"), A, A, A, A, A},
    };
}

AccessPolicy::AccessPolicy()
    : AccessPolicy(defaultRules())
{
}

AccessPolicy::AccessPolicy(std::vector<Rule> rules)
    : rules_(std::move(rules))
{
}

Decision AccessPolicy::decide(const QString& uid, Operation operation, const QString& path) const
{
    if (uid.isEmpty())
        return Decision::Deny;
    const QStringList segments = path.split(u'/');
    // An empty segment ("a//b", "/a") names no document; nothing may match it
    // by accident of a wildcard.
    if (path.isEmpty() || std::any_of(segments.begin(), segments.end(), [](const QString& s) { return s.isEmpty(); }))
        return Decision::Deny;
    for (const Rule& rule : rules_) {
        if (matches(rule.pattern.split(u'/'), segments, uid)) {
            const Decision d = forOperation(rule, operation);
            // Filtering only means something for an answer of many documents.
            return d == Decision::FilterEach && operation != Operation::List ? Decision::Deny : d;
        }
    }
    return Decision::Deny;
}

void AccessPolicy::check(const QString& uid, Operation operation, const QString& path) const
{
    if (decide(uid, operation, path) != Decision::Allow)
        throw docstore::StoreError(QStringLiteral("permission-denied"),
            QStringLiteral("Missing or insufficient permissions to %1 %2.").arg(operationName(operation), path));
}

Decision AccessPolicy::checkQuery(const QString& uid, const docstore::QueryDefinition& query) const
{
    if (uid.isEmpty())
        throw docstore::StoreError(QStringLiteral("permission-denied"), QStringLiteral("Missing or insufficient permissions."));
    if (query.isCollectionGroup())
        return Decision::FilterEach;
    const Decision d = decide(uid, Operation::List, query.collectionPath);
    if (d == Decision::Deny)
        throw docstore::StoreError(QStringLiteral("permission-denied"),
            QStringLiteral("Missing or insufficient permissions to list %1.").arg(query.collectionPath));
    return d;
}

bool AccessPolicy::mayRead(const QString& uid, const QString& documentPath) const
{
    return decide(uid, Operation::Get, documentPath) == Decision::Allow;
}

void AccessPolicy::filter(const QString& uid, std::vector<docstore::StoredDocument>& docs) const
{
    std::erase_if(docs, [&](const docstore::StoredDocument& d) { return !mayRead(uid, d.path); });
}

} // namespace orvello::server
