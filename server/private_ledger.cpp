#include "server/private_ledger.h"

#include "platform/docstore/document_ops.h"
#include "platform/docstore/errors.h"
#include "server/store_paths.h"

#include <QSet>

#include <algorithm>

namespace orvello::server {

namespace {

using docstore::Map;

QString text(const Map& data, const char* field)
{
    const auto it = data.find(QLatin1String(field));
    return it == data.end() || !it->second.isString() ? QString() : it->second.toString();
}

// As the app reads the flag: present and not false is private, so a damaged
// flag hides rather than shows.
bool privateFlag(const Map& data)
{
    const auto it = data.find(QStringLiteral("isPrivate"));
    if (it == data.end())
        return false;
    return !it->second.isBool() || it->second.toBool();
}

QStringList ids(const Map& data, const char* field)
{
    QStringList out;
    const auto it = data.find(QLatin1String(field));
    if (it == data.end())
        return out;
    for (const docstore::Value& v : it->second.toArray())
        if (v.isString())
            out << v.toString();
    return out;
}

const QStringList& keptSplitFields()
{
    static const QStringList fields {QStringLiteral("expenseItemId"), QStringLiteral("userId"), QStringLiteral("shareAmount")};
    return fields;
}

Map keepOnly(const Map& data, const QStringList& fields)
{
    Map out;
    for (const QString& field : fields)
        if (const auto it = data.find(field); it != data.end())
            out.insert(*it);
    return out;
}

bool validId(const QString& id)
{
    try {
        docstore::ops::checkIdText(id);
    } catch (const docstore::StoreError&) {
        return false;
    }
    return !id.isEmpty() && !id.contains(u'/') && id != u"." && id != u"..";
}

// The ledger record a path names, by its place below groups/{group}.
struct Place {
    enum class Kind { None, Expense, Split, BelowExpense, Activity };
    Kind kind = Kind::None;
    QString groupId;
    QString recordId; // the expense, or the activity entry
};

Place placeOf(const QString& path)
{
    const QStringList s = path.split(u'/');
    if (s.size() < 4 || s[0] != QLatin1String("groups") || s.size() % 2 != 0)
        return {};
    if (s[2] == QLatin1String("activity") && s.size() == 4)
        return {Place::Kind::Activity, s[1], s[3]};
    if (s[2] != QLatin1String("expenses"))
        return {};
    if (s.size() == 4)
        return {Place::Kind::Expense, s[1], s[3]};
    if (s.size() == 6 && s[4] == QLatin1String("splits"))
        return {Place::Kind::Split, s[1], s[3]};
    return {Place::Kind::BelowExpense, s[1], s[3]};
}

void namedFields(const std::vector<docstore::Filter>& filters, QSet<QString>& out)
{
    for (const docstore::Filter& f : filters) {
        if (f.kind == docstore::Filter::Kind::Field)
            out.insert(f.fieldPath.segments().value(0));
        else
            namedFields(f.children, out);
    }
}

// The top-level fields a query's answers are chosen or ordered by, other
// than the document's own name.
QSet<QString> fieldsOf(const docstore::QueryDefinition& query)
{
    QSet<QString> out;
    namedFields(query.filters, out);
    for (const docstore::OrderBy& o : query.orderBy)
        out.insert(o.field.segments().value(0));
    out.remove(docstore::FieldPath::documentId().segments().value(0));
    return out;
}

bool onlyNames(const QSet<QString>& fields, const QStringList& kept)
{
    return std::all_of(fields.begin(), fields.end(), [&](const QString& f) { return kept.contains(f); });
}

} // namespace

PrivateLedger::PrivateLedger(std::shared_ptr<docstore::StorageEngine> engine, QString uid)
    : engine_(std::move(engine))
    , uid_(std::move(uid))
{
}

const QStringList& PrivateLedger::keptExpenseFields()
{
    // The date stays with the amounts: the app reads its ledger ordered and
    // bounded by it, and a reduced expense must fall in the same reads.
    static const QStringList fields {QStringLiteral("totalAmount"), QStringLiteral("currencyCode"),
        QStringLiteral("exchangeRate"), QStringLiteral("paidBy"), QStringLiteral("expenseDate"), QStringLiteral("isPrivate")};
    return fields;
}

Map PrivateLedger::reduced(const Map& expense)
{
    Map out = keepOnly(expense, keptExpenseFields());
    out[QStringLiteral("isPrivate")] = true;
    out[QStringLiteral("detailsWithheld")] = true;
    return out;
}

bool PrivateLedger::mayLeaveOut(const docstore::QueryDefinition& query)
{
    // Across collections, only the ledger's own ones reach a private
    // expense's records; any other count keeps to its index.
    if (query.isCollectionGroup()) {
        static const QStringList ledger {QStringLiteral("expenses"), QStringLiteral("splits"), QStringLiteral("items"),
            QStringLiteral("activity")};
        return ledger.contains(query.collectionGroup);
    }
    const QStringList s = query.collectionPath.split(u'/');
    if (s.size() < 3 || s[0] != QLatin1String("groups"))
        return false;
    if (s.size() == 3)
        return s[2] == QLatin1String("activity")
            || (s[2] == QLatin1String("expenses") && !onlyNames(fieldsOf(query), keptExpenseFields()));
    if (s.size() == 5 && s[2] == QLatin1String("expenses"))
        return s[4] != QLatin1String("splits") || !onlyNames(fieldsOf(query), keptSplitFields());
    return false;
}

bool PrivateLedger::reaches(const QString& changed, const QString& target)
{
    const QStringList c = changed.split(u'/');
    if (c.size() < 2 || c[0] != QLatin1String("groups"))
        return false;
    const QString group = paths::group(c[1]) + u'/';
    if (!target.startsWith(group))
        return false;
    // The group: its administrators.
    if (c.size() == 2)
        return target.startsWith(group + QStringLiteral("expenses")) || target.startsWith(group + QStringLiteral("activity"));
    // An expense (its payer, its privacy) or one of its splits (who shares).
    const bool expense = c.size() == 4 && c[2] == QLatin1String("expenses");
    const bool split = c.size() == 6 && c[2] == QLatin1String("expenses") && c[4] == QLatin1String("splits");
    if (!expense && !split)
        return false;
    const QString expensePath = group + QStringLiteral("expenses/") + c[3];
    return target == group + QStringLiteral("expenses") || target == expensePath || target.startsWith(expensePath + u'/')
        || target.startsWith(group + QStringLiteral("activity"));
}

bool PrivateLedger::isReduced(const Map& data)
{
    const auto it = data.find(QStringLiteral("detailsWithheld"));
    return it != data.end() && it->second.isBool() && it->second.toBool();
}

QCoro::Task<bool> PrivateLedger::administers(QString groupId)
{
    if (admin_.contains(groupId))
        co_return admin_.value(groupId);
    const auto engine = engine_;
    std::optional<docstore::StoredDocument> group = co_await engine->getDocument(paths::group(groupId));
    bool admin = false;
    if (group) {
        // As the rules read it: `admins`, else the group's creator.
        QStringList admins = ids(group->data, "admins");
        if (admins.isEmpty())
            admins << text(group->data, "createdBy");
        admin = !uid_.isEmpty() && admins.contains(uid_);
    }
    admin_.insert(groupId, admin);
    co_return admin;
}

QCoro::Task<bool> PrivateLedger::hidesExpense(QString groupId, QString expenseId)
{
    const QString path = paths::expense(groupId, expenseId);
    if (hidden_.contains(path))
        co_return hidden_.value(path).value_or(false);
    // An id taken from a document (an activity entry's expenseId) that no
    // expense could have names none, rather than failing the whole answer.
    if (!validId(groupId) || !validId(expenseId)) {
        hidden_.insert(path, std::nullopt);
        co_return false;
    }
    const auto engine = engine_;
    std::optional<docstore::StoredDocument> expense = co_await engine->getDocument(path);
    std::optional<bool> hidden;
    if (expense) {
        bool kept = privateFlag(expense->data) && text(expense->data, "paidBy") != uid_;
        if (kept) {
            const bool admin = co_await administers(groupId);
            kept = !admin;
        }
        hidden = kept;
        if (kept) {
            // A share of it is one of its splits naming the caller.
            docstore::QueryDefinition mine;
            mine.collectionPath = path + QStringLiteral("/splits");
            mine.filters.push_back(docstore::Filter::field(docstore::FieldPath(QStringLiteral("userId")), docstore::Op::Equal, uid_));
            mine.limit = 1;
            const std::vector<docstore::StoredDocument> shares = co_await engine->runQuery(mine);
            hidden = shares.empty();
        }
    }
    hidden_.insert(path, hidden);
    co_return hidden.value_or(false);
}

QCoro::Task<bool> PrivateLedger::seesExpense(QString groupId, QString expenseId)
{
    const bool hidden = co_await hidesExpense(groupId, expenseId);
    const QString path = paths::expense(groupId, expenseId);
    co_return !hidden && hidden_.value(path).has_value();
}

QCoro::Task<std::optional<docstore::StoredDocument>> PrivateLedger::withhold(docstore::StoredDocument document)
{
    const Place place = placeOf(document.path);
    if (place.kind == Place::Kind::None)
        co_return document;
    if (place.kind == Place::Kind::Activity) {
        // As the audit tab shows it: a private entry is its actor's, the
        // administrators' and that of whoever sees its expense.
        if (!privateFlag(document.data) || text(document.data, "actorId") == uid_)
            co_return document;
        const bool admin = co_await administers(place.groupId);
        if (admin)
            co_return document;
        const QString expenseId = text(document.data, "expenseId");
        const bool sees = co_await seesExpense(place.groupId, expenseId);
        if (!sees)
            co_return std::nullopt;
        co_return document;
    }
    // Most expenses are not private: those need no second look.
    if (place.kind == Place::Kind::Expense && (!privateFlag(document.data) || text(document.data, "paidBy") == uid_))
        hidden_.insert(document.path, false);
    const bool hidden = co_await hidesExpense(place.groupId, place.recordId);
    switch (place.kind) {
    case Place::Kind::Expense:
        if (hidden)
            document.data = reduced(document.data);
        else
            // The marker is the server's alone: stored, it would hide an
            // expense from everyone who may see it.
            document.data.erase(QStringLiteral("detailsWithheld"));
        break;
    case Place::Kind::Split:
        if (hidden)
            document.data = keepOnly(document.data, keptSplitFields());
        break;
    case Place::Kind::BelowExpense:
        if (hidden)
            co_return std::nullopt;
        break;
    case Place::Kind::None:
    case Place::Kind::Activity:
        break;
    }
    co_return document;
}

QCoro::Task<std::vector<docstore::StoredDocument>> PrivateLedger::withhold(
    std::vector<docstore::StoredDocument> documents, const docstore::QueryDefinition* query)
{
    const QSet<QString> chosenBy = query ? fieldsOf(*query) : QSet<QString>();
    std::vector<docstore::StoredDocument> kept;
    kept.reserve(documents.size());
    for (docstore::StoredDocument& doc : documents) {
        const Place place = placeOf(doc.path);
        std::optional<docstore::StoredDocument> answer = co_await withhold(std::move(doc));
        if (!answer)
            continue;
        if (!chosenBy.isEmpty() && (place.kind == Place::Kind::Expense || place.kind == Place::Kind::Split)) {
            const QStringList& fields = place.kind == Place::Kind::Expense ? keptExpenseFields() : keptSplitFields();
            const bool hidden = co_await hidesExpense(place.groupId, place.recordId);
            if (hidden && !onlyNames(chosenBy, fields))
                continue;
        }
        kept.push_back(std::move(*answer));
    }
    co_return kept;
}

QCoro::Task<bool> PrivateLedger::hidesReceipt(QStringList segments)
{
    // receipts/{group}/{expense}/receipt, as the expense screens store it,
    // or receipts/{group}/expenses/{expense}/receipt.
    if (segments.size() < 3 || segments[0] != QLatin1String("receipts"))
        co_return false;
    QStringList candidates {segments[2]};
    if (segments[2] == QLatin1String("expenses") && segments.size() > 3)
        candidates << segments[3];
    for (const QString& expenseId : candidates) {
        const bool hidden = co_await hidesExpense(segments[1], expenseId);
        if (hidden)
            co_return true;
    }
    co_return false;
}

} // namespace orvello::server
