#pragma once

#include "platform/docstore/query_definition.h"
#include "platform/docstore/storage_engine.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace orvello::server {

// Who may do what to which path: the one place every store request of a
// client passes through. The table itself is rules() in access_policy.cpp;
// every collection the app stores has its row there, and a path no row
// matches is refused.
//
// A decision may depend on the document as stored (before), on the document
// a write would leave (after), on the query's filters, and on other
// documents (the group a ledger record belongs to). The policy reads nothing
// itself: a decision that needs a document it was not given says which ones
// (Verdict::NeedDocuments, `needed`), and the caller reads them from the
// engine and asks again. That keeps the rules plain functions, testable
// without a store, while the server stays asynchronous.
class AccessPolicy {
public:
    enum class Operation { Get, List, Create, Update, Delete };

    // The account a request comes from.
    // Its address is looked up only for the rules that ask (Context::account).
    struct Caller {
        QString uid;
        QString email;
        bool emailVerified = false;
        bool accountKnown = false;
        // Whether the ids the rules asked about (Context::isAccount) are
        // accounts: looked up, like the address, only when a rule asks.
        QHash<QString, bool> accounts;
        // The groups (their paths) whose members list each id the rules
        // asked about (Context::groupsListing), looked up the same way.
        QHash<QString, QStringList> groupsListing;
        // Whether the contact book of each owner the rules asked about
        // (Context::keepsAsContact) holds a contact linked to this caller,
        // looked up the same way.
        QHash<QString, bool> contactOf;
    };

    struct Batch;

    // One request as the rules see it.
    struct Request {
        Operation operation = Operation::Get;
        // A document path; for List the collection path (empty for a
        // collection-group query, see `query`).
        QString path;
        std::optional<docstore::Map> before;
        std::optional<docstore::Map> after;
        // For List.
        const docstore::QueryDefinition* query = nullptr;
        // For a write of a batch (commit).
        const Batch* batch = nullptr;
        // The instant the rules judge time-bound sharing at; none means now.
        std::optional<QDateTime> at;
    };

    // Other documents the rules asked for, by path; a missing document is
    // present here as nullopt.
    using Documents = std::map<QString, std::optional<docstore::Map>>;

    // The documents a write batch writes, for the rules of its writes that
    // look at other documents: `sofar` as the writes judged before this one
    // leave them, `whole` as the whole batch leaves them. A path the batch
    // does not write is in neither and reads as stored.
    struct Batch {
        Documents sofar;
        Documents whole;
    };

    enum class Verdict {
        Allow,
        Deny,
        // Read `needed` into the documents and decide again.
        NeedDocuments,
        // A List that may only run when each answer is checked with Get
        // (see rules()): run it and keep what filterVerdict() allows.
        FilterEach,
    };
    struct Decision {
        Verdict verdict = Verdict::Deny;
        QStringList needed;
        // NeedDocuments also for the caller's address and its verification.
        bool needAccount = false;
        // NeedDocuments also for whether these ids are accounts.
        QStringList accounts = {};
        // NeedDocuments also for the groups that list these ids as members.
        QStringList memberships = {};
        // NeedDocuments also for whether these users' contact books link
        // the caller.
        QStringList contactBooks = {};
    };

    // What one row sees while it decides.
    class Context {
    public:
        Context(const Caller& caller, const Request& request, const Documents& documents,
            QHash<QString, QString> ids);

