// State that single features keep in users/{uid} so that it follows the
// account: the budget tracker's limits, settings, spending cache and closed
// months, the to-do reminder mutes, and the countdown timer and stopwatch.
// Readers give their default when nobody is signed in, when the key is
// missing, or when the document cannot be read or holds another form.

#include "app/shared/services/user_repository.h"

#include "app/shared/models/document_fields.h"
#include "app/shared/services/store_access.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/log.h"
#include "platform/docstore/field_value.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace orvello {

using docstore::FieldValue;

namespace {

QString key(const char* name) { return QString::fromLatin1(name); }

constexpr int kBudgetHistoryMonths = 24;

// The order is fixed: getTimerState uses each index as a slot, and its int range check covers the
// first three. saveTimerState spells out the same names, so a renamed key has to change in both
// places.
const char* const kTimerKeys[] = {"timerSetH", "timerSetM", "timerSetS", "swBaseElapsedMs", "swStartedAtMs",
    "timerExpiresAtMs", "timerRemainingSeconds"};

// A stored value of another form than the reader expects.
class FormError : public std::runtime_error {
public:
    // Builds messages such as "budgetLimits is not a map". Here it only carries text to the log
    // and is not thrown.
    explicit FormError(const char* field, const char* expected)
        : std::runtime_error(std::string(field) + " is not " + expected)
    {
    }
};

// A whole number: an integer, or a double without a fraction (as clients
// that keep every number as a double write them). Anything else is absent.
std::optional<qint64> wholeNumber(const docstore::Value& v)
{
    if (v.isInteger())
        return v.toInteger();
    if (v.isDouble()) {
        const double d = v.toDouble();
        // The size limit comes before the cast because converting a double outside the qint64
        // range is undefined, and 9.0e18 lies just under that range's end of about 9.22e18. So
        // 1500.0 gives 1500, while 1500.5, NaN and infinity give nothing.
        if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.0e18)
            return qint64(d);
    }
    return std::nullopt;
}

// A map of numbers. An entry that is not a finite number is skipped, and a
// value that is not a map reads as empty, each logged: the next edit saves
// the map whole, and one bad entry must not take the valid ones with it.
QMap<QString, double> numberMap(const docstore::Map& data, const char* field, QStringView where)
{
    // A missing field returns this empty map without a log line, since never having saved one is
    // normal.
    QMap<QString, double> out;
    const docstore::Value* v = fields::find(data, field);
    if (!v)
        return out;
    if (!v->isMap()) {
        log::logFailure(log::user(), where, FormError(field, "a map"));
        return out;
    }
    QStringList skipped;
    for (const auto& [name, value] : v->toMap()) {
        // Integers and doubles both count, and integers come out as doubles. A stored food of 250
        // beside a rent of "x" gives only food, and rent is named in the log.
        if (value.isNumber() && std::isfinite(value.toDouble()))
            out.insert(name, value.toDouble());
        else
            skipped.append(name);
    }
    if (!skipped.isEmpty())
        log::logFailure(log::user(), where,
            QString::fromLatin1(field) + QStringLiteral(" entries skipped, not numbers: ") + skipped.join(u", "));
    return out;
}

// Empty input gives an empty map, not a missing key, so saving it through replaceUserFields clears
// what was stored.
docstore::Map storedNumbers(const QMap<QString, double>& numbers)
{
    docstore::Map out;
    for (auto it = numbers.cbegin(); it != numbers.cend(); ++it)
        out[it.key()] = it.value();
    return out;
}

// A future end, as local time; null when it has passed.
std::optional<QDateTime> stillAhead(const QDateTime& end)
{
    // An end exactly equal to now counts as passed. The comparison is between instants, so the
    // time zone `end` carries does not matter; toLocalTime changes only how it is expressed.
    if (end > Clock::now())
        return end.toLocalTime();
    return std::nullopt;
}

} // namespace

// ---- Budget --------------------------------------------------------------------

QCoro::Task<UserRepository::BudgetLimits> UserRepository::getBudgetLimits() const
{
    const auto data = co_await readSettingsData(u"UserRepository.getBudgetLimits");
    BudgetLimits result;
    if (!data)
        co_return result;
    // Each map is read on its own, so a damaged budgetPlanned leaves the limits usable.
    result.limits = numberMap(*data, "budgetLimits", u"UserRepository.getBudgetLimits");
    result.planned = numberMap(*data, "budgetPlanned", u"UserRepository.getBudgetLimits");
    co_return result;
}

QCoro::Task<> UserRepository::saveBudgetLimits(QMap<QString, double> limits, QMap<QString, double> planned) const
{
    // This has to replace and not merge: with food and fun stored, merging a map that holds only
    // food would leave fun in place, and a removed category would come back on the next read.
    docstore::Map changes = fieldsOf(key("budgetLimits"), storedNumbers(limits), key("budgetPlanned"), storedNumbers(planned));
    co_await replaceUserFields(std::move(changes));
}

