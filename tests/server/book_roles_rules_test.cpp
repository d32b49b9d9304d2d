// The recipe books' role documents under the server's rules, and the
// operators' grant of a book's first admin straight into the store.
#include "server/access_policy.h"
#include "server/book_admin_grant.h"
#include "server/server_options.h"

#include "platform/docstore/document_store.h"
#include "platform/docstore/local/sqlite_engine.h"
#include "tests/support/test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace book_roles_rules_test {

using orvello::server::AccessPolicy;
using docstore::Array;
using docstore::Map;
using docstore::Value;
using Op = AccessPolicy::Operation;
using V = AccessPolicy::Verdict;
using testing_support::await;
using testing_support::errorCodeOf;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

Value idArray(std::initializer_list<const char*> ids)
{
    Array out;
    for (const char* id : ids)
        out.push_back(Value(s(id)));
    return Value(out);
}

// Both fields are always present: roles({"cole"}, {}) gives admins [cole] and an empty editors
// array, not a missing field.
Map roles(std::initializer_list<const char*> admins, std::initializer_list<const char*> editors)
{
    return Map {{s("admins"), idArray(admins)}, {s("editors"), idArray(editors)}};
}

// Works on its own copy, so the map passed in stays as it was. A key that is already there gets
// the new value.
Map with(Map data, const char* key, Value value)
{
    data[s(key)] = std::move(value);
    return data;
}

// Ann administers the cookbook and Ed edits it; the cocktail book's
// document names Cole as its only admin; "banner" is an operators' document.
class BookRolesRules : public ::testing::Test {
protected:
    BookRolesRules()
    {
        stored_[s("app_config/cookbook_roles")] = roles({"ann"}, {"ed"});
        stored_[s("app_config/cocktailbook_roles")] = roles({"cole"}, {});
        stored_[s("app_config/banner")] = Map {{s("text"), Value(s("Hello"))}};
    }

    // Judges one request against stored_ and writes nothing back. It passes no other documents, so
    // a rule that asked for one would give NeedDocuments and fail the test: these rules must be
    // settled by the role document itself. The caller picks an op that fits, such as Create for a
    // path that stored_ lacks.
    V decide(const char* uid, Op op, const char* path, std::optional<Map> after = std::nullopt) const
    {
        AccessPolicy::Request r;
        r.operation = op;
        r.path = s(path);
        const auto it = stored_.find(r.path);
        // For a path that is not stored, before stays unset, which is how the policy sees a
        // missing document.
        if (it != stored_.end())
            r.before = it->second;
        r.after = std::move(after);
        AccessPolicy::Caller caller;
        caller.uid = s(uid);
        return policy_.decide(caller, r).verdict;
    }

    AccessPolicy policy_;
    std::map<QString, Map> stored_;
};

