#pragma once

#include "platform/auth/local/local_auth.h"
#include "platform/docstore/field_value.h"
#include "tests/support/app_fixture.h"

#include <QSet>

#include <memory>
#include <vector>

// The store as a server with access rules would behave: writes to the
// listed documents are refused, and collection-group queries of the listed
// ids fail as they do while their index is missing.
class RefusingEngine final : public docstore::StorageEngine {
public:
    explicit RefusingEngine(std::shared_ptr<docstore::StorageEngine> inner)
        : inner_(std::move(inner))
    {
    }

    QSet<QString> refusedWrites;
    QSet<QString> refusedCollectionGroups;

    QCoro::Task<std::optional<docstore::StoredDocument>> getDocument(QString path) override
    {
        co_return co_await inner_->getDocument(std::move(path));
    }
    QCoro::Task<std::vector<docstore::StoredDocument>> runQuery(docstore::QueryDefinition query) override
    {
        if (query.isCollectionGroup() && refusedCollectionGroups.contains(query.collectionGroup))
            throw docstore::StoreError::failedPrecondition(QStringLiteral("the query requires an index"));
        co_return co_await inner_->runQuery(std::move(query));
    }
    QCoro::Task<qint64> count(docstore::QueryDefinition query) override
    {
        co_return co_await inner_->count(std::move(query));
    }
    QCoro::Task<docstore::Timestamp> commit(
        std::vector<docstore::WriteOperation> writes, std::vector<docstore::ReadVersion> expected) override
    {
        for (const docstore::WriteOperation& w : writes) {
            if (refusedWrites.contains(w.path))
                throw docstore::StoreError(QStringLiteral("permission-denied"), w.path + QStringLiteral(" is read-only"));
        }
        co_return co_await inner_->commit(std::move(writes), std::move(expected));
    }
    void setChangeObserver(ChangeObserver observer) override { inner_->setChangeObserver(std::move(observer)); }

private:
    std::shared_ptr<docstore::StorageEngine> inner_;
};

// A temporary store and a local account service with two accounts, Alice
// and Bob, installed as the app's; nobody is signed in at the start. The
// account e-mails (verification codes) are collected instead of sent.
class TwoAccountsTest : public AppFixture {
protected:
    static constexpr const char* kPassword = "correct horse battery";

    void SetUp() override
    {
        AppFixture::SetUp();
        refusing_ = std::make_shared<RefusingEngine>(std::make_shared<docstore::SqliteEngine>(filePath()));
        store_ = std::make_shared<docstore::DocumentStore>(refusing_);
        registry_.add<docstore::DocumentStore>(QString::fromLatin1(platform::plugins::kDocumentStore), store_);
        platform::LocalAuth::Options o;
        o.dataDirectory = dir_.path();
        o.passwordHashCost = platform::LocalAuth::Options::HashCost::minimal;
        o.mailSender = [this](platform::AccountMail mail) -> QCoro::Task<> {
            mails_.push_back(std::move(mail));
            co_return;
        };
        auth_ = std::make_shared<platform::LocalAuth>(o);
        registry_.add<platform::Auth>(QString::fromLatin1(platform::plugins::kAuth), auth_);
        alice_ = createAccount(QStringLiteral("alice@example.com"));
        bob_ = createAccount(QStringLiteral("bob@example.com"));
    }

    QString createAccount(const QString& email)
    {
        const platform::AuthUser user
            = testing_support::await(auth_->createUserWithEmailAndPassword(email, QString::fromLatin1(kPassword)));
        signOut();
        return user.uid;
    }

    void signIn(const QString& email)
    {
        if (auth_->currentUser() && auth_->currentUser()->email == email)
            return;
        signOut();
        testing_support::await(auth_->signInWithEmailAndPassword(email, QString::fromLatin1(kPassword)));
    }
    void signInAsAlice() { signIn(QStringLiteral("alice@example.com")); }
    void signInAsBob() { signIn(QStringLiteral("bob@example.com")); }
    void signOut()
    {
        if (auth_->currentUser())
            testing_support::await(auth_->signOut());
    }

    // Verifies the signed-in account's address with the code it was sent.
    void verifySignedInEmail()
    {
        mails_.clear();
        testing_support::await(auth_->sendEmailVerification());
        ASSERT_FALSE(mails_.empty());
        testing_support::await(auth_->applyActionCode(mails_.back().code));
        testing_support::await(auth_->reload());
    }

    // A contact in `owner`'s book, written as that owner's own client would.
    QString putContact(const QString& owner, docstore::Map data)
    {
        const docstore::DocumentReference ref = store().collection(QStringLiteral("users/%1/contacts").arg(owner)).doc();
        testing_support::await(ref.set(std::move(data)));
        return ref.id();
    }

    std::vector<docstore::DocumentSnapshot> docsOf(const QString& collectionPath)
    {
        return testing_support::await(store().collection(collectionPath).get()).docs();
    }

    std::shared_ptr<RefusingEngine> refusing_;
    std::vector<platform::AccountMail> mails_;
    QString alice_;
    QString bob_;
};