QCoro::Task<UserRepository::BudgetSettings> UserRepository::getBudgetSettings() const
{
    const auto data = co_await readSettingsData(u"UserRepository.getBudgetSettings");
    BudgetSettings settings;
    if (!data)
        co_return settings;
    // An integer is accepted as well as a double, and the value is not checked against a range. A
    // missing or non-numeric threshold keeps the struct's default of 0.8.
    if (const docstore::Value* v = fields::find(*data, "budgetAlertThreshold"); v && v->isNumber())
        settings.alertThreshold = v->toDouble();
    settings.rolloverEnabled = fields::boolean(*data, "budgetRolloverEnabled", true);
    co_return settings;
}

QCoro::Task<> UserRepository::saveBudgetSettings(std::optional<double> alertThreshold, std::optional<bool> rolloverEnabled) const
{
    docstore::Map changes;
    if (alertThreshold)
        changes[key("budgetAlertThreshold")] = *alertThreshold;
    if (rolloverEnabled)
        changes[key("budgetRolloverEnabled")] = *rolloverEnabled;
    // Without this return the call would still write a new updatedAt, although no setting changed.
    if (changes.empty())
        co_return;
    co_await updateUserFields(std::move(changes));
}

QCoro::Task<std::optional<docstore::Map>> UserRepository::getSpendingCache() const
{
    const auto data = co_await readSettingsData(u"UserRepository.getSpendingCache");
    if (!data)
        co_return std::nullopt;
    const docstore::Map* cache = fields::optMap(*data, "spendingCache");
    if (!cache)
        co_return std::nullopt;
    // `cache` points into `data`, which belongs to this coroutine's frame, so the map is copied
    // before it is handed out. Its inner shape is not checked; callers have to cope with odd
    // months or amounts.
    const docstore::Map copy = *cache;
    co_return copy;
}

QCoro::Task<> UserRepository::saveSpendingCache(docstore::Map cache) const
{
    // Replaced whole, because a merge would keep months and categories that the new cache no
    // longer holds.
    docstore::Map changes = fieldsOf(key("spendingCache"), std::move(cache));
    co_await replaceUserFields(std::move(changes));
}

QCoro::Task<std::vector<docstore::Map>> UserRepository::getBudgetHistory() const
{
    std::vector<docstore::Map> months;
    const QString uid = signedInUserId();
    if (uid.isEmpty())
        co_return months;
    try {
        // The order comes from the `month` field inside each document, not from its id.
        // saveBudgetHistoryMonth stores the summary as given and does not add that field, so
        // whoever builds the summary has to include it.
        const docstore::Query latest = userDoc(uid)
                                           .collection(key("budgetHistory"))
                                           .orderBy(key("month"), docstore::Direction::Descending)
                                           .limit(kBudgetHistoryMonths);
        const docstore::QuerySnapshot snapshot = co_await latest.get();
        for (const docstore::DocumentSnapshot& doc : snapshot.docs()) {
            docstore::Map month = doc.data();
            // Set after the data is copied, so the document id wins over an `id` stored in the
            // summary.
            month[key("id")] = doc.id();
            months.push_back(std::move(month));
        }
    } catch (const std::exception& e) {
        log::logFailure(log::user(), u"UserRepository.getBudgetHistory", e);
        // Drops the months already gathered, so a failure gives an empty list and not a partial
        // history.
        months.clear();
    }
    co_return months;
}

QCoro::Task<> UserRepository::saveBudgetHistoryMonth(QString monthKey, docstore::Map summary) const
{
    const QString uid = signedInUserId();
    if (uid.isEmpty())
        co_return;
    try {
        const docstore::DocumentReference doc = userDoc(uid).collection(key("budgetHistory")).doc(monthKey);
        // The month key is the document id and the set carries no merge option, so saving a month
        // again replaces its earlier summary. The user document, including its updatedAt, is not
        // touched.
        co_await doc.set(std::move(summary));
    } catch (const std::exception& e) {
        log::logFailure(log::user(), u"UserRepository.saveBudgetHistoryMonth", e);
    }
}

// ---- To-do mutes ---------------------------------------------------------------

QCoro::Task<std::optional<QDateTime>> UserRepository::getTodoTaskMuteEnd(QString taskId) const
{
    const auto data = co_await readSettingsData(u"UserRepository.getTodoTaskMuteEnd");
    if (!data)
        co_return std::nullopt;
    const docstore::Map* mutes = fields::optMap(*data, "todoTaskMutes");
    if (!mutes)
        co_return std::nullopt;
    const auto it = mutes->find(taskId);
    if (it == mutes->end())
        co_return std::nullopt;
    // The stored value is the end in milliseconds since the epoch. A value of another form reads
    // as no mute.
    const std::optional<qint64> ms = wholeNumber(it->second);
    if (!ms)
        co_return std::nullopt;
    // A mute that has run out reads as null but its entry stays stored; only clearTodoTaskMute
    // removes it.
    co_return stillAhead(QDateTime::fromMSecsSinceEpoch(*ms));
}

