/*
 * Sets up the world the household tests run in: profiles for Alice and Bob, household documents,
 * server functions and a document store whose reads can be paused. Store calls go from the
 * DocumentStore through GateEngine to the refusing engine of the base fixture, so a test can hold
 * reads or have writes refused. BannerLog and DialogLog listen to process-wide hooks, the banner
 * queue and the dialog responder, and unhook themselves when destroyed. Create them before the
 * action whose banners or dialogs they are to record.
 */
#pragma once

#include "app/shared/services/user_data_functions.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/utils/pending_result.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/banner_queue.h"
#include "tests/app/shared/requests/two_accounts_fixture.h"

#include <QLabel>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

// Every banner shown, in order; each is closed at once so the next follows.
class BannerLog {
public:
    BannerLog()
    {
        host_.resize(800, 600);
        orvello::BannerQueue::instance().clear();
        orvello::BannerQueue::instance().attach(&host_);
        connection_ = QObject::connect(&orvello::BannerQueue::instance(), &orvello::BannerQueue::shown,
            [this](const QString& text) {
                texts << text;
                // Closing waits for the next turn of the event loop, since the queue is still
                // emitting `shown` here.
                QTimer::singleShot(0, [] { orvello::BannerQueue::instance().hideCurrent(); });
            });
    }
    ~BannerLog()
    {
        // The connection has no receiver object to end it, so it must go before `texts` does. The
        // queue also lets go of host_ before that widget is destroyed.
        QObject::disconnect(connection_);
        orvello::BannerQueue::instance().clear();
        orvello::BannerQueue::instance().attach(nullptr);
    }
    bool waitFor(const QString& text)
    {
        // Texts stay in the log, so a banner shown before this call counts too.
        const bool seen = testing_support::waitUntil([&] { return texts.contains(text); });
        if (!seen)
            std::fprintf(stderr, "banners shown: %s\n", qPrintable(texts.join(u" | ")));
        return seen;
    }
    bool waitForPrefix(const QString& prefix)
    {
        return testing_support::waitUntil([&] {
            for (const QString& t : texts) {
                if (t.startsWith(prefix))
                    return true;
            }
            return false;
        });
    }
    QStringList texts;

private:
    QWidget host_;
    QMetaObject::Connection connection_;
};

// The dialogs opened meanwhile, answered by `answer` as a person would.
class DialogLog {
public:
    explicit DialogLog(std::function<void(orvello::AppDialog&)> answer)
    {
        // The responder holds `this`, so the log must outlive the dialogs it answers. The
        // destructor installs an empty responder rather than an earlier one, so logs do not nest.
        orvello::setAppDialogResponder([this, answer](orvello::AppDialog& dialog) {
            titles << dialog.title();
            messages << (dialog.messageLabel() ? dialog.messageLabel()->text() : QString());
            // Answering comes last because it may close the dialog whose texts are being recorded.
            answer(dialog);
        });
    }
    ~DialogLog() { orvello::setAppDialogResponder({}); }
    QStringList titles;
    QStringList messages;
};

// Holds reads while `held` is set, so that a test can act while a call is
// still under way.
class GateEngine final : public docstore::StorageEngine {
public:
    explicit GateEngine(std::shared_ptr<docstore::StorageEngine> inner)
        : inner_(std::move(inner))
    {
    }
    bool held = false;
    void release()
    {
        // Cleared before anything resumes, so that a woken read which goes on to read again passes
        // straight through.
        held = false;
        // Resolving a gate can run the waiting coroutine at once, and that may add to gates_;
        // looping over a moved-out list keeps the iteration valid.
        std::vector<orvello::PendingResult<bool>> waiting = std::move(gates_);
        gates_.clear();
        for (orvello::PendingResult<bool>& gate : waiting)
            gate.resolve(true);
    }

    QCoro::Task<std::optional<docstore::StoredDocument>> getDocument(QString path) override
    {
        co_await pass();
        co_return co_await inner_->getDocument(std::move(path));
    }
    QCoro::Task<std::vector<docstore::StoredDocument>> runQuery(docstore::QueryDefinition query) override
    {
        co_await pass();
        co_return co_await inner_->runQuery(std::move(query));
    }
    QCoro::Task<qint64> count(docstore::QueryDefinition query) override
    {
        // Counts and commits are not gated: a test can write while reads are held.
        co_return co_await inner_->count(std::move(query));
    }
    QCoro::Task<docstore::Timestamp> commit(
        std::vector<docstore::WriteOperation> writes, std::vector<docstore::ReadVersion> expected) override
    {
        co_return co_await inner_->commit(std::move(writes), std::move(expected));
    }
    void setChangeObserver(ChangeObserver observer) override { inner_->setChangeObserver(std::move(observer)); }

private:
    QCoro::Task<> pass()
    {
        // `held` is looked at once, on entry. A read that began before it was set is not stopped,
        // and one already waiting needs release(), not just `held = false`.
        if (!held)
            co_return;
        orvello::PendingResult<bool> gate;
        // The list gets a copy while this coroutine waits on its own; resolving the copy in
        // release() is what wakes it.
        gates_.push_back(gate);
        static_cast<void>(co_await gate.wait());
    }