TEST_F(BookRolesRules, EveryoneReadsTheRolesAndOnlyTheBooksAdminsChangeTheLists)
{
    // The stored lists with a note added make a write that leaves both lists alone, so the extra
    // field is the only ground for refusing it.
    const Map cookbook = stored_.at(s("app_config/cookbook_roles"));
    struct Case {
        const char* who;
        const char* what;
        Op op;
        const char* path;
        // The whole document as the write would leave it, not just the changed fields; nullopt for
        // reads and deletes.
        std::optional<Map> after;
        V expected;
    };
    // Who is an admin is read from the document before the write. Ann may replace [ann] with [bea]
    // because she is in the old list; Ed's write puts him in the new list, but he was not in the
    // old one, so it is refused.
    const Case cases[] = {
        {"zed", "a stranger reads", Op::Get, "app_config/cookbook_roles", std::nullopt, V::Allow},
        {"zed", "a stranger reads the other book", Op::Get, "app_config/cocktailbook_roles", std::nullopt, V::Allow},
        {"ann", "the admin adds an editor", Op::Update, "app_config/cookbook_roles", roles({"ann"}, {"ed", "zed"}), V::Allow},
        {"ann", "the admin adds an admin and drops herself", Op::Update, "app_config/cookbook_roles", roles({"bea"}, {"ed"}),
            V::Allow},
        {"ann", "the admin writes another field", Op::Update, "app_config/cookbook_roles", with(cookbook, "note", Value(s("x"))),
            V::Deny},
        {"ed", "an editor adds an editor", Op::Update, "app_config/cookbook_roles", roles({"ann"}, {"ed", "zed"}), V::Deny},
        {"ed", "an editor makes himself admin", Op::Update, "app_config/cookbook_roles", roles({"ann", "ed"}, {"ed"}), V::Deny},
        {"ann", "the cookbook's admin changes the cocktail book", Op::Update, "app_config/cocktailbook_roles",
            roles({"cole", "ann"}, {}), V::Deny},
        {"cole", "the cocktail book's admin changes it", Op::Update, "app_config/cocktailbook_roles", roles({"cole"}, {"ann"}),
            V::Allow},
        {"ann", "the admin deletes the document", Op::Delete, "app_config/cookbook_roles", std::nullopt, V::Deny},
        {"ann", "the admin writes an operators' document", Op::Update, "app_config/banner",
            Map {{s("text"), Value(s("Mine"))}}, V::Deny},
        {"zed", "a stranger reads an operators' document", Op::Get, "app_config/banner", std::nullopt, V::Allow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.who) + ": " + c.what);
        // Each row meets the documents the constructor stored, so the row in which Ann drops
        // herself does not take her rights away in later ones.
        EXPECT_EQ(decide(c.who, c.op, c.path, c.after), c.expected);
    }
}

TEST_F(BookRolesRules, AMissingRoleDocumentIsCreatedByNoAccount)
{
    stored_.erase(s("app_config/cookbook_roles"));
    // Ann was the admin in the erased document and zed never was, and both name themselves in the
    // new one. If that new list counted, whoever came first could take the book.
    for (const char* who : {"ann", "zed"}) {
        SCOPED_TRACE(who);
        EXPECT_EQ(decide(who, Op::Create, "app_config/cookbook_roles", roles({who}, {})), V::Deny);
    }
}

// The operators' grant, on a store as the server keeps it.
class BookAdminGrant : public ::testing::Test {
protected:
    // The setup is here and not in a constructor because ASSERT_TRUE returns from the function on
    // failure, which a constructor does not allow.
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        options_.dataDirectory = dir_.path();
        store_ = std::make_shared<docstore::DocumentStore>(orvello::server::openEngine(options_));
        await(store_->doc(s("users/u1")).set(
            Map {{s("email"), Value(s("Ada@Example.com"))}, {s("emailNormalised"), Value(s("ada@example.com"))}}));
    }

    // Keeps the stored order and any repeats, so an id granted twice would show up twice in the
    // comparison.
    QStringList admins(const char* path)
    {
        QStringList out;
        const Value list = await(store_->doc(s(path)).get()).get("admins");
        for (const Value& v : list.toArray())
            out << v.toString();
        return out;
    }

    // Declared before store_ and so destroyed after it: the store is released before its directory
    // is removed.
    QTemporaryDir dir_;
    orvello::server::ServerOptions options_;
    std::shared_ptr<docstore::DocumentStore> store_;
};

TEST_F(BookAdminGrant, GrantsTheAccountOfTheAddressOnceAndOnlyInThatBook)
{
    EXPECT_EQ(await(orvello::server::grantBookAdmin(*store_, s("cocktailbook"), s("  ADA@example.com "))), s("u1"));
    // Granting again succeeds with the same uid and leaves the list at [u1], not [u1, u1], so
    // operators can repeat the command.
    EXPECT_EQ(await(orvello::server::grantBookAdmin(*store_, s("cocktailbook"), s("ada@example.com"))), s("u1"));
    EXPECT_EQ(admins("app_config/cocktailbook_roles"), QStringList {s("u1")});
    EXPECT_FALSE(await(store_->doc(s("app_config/cookbook_roles")).get()).exists());

    // What the operators started with stays beside the new admin.
    await(store_->doc(s("app_config/cookbook_roles")).set(roles({"old"}, {"ed"})));
    await(orvello::server::grantBookAdmin(*store_, s("cookbook"), s("ada@example.com")));
    // The new id goes to the end: [old] becomes [old, u1].
    EXPECT_EQ(admins("app_config/cookbook_roles"), (QStringList {s("old"), s("u1")}));
}