        const Caller& caller;
        const Request& request;
        const QString& uid() const { return caller.uid; }
        // A {name} segment of the row's pattern.
        QString id(const char* name) const { return ids_.value(QLatin1String(name)); }
        const docstore::Map* before() const { return request.before ? &*request.before : nullptr; }
        QDateTime now() const { return request.at ? *request.at : QDateTime::currentDateTimeUtc(); }
        const docstore::Map* after() const { return request.after ? &*request.after : nullptr; }
        // The document at `path`, or nullptr: within a batch as its earlier
        // writes leave it, else as stored (asked for when the caller has not
        // read it yet).
        //
        // Seeing the earlier writes grants nothing a caller could not get
        // by sending them as batches of their own, one after the other: each
        // of them was judged first, on what came before it, and a refusal
        // refuses the whole batch, so no later write ever sees a state the
        // caller was not allowed to make (a batch that adds the caller to
        // someone's group or list is refused at that write).
        const docstore::Map* document(const QString& path) const;
        // The document at `path` as the whole batch leaves it (as document()
        // outside a batch). Only for what a later write of the batch may
        // take away, never to grant a write on what the batch adds: every
        // write is still judged, so what this shows is what the caller is
        // allowed to do in any case.
        const docstore::Map* afterBatch(const QString& path) const;
        // The document at `path` as stored before the request, whatever a
        // batch does to it (asked for like document()). For a write that
        // stands on what another write of its batch takes away.
        const docstore::Map* stored(const QString& path) const;
        // The caller with its address, or nullptr (and asks for it) when it
        // is not known yet.
        const Caller* account() const;
        // Whether `uid` is an account's id (a guest's is not); nothing (and
        // asks) when that is not known yet.
        std::optional<bool> isAccount(const QString& uid) const;
        // The paths of the groups whose members list `uid` (their documents
        // are then known to document()); nullptr (and asks) when not known
        // yet.
        const QStringList* groupsListing(const QString& uid) const;
        // Whether `owner`'s contact book (users/{owner}/contacts) holds a
        // contact whose linkedUid is the caller; nothing (and asks) when
        // that is not known yet.
        std::optional<bool> keepsAsContact(const QString& owner) const;
        bool incomplete() const
        {
            return !missing_.isEmpty() || needAccount_ || !accountsNeeded_.isEmpty() || !membershipsNeeded_.isEmpty()
                || !contactBooksNeeded_.isEmpty();
        }
        Decision need() const
        {
            return {Verdict::NeedDocuments, missing_, needAccount_, accountsNeeded_, membershipsNeeded_, contactBooksNeeded_};
        }

    private:
        const Documents& documents_;
        QHash<QString, QString> ids_;
        mutable QStringList missing_;
        mutable bool needAccount_ = false;
        mutable QStringList accountsNeeded_;
        mutable QStringList membershipsNeeded_;
        mutable QStringList contactBooksNeeded_;
    };

    using Check = std::function<bool(const Context&)>;
    // A row: a pattern of segments, each a literal, `{name}` (any one
    // segment, captured) or, last, `**` (any number of segments, none
    // included); then who may get, list, create, update and delete. An
    // empty check refuses. `list` sees the query in the request. A row
    // whose `filterEach` is set lets queries its `list` refuses run
    // anyway when filterEach allows them; their answers are then reduced
    // to the documents `get` allows one by one.
    struct Rule {
        QString pattern;
        Check get;
        Check list;
        Check create;
        Check update;
        Check remove;
        Check filterEach;
    };

    // The server's table.
    static std::vector<Rule> rules();

    AccessPolicy();
    explicit AccessPolicy(std::vector<Rule> rules);

    // Nobody (an empty uid) is refused everything; a path no row matches is
    // refused.
    Decision decide(const Caller& caller, const Request& request, const Documents& documents = {}) const;

    // For one document of a FilterEach answer: Allow, Deny or NeedDocuments.
    Decision filterVerdict(const Caller& caller, const docstore::StoredDocument& document, const Documents& documents) const;

    // The server's own record of the guest profile at `profilePath`
    // ("users/{id}"), which no client reads or writes; empty for any other
    // path.
    static QString guestRecordPath(const QString& profilePath);
    // The record a profile write the rules allowed leaves (nothing when it
    // stays as it is), given the record as stored: the server commits it
    // with the write, so the rules tell a guest's maker and the address it
    // was made for from what anyone wrote into the profile since.
    static std::optional<docstore::Map> guestRecordAfter(
        const Caller& caller, const Request& write, const std::optional<docstore::Map>& record);

    // The "permission-denied" error of a refused request.
    static std::exception_ptr denied(Operation operation, const QString& path);

private:
    Decision decideOne(const Caller& caller, const Request& request, const QString& path, const Documents& documents,
        bool forFilter) const;

    // Shared: a policy is copied into each request that checks with it.
    std::shared_ptr<const std::vector<Rule>> rules_;
};

} // namespace orvello::server