    std::shared_ptr<docstore::StorageEngine> inner_;
    std::vector<orvello::PendingResult<bool>> gates_;
};

// Alice and Bob with their profiles, and households written as their
// clients would have left them.
class HouseholdTest : public TwoAccountsTest {
protected:
    void SetUp() override
    {
        TwoAccountsTest::SetUp();
        gate_ = std::make_shared<GateEngine>(refusing_);
        store_ = std::make_shared<docstore::DocumentStore>(gate_);
        // Registered again after the base set-up, so that code looking the store up gets the gated
        // one.
        registry_.add<docstore::DocumentStore>(QString::fromLatin1(platform::plugins::kDocumentStore), store_);
        // The server functions the invitations ask, as the running app has
        // them, answering for this fixture's accounts.
        functions_ = std::make_shared<platform::LocalFunctions>(
            nullptr, [weak = std::weak_ptr<platform::LocalAuth>(auth_)] {
                platform::CallContext context;
                // The account is looked up when the callback runs, so a test may switch from Alice
                // to Bob midway. With nobody signed in, or the auth object gone, the context stays
                // at its defaults.
                if (const auto a = weak.lock()) {
                    if (const auto user = a->currentUser())
                        context = platform::CallContext{user->uid, user->email, user->emailVerified};
                }
                return context;
            });
        registry_.add<platform::Functions>(QString::fromLatin1(platform::plugins::kFunctions), functions_);
        orvello::registerUserDataFunctions(*functions_);
        orvello::UserRepository::setSignInWaitForTesting(std::chrono::milliseconds(10));
        person(alice_, QStringLiteral("Alice"), QStringLiteral("alice@example.com"));
        person(bob_, QStringLiteral("Bob"), QStringLiteral("bob@example.com"));
    }

    void person(const QString& uid, const QString& name, const QString& email)
    {
        docstore::Map m;
        m[QStringLiteral("email")] = email;
        m[QStringLiteral("emailNormalised")] = email.toLower();
        // An empty name leaves the field out instead of storing an empty string. As the write
        // merges, a name stored earlier would survive.
        if (!name.isEmpty())
            m[QStringLiteral("displayName")] = name;
        m[QStringLiteral("isPending")] = false;
        merge(QStringLiteral("users/") + uid, m);
    }

    void merge(const QString& path, docstore::Map data)
    {
        testing_support::await(store().doc(path).set(std::move(data), docstore::SetOptions::merge()));
    }

    static docstore::Array array(const QStringList& values)
    {
        docstore::Array out;
        for (const QString& v : values)
            out.push_back(docstore::Value(v));
        return out;
    }

    // households/{id} owned by `owner`, each member linked to it.
    void household(const QString& id, const QString& name, const QString& owner, const QStringList& members,
        const QStringList& pending = {}, const QStringList& emails = {})
    {
        docstore::Map h;
        h[QStringLiteral("name")] = name;
        h[QStringLiteral("createdBy")] = owner;
        h[QStringLiteral("members")] = array(members);
        h[QStringLiteral("pendingMemberUids")] = array(pending);
        h[QStringLiteral("invitedEmails")] = array(emails);
        h[QStringLiteral("budgetLimits")] = docstore::Map{};
        h[QStringLiteral("plannedSpend")] = docstore::Map{};
        put(QStringLiteral("households/") + id, h);
        // Linking merges into the profile, so name and email stay. A user put in two households
        // ends up linked to the one written last.
        for (const QString& m : members) {
            docstore::Map link;
            link[QStringLiteral("householdId")] = id;
            merge(QStringLiteral("users/") + m, link);
        }
        // Invited users get the invite field and no householdId. Addresses in `emails` are stored
        // on the household alone and touch no profile.
        for (const QString& p : pending) {
            docstore::Map link;
            link[QStringLiteral("pendingHouseholdInviteId")] = id;
            merge(QStringLiteral("users/") + p, link);
        }
    }

    docstore::Map householdDoc(const QString& id) { return read(QStringLiteral("households/") + id); }

    std::shared_ptr<GateEngine> gate_;
};
