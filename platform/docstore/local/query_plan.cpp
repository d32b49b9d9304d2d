#include "platform/docstore/local/query_plan.h"

#include "platform/docstore/document_ops.h"
#include "platform/docstore/local/value_codec.h"

#include <algorithm>
#include <cmath>

namespace docstore {

namespace {

QString lastSegment(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? path : path.mid(slash + 1);
}

class Planner {
public:
    Planner(QueryPlan& plan, const std::vector<IndexDef>& indexes)
        : plan_(plan)
        , indexes_(indexes)
    {
    }

    // The id of the built index, noting the look-up in the plan.
    std::optional<qint64> find(IndexKind kind, const FieldPath& field, const FieldPath& orderField, bool request)
    {
        QueryPlan::Lookup lookup {kind, field, kind == IndexKind::Pair ? orderField : FieldPath(), request};
        const auto it = std::find_if(indexes_.begin(), indexes_.end(), [&](const IndexDef& def) {
            return def.kind == kind && def.collectionId == plan_.collectionId && def.field == field
                && (kind != IndexKind::Pair || def.orderField == orderField);
        });
        std::optional<qint64> id;
        if (it == indexes_.end()) {
            lookup.state = QueryPlan::Lookup::State::Missing;
        } else if (it->building) {
            lookup.state = QueryPlan::Lookup::State::Building;
        } else {
            lookup.state = QueryPlan::Lookup::State::Built;
            id = it->id;
        }
        plan_.lookups.push_back(std::move(lookup));
        return id;
    }

private:
    QueryPlan& plan_;
    const std::vector<IndexDef>& indexes_;
};

void planOrderedByField(const QueryDefinition& q, QueryPlan& plan, Planner& planner)
{
    // Walk the first ordered field's index (or, with an equality filter on
    // another field, the pair index of the two); documents with equal keys
    // may still need the later order fields, so the executor reads a tie
    // group whole.
    const OrderBy& first = plan.order.front();
    auto raiseLo = [&](const QByteArray& k) {
        if (!plan.lo || k > *plan.lo)
            plan.lo = k;
    };
    auto lowerHi = [&](const QByteArray& k, bool inclusive) {
        if (!plan.hi || k < *plan.hi || (k == *plan.hi && !inclusive)) {
            plan.hi = k;
            plan.hiInclusive = inclusive;
        }
    };
    std::optional<size_t> equality;
    for (size_t i = 0; i < q.filters.size(); ++i) {
        const Filter& f = q.filters[i];
        if (f.kind != Filter::Kind::Field)
            continue;
        if (!(f.fieldPath == first.field)) {
            if (!equality && f.op == Op::Equal && !f.fieldPath.isDocumentId())
                equality = i;
            continue;
        }
        const QByteArray key = codec::indexKey(f.value);
        switch (f.op) {
        case Op::Equal:
            raiseLo(key);
            lowerHi(key, true);
            break;
        case Op::Less:
        case Op::LessOrEqual:
            raiseLo(codec::classStart(f.value));
            lowerHi(key, true);
            break;
        case Op::Greater:
        case Op::GreaterOrEqual:
            raiseLo(key);
            lowerHi(codec::classEnd(f.value), false);
            break;
        default: break;
        }
    }
    const bool ascending = first.direction == Direction::Ascending;
    if (q.start && !q.start->values.empty()) {
        const QByteArray key = codec::indexKey(q.start->values.front());
        ascending ? raiseLo(key) : lowerHi(key, true);
    }
    if (q.end && !q.end->values.empty()) {
        const QByteArray key = codec::indexKey(q.end->values.front());
        ascending ? lowerHi(key, true) : raiseLo(key);
    }

    const Filter* eq = equality ? &q.filters[*equality] : nullptr;
    std::optional<qint64> pair, single;
    if (eq)
        pair = planner.find(IndexKind::Pair, eq->fieldPath, first.field, true);
    // With an equality, the ordered field's own index is used only when
    // some other query already made it.
    if (!pair)
        single = planner.find(IndexKind::Values, first.field, FieldPath(), !eq);
    if (!pair && !single) {
        // Until the index is built: the equality's matches if their index
        // is there, else the whole collection.
        plan.lo.reset();
        plan.hi.reset();
        plan.hiInclusive = true;
        if (eq) {
            if (const auto idx = planner.find(IndexKind::Values, eq->fieldPath, FieldPath(), false)) {
                plan.walk = QueryPlan::Walk::EqualityMatches;
                plan.index = *idx;
                plan.key = codec::indexKey(eq->value);
                return;
            }
        }
        plan.walk = QueryPlan::Walk::Collection;
        return;
    }
    plan.walk = QueryPlan::Walk::OrderedIndex;
    if (pair) {
        plan.indexKind = IndexKind::Pair;
        plan.index = *pair;
        plan.key = codec::indexKey(eq->value);
        if (exactKey(eq->value))
            plan.settledFilter = equality;
    } else {
        plan.index = *single;
    }
    // The walk's (key, id) order is the query's order when nothing but the
    // id follows the first field, in the same direction: the index holds
    // ids in one direction within a key, so an id order the other way
    // needs each tie group read whole and sorted.
    plan.walkOrderIsFinal = plan.order.size() == 2 && plan.order[1].field.isDocumentId()
        && plan.order[1].direction == first.direction;
}

void planOrderedById(const QueryDefinition& q, QueryPlan& plan, Planner& planner)
{
    // An equality or array-contains filter picks the index entries, already
    // in id order; otherwise the collection itself.
    const Filter* pick = nullptr;
    std::optional<size_t> equality;
    for (size_t i = 0; i < q.filters.size(); ++i) {
        const Filter& f = q.filters[i];
        if (f.kind == Filter::Kind::Field && !f.fieldPath.isDocumentId() && f.op == Op::Equal) {
            pick = &f;
            equality = i;
            break;
        }
    }
    if (!pick) {
        for (const Filter& f : q.filters) {
            if (f.kind == Filter::Kind::Field && f.op == Op::ArrayContains) {
                pick = &f;
                break;
            }
        }
    }
    plan.walkOrderIsFinal = true;
    if (pick) {
        const IndexKind kind = pick->op == Op::ArrayContains ? IndexKind::Elements : IndexKind::Values;
        if (const auto idx = planner.find(kind, pick->fieldPath, FieldPath(), true)) {
            plan.walk = QueryPlan::Walk::IdOrderedIndex;
            plan.indexKind = kind;
            plan.index = *idx;
            plan.key = codec::indexKey(pick->value);
            // An entry under an exact key is a match, as in a pair index.
            if (equality && exactKey(pick->value))
                plan.settledFilter = equality;
            return;
        }
    }
    // Also the way for a filter whose index is still being built.
    plan.walk = QueryPlan::Walk::IdOrderedCollection;
}

} // namespace

bool keyShared(const Value& v)
{
    switch (v.type()) {
    case Value::Type::Integer:
    case Value::Type::Double: {
        constexpr double kExactNumbers = 9007199254740992.0;
        const double d = v.toDouble();
        return !std::isnan(d) && std::abs(d) >= kExactNumbers;
    }
    case Value::Type::Null:
    case Value::Type::Boolean:
    case Value::Type::Timestamp:
    case Value::Type::String:
    case Value::Type::Bytes:
    case Value::Type::Reference:
    case Value::Type::GeoPoint: return false;
    default: return true;
    }
}

std::optional<IndexCount> planIndexCount(const QueryDefinition& q)
{
    if (!q.orderBy.empty() || q.start || q.end || q.filters.size() > 1)
        return std::nullopt;
    if (q.filters.empty())
        return IndexCount {q.isCollectionGroup() ? IndexCount::Kind::Group : IndexCount::Kind::Collection, {}, {}};
    const Filter& f = q.filters.front();
    if (q.isCollectionGroup() || f.kind != Filter::Kind::Field || f.op != Op::Equal || f.fieldPath.isDocumentId()
        || !exactKey(f.value))
        return std::nullopt;
    return IndexCount {IndexCount::Kind::Equality, f.fieldPath, codec::indexKey(f.value)};
}

bool walkOrderStaysFinal(QByteArrayView key, const StoredDocument& taken, const FieldPath& walkedField)
{
    if (key.size() >= codec::kMaxKeyBytes)
        return false;
    const std::optional<Value> walked = ops::lookup(taken.data, walkedField);
    return !(walked && keyShared(*walked));
}

bool walkOrderStaysFinal(QByteArrayView key)
{
    return key.size() < codec::kMaxKeyBytes && !codec::keySharedByOtherValues(key);
}

void finishOrderedWalk(std::vector<StoredDocument>& docs, const std::vector<OrderBy>& order, bool reverse,
                       bool walkOrderIsFinal, qint64 want)
{
    if (!walkOrderIsFinal) {
        std::stable_sort(docs.begin(), docs.end(), [&](const StoredDocument& a, const StoredDocument& b) {
            const int c = ops::compareInOrder(order, a, b);
            return reverse ? c > 0 : c < 0;
        });
    }
    if (want >= 0 && qint64(docs.size()) > want)
        docs.resize(size_t(want));
}

bool exactKey(const Value& v)
{
    if (keyShared(v))
        return false;
    return v.isInteger() || v.isDouble() || codec::indexKey(v).size() < codec::kMaxKeyBytes;
}

bool QueryPlan::settlesEveryDocument(const QueryDefinition& q) const
{
    if (q.start || q.end)
        return false;
    for (size_t i = 0; i < q.filters.size(); ++i) {
        if (i != settledFilter)
            return false;
    }
    switch (walk) {
    case Walk::IdOrderedIndex:
    case Walk::IdOrderedCollection:
        return std::all_of(order.begin(), order.end(), [](const OrderBy& o) { return o.field.isDocumentId(); });
    case Walk::OrderedIndex:
        // Final means the order is the walked field then the id, and each
        // index entry is of a document that has the walked field.
        return walkOrderIsFinal;
    case Walk::None:
    case Walk::Group:
    case Walk::Collection:
    case Walk::EqualityMatches: return false;
    }
    return false;
}

bool QueryPlan::waitsForIndexes() const
{
    return std::any_of(lookups.begin(), lookups.end(), [](const Lookup& l) { return l.state != Lookup::State::Built; });
}

QueryPlan planQuery(const QueryDefinition& q, const std::vector<IndexDef>& indexes)
{
    QueryPlan plan;
    plan.order = ops::normalizedOrder(q);
    if (q.isCollectionGroup()) {
        plan.walk = QueryPlan::Walk::Group;
        return plan;
    }
    plan.limit = q.limit ? *q.limit : -1;
    if (plan.limit == 0)
        return plan;
    plan.collectionId = lastSegment(q.collectionPath);
    plan.reverse = q.limitToLast;
    const OrderBy& first = plan.order.front();
    plan.descending = (first.direction == Direction::Descending) != plan.reverse;
    Planner planner(plan, indexes);
    if (first.field.isDocumentId())
        planOrderedById(q, plan, planner);
    else
        planOrderedByField(q, plan, planner);
    return plan;
}

} // namespace docstore
