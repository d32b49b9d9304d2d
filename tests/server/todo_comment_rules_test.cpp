// Who may take a comment off a to-do task: its author, the list's creator,
// and any member once the task itself is gone or in the recycle bin.
#include "server/access_policy.h"

#include <gtest/gtest.h>

#include <map>

using orvello::server::AccessPolicy;
using docstore::Map;
using docstore::Value;

namespace {

class TodoCommentRules : public ::testing::Test {
protected:
    // Olga's list "l" with Mia and Max; Mia wrote comment "m" on task "t"
    // and "b" on task "binned", which is in the recycle bin. Nora is in
    // nothing.
    TodoCommentRules()
    {
        docstore::Array members {Value("olga"), Value("mia"), Value("max")};
        stored_[QStringLiteral("todoLists/l")]
            = Map {{QStringLiteral("createdBy"), Value("olga")}, {QStringLiteral("members"), Value(members)}};
        stored_[QStringLiteral("todoLists/l/tasks/t")] = Map {{QStringLiteral("title"), Value("Bins")}};
        stored_[QStringLiteral("todoLists/l/tasks/binned")]
            = Map {{QStringLiteral("title"), Value("Old")}, {QStringLiteral("deleted"), Value(true)}};
        const Map byMia {{QStringLiteral("text"), Value("mine")}, {QStringLiteral("createdBy"), Value("mia")}};
        stored_[QStringLiteral("todoLists/l/tasks/t/comments/m")] = byMia;
        stored_[QStringLiteral("todoLists/l/tasks/binned/comments/b")] = byMia;
        stored_[QStringLiteral("todoLists/l/tasks/gone/comments/g")] = byMia;
    }

    AccessPolicy::Verdict removeAs(const char* uid, const char* path) const
    {
        AccessPolicy::Caller caller;
        caller.uid = QString::fromUtf8(uid);
        AccessPolicy::Request request;
        request.operation = AccessPolicy::Operation::Delete;
        request.path = QString::fromUtf8(path);
        if (const auto it = stored_.find(request.path); it != stored_.end())
            request.before = it->second;
        AccessPolicy::Documents docs;
        for (int round = 0; round < 6; ++round) {
            const auto d = policy_.decide(caller, request, docs);
            if (d.verdict != AccessPolicy::Verdict::NeedDocuments)
                return d.verdict;
            for (const QString& p : d.needed) {
                const auto it = stored_.find(p);
                docs[p] = it == stored_.end() ? std::nullopt : std::optional<Map>(it->second);
            }
        }
        return AccessPolicy::Verdict::NeedDocuments;
    }

    AccessPolicy policy_;
    std::map<QString, Map> stored_;
};

TEST_F(TodoCommentRules, ACommentIsDeletedByItsAuthorAndNoOtherMember)
{
    using V = AccessPolicy::Verdict;
    const struct {
        const char* who;
        const char* path;
        V expected;
    } cases[] = {
        {"mia", "todoLists/l/tasks/t/comments/m", V::Allow},
        {"max", "todoLists/l/tasks/t/comments/m", V::Deny},
        {"nora", "todoLists/l/tasks/t/comments/m", V::Deny},
        {"olga", "todoLists/l/tasks/t/comments/m", V::Allow},
        {"max", "todoLists/l/tasks/binned/comments/b", V::Allow},
        {"max", "todoLists/l/tasks/gone/comments/g", V::Allow},
        {"nora", "todoLists/l/tasks/gone/comments/g", V::Deny},
    };
    for (const auto& k : cases)
        EXPECT_EQ(removeAs(k.who, k.path), k.expected) << k.who << " " << k.path;
}

} // namespace