TEST_F(BookAdminGrant, RefusesAnUnknownBookOrAddressAndWritesNothing)
{
    // The address here belongs to an account, so only the book's name can be at fault.
    EXPECT_EQ(errorCodeOf(orvello::server::grantBookAdmin(*store_, s("pantry"), s("ada@example.com"))), s("invalid-argument"));
    EXPECT_EQ(errorCodeOf(orvello::server::grantBookAdmin(*store_, s("cookbook"), s("nobody@example.com"))), s("not-found"));
    // Blank once trimmed, so it is a bad argument and not an address that no account has.
    EXPECT_EQ(errorCodeOf(orvello::server::grantBookAdmin(*store_, s("cookbook"), s("  "))), s("invalid-argument"));
    // Two of the refused calls name this valid book, so a role document created before the address
    // was checked would be found here.
    EXPECT_FALSE(await(store_->doc(s("app_config/cookbook_roles")).get()).exists());
}

TEST(BookAdminGrantOptions, TakesABookAndOneAddress)
{
    // Puts the program's name first, as on a real command line, so the options begin at the second
    // entry.
    const auto parse = [](std::initializer_list<const char*> rest) {
        QStringList argv {s("orvello-server")};
        for (const char* a : rest)
            argv << s(a);
        return orvello::server::parseServerOptions(argv);
    };
    const auto ok = parse({"--data", "d", "--grant-book-admin", "cookbook", "ada@example.com"});
    // Stops the test here if parsing failed, as the next lines dereference options.
    ASSERT_TRUE(ok.options) << ok.message.toStdString();
    EXPECT_TRUE(ok.options->grantsBookAdmin());
    EXPECT_EQ(ok.options->grantBook, s("cookbook"));
    EXPECT_EQ(ok.options->grantEmail, s("ada@example.com"));
    EXPECT_FALSE(parse({"--data", "d"}).options->grantsBookAdmin());

    // Each row breaks one thing: an unknown book, no address, a second address, no data directory.
    // The message need only contain messagePart, so its wording can change as long as it still
    // names the trouble.
    const struct {
        std::vector<const char*> argv;
        const char* messagePart;
    } refused[] = {
        {{"--data", "d", "--grant-book-admin", "pantry", "ada@example.com"}, "cookbook or cocktailbook"},
        {{"--data", "d", "--grant-book-admin", "cocktailbook"}, "e-mail address"},
        {{"--data", "d", "--grant-book-admin", "cookbook", "a@b.c", "x@y.z"}, "x@y.z"},
        {{"--grant-book-admin", "cookbook", "a@b.c"}, "--data"},
    };
    for (const auto& r : refused) {
        // Built by hand because parse takes an initializer_list, which a row's vector cannot
        // become, and because the trace prints the full command line.
        QStringList argv {s("orvello-server")};
        for (const char* a : r.argv)
            argv << s(a);
        const auto parsed = orvello::server::parseServerOptions(argv);
        SCOPED_TRACE(argv.join(u' ').toStdString());
        // A refused command line yields no options at all; the exit code and the message carry the
        // outcome.
        EXPECT_FALSE(parsed.options);
        EXPECT_EQ(parsed.exitCode, 2);
        EXPECT_TRUE(parsed.message.contains(s(r.messagePart))) << parsed.message.toStdString();
    }
}

} // namespace

} // namespace book_roles_rules_test
