/*
 * Lets tests of the household code act as several accounts against one SQLite-backed store whose
 * reads and writes can be made to fail on demand. SetUp puts its own engine and store in place of
 * the registered one, after which the helpers write the profiles and household documents a test
 * starts from. Accounts have to be created first, since households link to their profiles and
 * switching user relies on the email remembered at creation. Failures are best switched on after
 * that data is written and off again before the result is read back.
 */
#pragma once

#include "app/shared/services/household_repository.h"
#include "app/shared/services/user_data_functions.h"
#include "platform/docstore/field_value.h"
#include "tests/support/app_fixture.h"

#include <QSet>

#include <map>
#include <memory>

// The fixture's storage: SQLite, where writes under chosen path prefixes are
// refused as a server would refuse them.
class PrefixRefusingEngine final : public docstore::StorageEngine {
public:
    explicit PrefixRefusingEngine(const QString& file)
        : inner_(std::make_shared<docstore::SqliteEngine>(file))
    {
    }

    // Compared with the start of each document path, so "households/" refuses writes to that whole
    // collection. An empty set refuses nothing.
    QSet<QString> refusedPrefixes;
    // Document reads fail (with "unavailable") while this is on.
    bool failReads = false;

    QCoro::Task<std::optional<docstore::StoredDocument>> getDocument(QString path) override
    {
        if (failReads)
            throw docstore::StoreError::unavailable(QStringLiteral("the store cannot be reached"));
        co_return co_await inner_->getDocument(std::move(path));
    }
    // Queries and counts ignore failReads; only reads of a single document fail.
    QCoro::Task<std::vector<docstore::StoredDocument>> runQuery(docstore::QueryDefinition query) override
    {
        co_return co_await inner_->runQuery(std::move(query));
    }
    QCoro::Task<qint64> count(docstore::QueryDefinition query) override { co_return co_await inner_->count(std::move(query)); }
    QCoro::Task<docstore::Timestamp> commit(
        std::vector<docstore::WriteOperation> writes, std::vector<docstore::ReadVersion> expected) override
    {
        // The whole batch is checked before any of it is passed on. With "households/" refused, a
        // batch that writes one user and one household stores neither.
        for (const docstore::WriteOperation& w : writes) {
            for (const QString& prefix : refusedPrefixes) {
                if (w.path.startsWith(prefix))
                    throw docstore::StoreError(QStringLiteral("permission-denied"), w.path + QStringLiteral(" is refused"));
            }
        }
        co_return co_await inner_->commit(std::move(writes), std::move(expected));
    }
    void setChangeObserver(ChangeObserver observer) override { inner_->setChangeObserver(std::move(observer)); }

private:
    std::shared_ptr<docstore::SqliteEngine> inner_;
};

// Accounts with saved profiles on one store, the household function
// registered as the running app registers it, and a way to act as each.
class HouseholdFixture : public AppFixture {
protected:
    void SetUp() override
    {
        // Has to come first, because the file path, the registry and the functions used below
        // belong to the base fixture.
        AppFixture::SetUp();
        engine2_ = std::make_shared<PrefixRefusingEngine>(filePath());
        store_ = std::make_shared<docstore::DocumentStore>(engine2_);
        registry_.add<docstore::DocumentStore>(QString::fromLatin1(platform::plugins::kDocumentStore), store_);
        orvello::registerUserDataFunctions(*functions_);
    }

    static QString s(const char* text) { return QString::fromUtf8(text); }

    // A registered account with its profile, left signed out.
    QString account(const QString& email, const QString& name)
    {
        const platform::AuthUser user = signUp(email);
        docstore::Map profile;
        profile[s("email")] = email;
        profile[s("emailNormalised")] = email.toLower();
        profile[s("displayName")] = name;
        profile[s("isPending")] = false;
        put(s("users/") + user.uid, profile);
        // Kept because signing in goes by email, while tests refer to accounts by uid.
        emails_[user.uid] = email;
        signOut();
        return user.uid;
    }

    // Does nothing when that account is already signed in; otherwise the current one is signed out
    // first. The uid must come from account(), since at() throws for one it does not know.
    void actAs(const QString& uid)
    {
        const auto current = auth_->currentUser();
        if (current && current->uid == uid)
            return;
        if (current)
            signOut();
        signIn(emails_.at(uid));
    }

    // Needs someone signed in. The code is taken from the auth service instead of a mailbox, and
    // the reload refreshes the current user after the code is applied.
    void verifyEmail()
    {
        const QString email = auth_->currentUser()->email;
        testing_support::await(auth_->sendEmailVerification());
        const QString code = auth_->lastActionCodeForTesting(email, platform::AccountMail::Kind::VerifyEmail);
        testing_support::await(auth_->applyActionCode(code));
        testing_support::await(auth_->reload());
    }

    // A household written as its owner's client would, with `members`
    // (the owner first) linked from their profiles.
    QString household(const QString& name, const QStringList& members, docstore::Map extra = {})
    {
        // Caller's fields go in first, so name, createdBy and members overwrite any given there,
        // while a supplied invitedEmails is kept.
        docstore::Map data = std::move(extra);
        data[s("name")] = name;
        // The list must not be empty, as its first entry becomes the owner.
        data[s("createdBy")] = members.front();
        data[s("members")] = ids(members);
        if (!data.count(s("invitedEmails")))
            data[s("invitedEmails")] = docstore::Array{};
        const docstore::DocumentReference ref = store().collection(s("households")).doc();
        testing_support::await(ref.set(std::move(data)));
        for (const QString& uid : members)
            link(uid, s("householdId"), ref.id());
        return ref.id();
    }

    void link(const QString& uid, const QString& field, const docstore::Value& value)
    {
        docstore::Map fields;
        fields[field] = value;
        // Merging changes only the named field; a plain set would replace the whole profile and
        // lose the email and name.
        testing_support::await(store().doc(s("users/") + uid).set(std::move(fields), docstore::SetOptions::merge()));
    }

    static docstore::Array ids(const QStringList& list)
    {
        docstore::Array out;
        for (const QString& id : list)
            out.push_back(docstore::Value(id));
        return out;
    }

    docstore::Map user(const QString& uid) { return read(s("users/") + uid); }
    docstore::Map home(const QString& id) { return read(s("households/") + id); }
    // A missing field reads as an empty list, so use has() where absent and empty must be told
    // apart.
    QStringList field(const docstore::Map& doc, const char* name)
    {
        const auto it = doc.find(s(name));
        return it == doc.end() ? QStringList() : strings(it->second);
    }
    QString text(const docstore::Map& doc, const char* name)
    {
        const auto it = doc.find(s(name));
        return it == doc.end() ? QString() : it->second.toString();
    }
    bool has(const docstore::Map& doc, const char* name) { return doc.count(s(name)) > 0; }

    std::vector<docstore::DocumentSnapshot> docsOf(const QString& collection)
    {
        return testing_support::await(store().collection(collection).get()).docs();
    }
    std::vector<docstore::DocumentSnapshot> noticesOf(const QString& uid) { return docsOf(s("users/%1/notifications").arg(uid)); }
    std::vector<docstore::DocumentSnapshot> mail() { return docsOf(s("mail")); }

    // Constructed together with the fixture, before SetUp has registered the store.
    orvello::HouseholdRepository repo;
    // The same engine that store_ runs on, kept by its concrete type so tests can reach its
    // failure switches.
    std::shared_ptr<PrefixRefusingEngine> engine2_;
    std::map<QString, QString> emails_;
};
