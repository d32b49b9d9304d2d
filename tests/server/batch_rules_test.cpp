#include "tests/server/server_fixture.h"

#include <QCborArray>

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace batch_rules_test {

using docstore::Array;
using docstore::Map;
using docstore::Value;
using K = docstore::WriteOperation::Kind;
namespace ops = wire::ops;

namespace {

// Rules that look at other documents than the one written, judged on whole
// batches as the app sends them, on a server with the app's rules. A created
// the lists "l" and "m" for herself and B, and wrote the comment on l's task
// "t"; C is in nothing of theirs. A's group "g" is hers alone.
class BatchRules : public ::testing::Test {
protected:
    BatchRules()
        : f(wire::kDefaultMaxFrameBytes, {}, std::chrono::seconds(60), std::chrono::seconds(30), orvello::server::AccessPolicy())
    {
        a = f.signedUpClient(QStringLiteral("a@example.com"), &uidA);
        b = f.signedUpClient(QStringLiteral("b@example.com"), &uidB);
        c = f.signedUpClient(QStringLiteral("c@example.com"), &uidC);
        for (const char* list : {"l", "m"})
            seed(QStringLiteral("todoLists/%1").arg(QLatin1String(list)),
                Map {{"name", Value(list)}, {"createdBy", Value(uidA)}, {"members", ids({uidA, uidB})}});
        seed(QStringLiteral("todoLists/l/tasks/t"), Map {{"title", Value("Bins")}, {"deleted", Value(false)}});
        seed(QStringLiteral("todoLists/l/tasks/t/comments/c"), Map {{"text", Value("Tuesday")}, {"createdBy", Value(uidA)}});
        seed(QStringLiteral("groups/g"), Map {{"name", Value("Flat")}, {"createdBy", Value(uidA)}, {"members", ids({uidA})},
                                             {"admins", ids({uidA})}});
    }

    static Value ids(std::initializer_list<QString> list)
    {
        Array out;
        for (const QString& id : list)
            out.push_back(Value(id));
        return Value(out);
    }

    void seed(const QString& path, const Map& data)
    {
        docstore::WriteOperation w;
        w.path = path;
        w.data = data;
        f.engine->commitNow({w});
    }

    static docstore::WriteOperation op(K kind, const QString& path, const Map& data = {})
    {
        docstore::WriteOperation w;
        w.kind = kind;
        w.path = path;
        w.data = data;
        return w;
    }

    TestClient& client(char who) { return who == 'A' ? *a : who == 'B' ? *b : *c; }

    wire::Response commit(char who, const std::vector<docstore::WriteOperation>& writes)
    {
        QCborArray sent;
        for (const auto& w : writes)
            sent.append(wire::toCbor(w));
        return client(who).call(ops::kCommit, commitArgs(QStringLiteral("b%1").arg(++commits), sent));
    }

    bool stored(const QString& path) { return f.engine->getDocumentNow(path).has_value(); }

    Map comment() const { return Map {{"text", Value("Tuesday")}, {"createdBy", Value(uidA)}}; }

    ServerFixture f;
    QString uidA, uidB, uidC;
    std::unique_ptr<TestClient> a, b, c;
    int commits = 0;
};

} // namespace

// B is neither the comment's author nor the list's creator: the comment is
// his to take only with its task, which the batch takes after it.
TEST_F(BatchRules, AMemberMovesATaskWithAnothersCommentAndDeletesAListWithIt)
{
    const auto moved = commit('B',
        {op(K::Set, QStringLiteral("todoLists/m/tasks/t"), Map {{"title", Value("Bins")}}),
            op(K::Set, QStringLiteral("todoLists/m/tasks/t/comments/c"), comment()),
            op(K::Delete, QStringLiteral("todoLists/l/tasks/t/comments/c")), op(K::Delete, QStringLiteral("todoLists/l/tasks/t"))});
    ASSERT_FALSE(moved.isError()) << errorCode(moved).toStdString();
    EXPECT_FALSE(stored(QStringLiteral("todoLists/l/tasks/t/comments/c")));
    EXPECT_TRUE(stored(QStringLiteral("todoLists/m/tasks/t/comments/c")));

    // Comments before their tasks, tasks before the list, as the app deletes.
    const auto deleted = commit('B',
        {op(K::Delete, QStringLiteral("todoLists/m/tasks/t/comments/c")), op(K::Delete, QStringLiteral("todoLists/m/tasks/t")),
            op(K::Delete, QStringLiteral("todoLists/m"))});
    ASSERT_FALSE(deleted.isError()) << errorCode(deleted).toStdString();
    EXPECT_FALSE(stored(QStringLiteral("todoLists/m")));
    EXPECT_FALSE(stored(QStringLiteral("todoLists/m/tasks/t/comments/c")));
}

// Only the state the whole batch leaves counts: a task that is still there
// (or back) at its end keeps its comments from anyone but their author and
// the list's creator.
TEST_F(BatchRules, AnothersCommentGoesOnlyWithATaskThatIsGoneOrBinnedAtTheBatchsEnd)
{
    const QString task = QStringLiteral("todoLists/l/tasks/t");
    const QString note = task + QStringLiteral("/comments/c");
    const Map open {{"title", Value("Bins")}, {"deleted", Value(false)}};
    const Map binned {{"deleted", Value(true)}};
    struct Case {
        const char* what;
        char who;
        std::vector<docstore::WriteOperation> writes;
        bool allowed;
    };
    const std::vector<Case> cases = {
        {"the comment alone", 'B', {op(K::Delete, note)}, false},
        {"the comment, then the task taken and put back", 'B', {op(K::Delete, note), op(K::Delete, task), op(K::Set, task, open)},
            false},
        {"the comment, then the task binned and restored", 'B',
            {op(K::Delete, note), op(K::Update, task, binned), op(K::Update, task, Map {{"deleted", Value(false)}})}, false},
        {"an outsider, the comment with its task", 'C', {op(K::Delete, note), op(K::Delete, task)}, false},
        {"the comment with its task binned", 'B', {op(K::Delete, note), op(K::Update, task, binned)}, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const auto r = commit(k.who, k.writes);
        EXPECT_EQ(!r.isError(), k.allowed) << errorCode(r).toStdString();
        if (!k.allowed) {
            EXPECT_EQ(errorCode(r), QStringLiteral("permission-denied"));
            EXPECT_TRUE(stored(note));
            EXPECT_TRUE(stored(task));
        }
    }
    EXPECT_FALSE(stored(note));
}

// A list and its tasks in one batch (an import): the tasks find the list the
// batch made before them; later batches find it stored.
TEST_F(BatchRules, ABatchWritesTheTasksOfTheListItCreatesFirst)
{
    const Map list {{"name", Value("Imported")}, {"createdBy", Value(uidB)}, {"members", ids({uidB})}};
    const Map task {{"title", Value("Again")}};
    const auto created = commit('B',
        {op(K::Set, QStringLiteral("todoLists/n"), list), op(K::Set, QStringLiteral("todoLists/n/tasks/1"), task),
            op(K::Set, QStringLiteral("todoLists/n/tasks/2"), task)});
    ASSERT_FALSE(created.isError()) << errorCode(created).toStdString();
    EXPECT_TRUE(stored(QStringLiteral("todoLists/n/tasks/2")));
    const auto more = commit('B', {op(K::Set, QStringLiteral("todoLists/n/tasks/3"), task)});
    EXPECT_FALSE(more.isError()) << errorCode(more).toStdString();

    // The tasks before their list see no list yet.
    const auto backwards = commit('B',
        {op(K::Set, QStringLiteral("todoLists/o/tasks/1"), task),
            op(K::Set, QStringLiteral("todoLists/o"), Map {{"createdBy", Value(uidB)}, {"members", ids({uidB})}})});
    EXPECT_EQ(errorCode(backwards), QStringLiteral("permission-denied"));
    EXPECT_FALSE(stored(QStringLiteral("todoLists/o")));
}

// What a batch writes first is judged first, so it cannot let itself into
// someone else's list or group and then write there.
TEST_F(BatchRules, AnOutsidersBatchCannotLetItselfIn)
{
    const Map task {{"title", Value("Mine now")}};
    const Map joined {{"name", Value("l")}, {"createdBy", Value(uidA)}, {"members", ids({uidA, uidB, uidC})}};
    struct Case {
        const char* what;
        std::vector<docstore::WriteOperation> writes;
        // Still as it was: there, or still missing.
        QString untouched;
        bool there;
    };
    const std::vector<Case> cases = {
        {"a task in A's list", {op(K::Set, QStringLiteral("todoLists/l/tasks/x"), task)}, QStringLiteral("todoLists/l/tasks/x"), false},
        {"joins A's list, then adds a task",
            {op(K::Update, QStringLiteral("todoLists/l"), Map {{"members", ids({uidA, uidB, uidC})}}),
                op(K::Set, QStringLiteral("todoLists/l/tasks/x"), task)},
            QStringLiteral("todoLists/l/tasks/x"), false},
        {"sets A's list over with himself in it, then adds a task",
            {op(K::Set, QStringLiteral("todoLists/l"), joined), op(K::Set, QStringLiteral("todoLists/l/tasks/x"), task)},
            QStringLiteral("todoLists/l/tasks/x"), false},
        {"deletes A's list and makes it anew as his",
            {op(K::Delete, QStringLiteral("todoLists/l")),
                op(K::Set, QStringLiteral("todoLists/l"), Map {{"createdBy", Value(uidC)}, {"members", ids({uidC})}}),
                op(K::Delete, QStringLiteral("todoLists/l/tasks/t/comments/c"))},
            QStringLiteral("todoLists/l/tasks/t/comments/c"), true},
        {"joins A's group, then records an expense",
            {op(K::Update, QStringLiteral("groups/g"), Map {{"members", ids({uidA, uidC})}}),
                op(K::Set, QStringLiteral("groups/g/expenses/e"), Map {{"title", Value("Dinner")}})},
            QStringLiteral("groups/g/expenses/e"), false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const auto r = commit('C', k.writes);
        EXPECT_EQ(errorCode(r), QStringLiteral("permission-denied"));
        EXPECT_EQ(stored(k.untouched), k.there);
    }
    EXPECT_EQ(f.engine->getDocumentNow(QStringLiteral("todoLists/l"))->data.at(QStringLiteral("members")), ids({uidA, uidB}));
    EXPECT_EQ(f.engine->getDocumentNow(QStringLiteral("groups/g"))->data.at(QStringLiteral("members")), ids({uidA}));
}

} // namespace batch_rules_test
