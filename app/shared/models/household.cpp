/*
 * Builds a Household from a loosely typed document without failing on bad data. A local Reader
 * checks each field's type, returns a default where it does not fit and adds the key to a shared
 * list. fromJson runs it over the fields, then hands that list to the caller or logs it.
 */
#include "app/shared/models/household.h"

#include "app/shared/models/document_fields.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/log.h"

namespace orvello {

namespace {

// Reads one field, noting it in `wrong` when it is present with another
// type than the one it should have.
class Reader {
public:
    Reader(const docstore::Map& data, QStringList& wrong)
        : data_(data)
        , wrong_(wrong)
    {
    }

    // The methods below treat a null pointer as an absent field and return their default without
    // calling mismatch, so absence is not reported.
    const docstore::Value* present(const char* key) const { return fields::find(data_, key); }

    void mismatch(const char* key) const { wrong_ << QString::fromLatin1(key); }

    std::optional<QString> text(const char* key) const
    {
        const docstore::Value* v = present(key);
        if (!v)
            return std::nullopt;
        if (!v->isString()) {
            mismatch(key);
            return std::nullopt;
        }
        return v->toString();
    }

    QStringList texts(const char* key) const
    {
        const docstore::Value* v = present(key);
        if (!v)
            return {};
        if (!v->isArray()) {
            mismatch(key);
            return {};
        }
        QStringList out;
        for (const docstore::Value& e : v->toArray()) {
            // One bad element discards the whole list, including texts already read: ["a", 3, "b"]
            // gives an empty list. Returning at once also means the key is noted a single time.
            if (!e.isString()) {
                mismatch(key);
                return {};
            }
            out << e.toString();
        }
        return out;
    }

    // Every value a number, converted to a double.
    QMap<QString, double> amounts(const char* key) const
    {
        const docstore::Value* v = present(key);
        if (!v)
            return {};
        if (!v->isMap()) {
            mismatch(key);
            return {};
        }
        QMap<QString, double> out;
        for (const auto& [category, amount] : v->toMap()) {
            // As in texts, a single non-number empties the result, so the caller gets the complete
            // set of amounts or none, not a partial one.
            if (!amount.isNumber()) {
                mismatch(key);
                return {};
            }
            out.insert(category, amount.toDouble());
        }
        return out;
    }

    // A missing key goes straight to the current time; a value that is not a timestamp is noted
    // first and then falls through to the same default. Two reads of a document without this field
    // can therefore compare unequal.
    QDateTime time(const char* key) const
    {
        const docstore::Value* v = present(key);
        if (v) {
            if (const auto t = v->asTimestamp())
                return fields::fromTimestamp(*t);
            mismatch(key);
        }
        return Clock::now().toLocalTime();
    }

private:
    // Both members are references, so the map and the list must outlive the Reader. This is also
    // what lets the const methods append to the list.
    const docstore::Map& data_;
    QStringList& wrong_;
};

} // namespace

Household Household::fromJson(const QString& id, const docstore::Map& data, QStringList* wrongFields)
{
    QStringList wrong;
    const Reader r(data, wrong);
    Household h;
    h.id = id;
    // The default replaces an absent or mistyped name only; a stored empty text is kept.
    h.name = r.text("name").value_or(QStringLiteral("My Household"));
    h.createdBy = r.text("createdBy").value_or(QString());
    h.members = r.texts("members");
    h.pendingMemberUids = r.texts("pendingMemberUids");
    h.invitedEmails = r.texts("invitedEmails");
    h.budgetLimits = r.amounts("budgetLimits");
    h.plannedSpend = r.amounts("plannedSpend");
    h.billSplitGroupId = r.text("billSplitGroupId");
    h.locationGroupId = r.text("locationGroupId");
    h.createdAt = r.time("createdAt");
    // Passing wrongFields moves the reporting to the caller, and nothing is logged then. The list
    // is overwritten rather than appended to, so an empty one means that no field had a wrong
    // type.
    if (wrongFields)
        *wrongFields = wrong;
    else if (!wrong.isEmpty())
        log::logFailure(log::user(), u"Household.fromJson",
                        QStringLiteral("households/%1: fields of the wrong type, read as their defaults: %2")
                            .arg(id, wrong.join(QStringLiteral(", "))));
    return h;
}

} // namespace orvello