QCoro::Task<> UserRepository::setTodoTaskMute(QString taskId, QDateTime end) const
{
    docstore::Map entry;
    // Holds one task only and relies on updateUserFields merging into the stored map: with an
    // entry for a stored, setting b leaves both. replaceUserFields would drop the mute of a.
    entry[taskId] = end.toMSecsSinceEpoch();
    docstore::Map changes = fieldsOf(key("todoTaskMutes"), std::move(entry));
    co_await updateUserFields(std::move(changes));
}

QCoro::Task<> UserRepository::clearTodoTaskMute(QString taskId) const
{
    docstore::Map entry;
    // The delete marker has to sit under the task's own key. Merging a map that merely lacks the
    // task would leave its mute in place.
    entry[taskId] = FieldValue::deleteField();
    docstore::Map changes = fieldsOf(key("todoTaskMutes"), std::move(entry));
    co_await updateUserFields(std::move(changes));
}

QCoro::Task<std::optional<QDateTime>> UserRepository::getTodoGlobalMuteEnd() const
{
    const auto data = co_await readSettingsData(u"UserRepository.getTodoGlobalMuteEnd");
    if (!data)
        co_return std::nullopt;
    // The global mute is stored as a timestamp, unlike the task mutes, which are millisecond
    // numbers, so the two need different readers.
    const std::optional<QDateTime> end = fields::optTimestamp(*data, "todoGlobalMutedUntil");
    if (!end)
        co_return std::nullopt;
    co_return stillAhead(*end);
}

QCoro::Task<> UserRepository::setTodoGlobalMute(QDateTime end) const
{
    docstore::Map changes = fieldsOf(key("todoGlobalMutedUntil"), fields::timestamp(end));
    co_await updateUserFields(std::move(changes));
}

QCoro::Task<> UserRepository::clearTodoGlobalMute() const
{
    const QString uid = signedInUserId();
    if (uid.isEmpty())
        co_return;
    const docstore::DocumentReference doc = userDoc(uid);
    // An update does not go through updateUserFields, so the signed-in check and the updatedAt
    // stamp are made here. Unlike the merging writers, it does not create a missing document.
    docstore::Map changes
        = fieldsOf(key("todoGlobalMutedUntil"), FieldValue::deleteField(), key("updatedAt"), FieldValue::serverTimestamp());
    co_await doc.update(std::move(changes));
}

// ---- Countdown timer and stopwatch -----------------------------------------------

QCoro::Task<std::optional<UserRepository::TimerState>> UserRepository::getTimerState() const
{
    const auto data = co_await readSettingsData(u"UserRepository.getTimerState");
    // Either key is enough to count as saved state. With only swBaseElapsedMs stored, the
    // stopwatch time is returned and the timer settings read as 0.
    if (!data || (!fields::find(*data, "timerSetH") && !fields::find(*data, "swBaseElapsedMs")))
        co_return std::nullopt;
    // Starts at zero so that an absent key keeps the value TimerState uses for stopped or unset.
    qint64 values[std::size(kTimerKeys)] = {};
    for (std::size_t i = 0; i < std::size(kTimerKeys); ++i) {
        const docstore::Value* v = fields::find(*data, kTimerKeys[i]);
        if (!v)
            continue;
        const std::optional<qint64> n = wholeNumber(*v);
        // One malformed value discards the whole state, because the fields describe one timer
        // together and a zero in its place could pass for a stopped one.
        if (!n)
            co_return std::nullopt;
        values[i] = *n;
    }
    // The three set values are hours, minutes and seconds; anything beyond
    // an int is not a setting the timer could have written.
    for (std::size_t i = 0; i < 3; ++i) {
        // Checked before the casts to int below, which would otherwise change the number:
        // 2147483648 is rejected here and not wrapped.
        if (values[i] < std::numeric_limits<int>::min() || values[i] > std::numeric_limits<int>::max())
            co_return std::nullopt;
    }
    TimerState state;
    // The indexes follow the order of kTimerKeys.
    state.setH = int(values[0]);
    state.setM = int(values[1]);
    state.setS = int(values[2]);
    state.swBaseElapsedMs = values[3];
    state.swStartedAtMs = values[4];
    state.timerExpiresAtMs = values[5];
    state.timerRemainingSeconds = values[6];
    co_return state;
}

QCoro::Task<> UserRepository::saveTimerState(TimerState state) const
{
    // All seven values go out in one write, zeros included, so a stopped timer overwrites an
    // earlier expiry. The int settings are widened to qint64, which getTimerState narrows again
    // after its range check.
    docstore::Map changes = fieldsOf(key("timerSetH"), qint64(state.setH), key("timerSetM"), qint64(state.setM),
        key("timerSetS"), qint64(state.setS), key("swBaseElapsedMs"), state.swBaseElapsedMs, key("swStartedAtMs"),
        state.swStartedAtMs, key("timerExpiresAtMs"), state.timerExpiresAtMs, key("timerRemainingSeconds"),
        state.timerRemainingSeconds);
    co_await updateUserFields(std::move(changes));
}

} // namespace orvello
