/*
 * Holds the state and rules of the create and edit group dialogs without widgets. A shared form
 * keeps the type, dates, currencies and hidden features, and emits changed() so that a view can
 * read them again. The create form loads the user's currencies in start(), and create() then
 * writes the group step by step. The edit form adds rates, categories and balance display, and
 * save() checks them before writing. Both writers are coroutines that copy the form into locals
 * first and watch the object through a QPointer, since it may be destroyed during an await.
 */
#include "app/features/groups/dialogs/group_settings_state.h"

#include "app/shared/models/document_fields.h"
#include "app/shared/services/built_in_category_defaults.h"
#include "app/shared/services/group_repository.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/utils/log.h"
#include "platform/core/service_error.h"

#include <QLocale>
#include <QPointer>

#include <cmath>
#include <stdexcept>

namespace orvello {

namespace {

// Text to show in the dialog: a ServiceError gives its message, or its code when the message is
// empty, and other exceptions give what().
QString failureText(const std::exception& e)
{
    if (const auto* service = dynamic_cast<const platform::ServiceError*>(&e))
        return service->message().isEmpty() ? service->code() : service->message();
    return QString::fromUtf8(e.what());
}

// Midnight local time. The date must hold a value, as it is dereferenced untested; asDateTime()
// tests it first.
QDateTime startOfDay(const std::optional<QDate>& date)
{
    return QDateTime(*date, QTime(0, 0));
}

std::optional<QDateTime> asDateTime(const std::optional<QDate>& date)
{
    if (!date)
        return std::nullopt;
    return startOfDay(date);
}

// A typed rate: a point as the decimal separator, finite and above zero.
std::optional<double> parseRate(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || value <= 0)
        return std::nullopt;
    return value;
}

// Runs `read` on the document; a field of the wrong shape gives `fallback`.
template <typename T, typename Read>
T readOr(const docstore::Map& data, Read read, T fallback)
{
    // One bad field costs only itself: the failure is logged and the rest of the document still
    // fills the dialog.
    try {
        return read(data);
    } catch (const std::exception& e) {
        log::logFailure(log::ledger(), u"EditGroupArguments.fromDocument", e);
        return fallback;
    }
}

} // namespace

const std::vector<GroupFeatureRow>& groupFeatureRows()
{
    // The keys go into a group's hidden list and are matched in groupFeatureRowsFor(), so renaming
    // one would make a hidden feature show again.
    static const std::vector<GroupFeatureRow> rows{
        {QStringLiteral("expenses"), QStringLiteral("Expenses"), QStringLiteral("receipt_long")},
        {QStringLiteral("todoList"), QStringLiteral("To Do List"), QStringLiteral("check_box")},
        {QStringLiteral("ideaList"), QStringLiteral("Ideas List"), QStringLiteral("lightbulb")},
        {QStringLiteral("location"), QStringLiteral("Location"), QStringLiteral("place")},
        {QStringLiteral("agenda"), QStringLiteral("Itinerary"), QStringLiteral("event_note")},
        {QStringLiteral("tripAdmin"), QStringLiteral("Trip Admin"), QStringLiteral("flight_takeoff")},
        {QStringLiteral("groupKitList"), QStringLiteral("Group Kit List"), QStringLiteral("backpack")},
        {QStringLiteral("individualKitList"), QStringLiteral("Individual Kit List"), QStringLiteral("person_search")},
    };
    return rows;
}

std::vector<GroupFeatureRow> groupFeatureRowsFor(GroupType type)
{
    std::vector<GroupFeatureRow> out;
    for (const GroupFeatureRow& row : groupFeatureRows()) {
        // Three rows fit every type, location needs home or trip, and the rest need a trip. A home
        // group gets four rows, a trip eight and other types three.
        const bool anyType = row.key == u"expenses" || row.key == u"todoList" || row.key == u"ideaList";
        const bool shown = anyType || type == GroupType::trip || (row.key == u"location" && type == GroupType::home);
        if (shown)
            out.push_back(row);
    }
    return out;
}

QString groupDateText(const std::optional<QDate>& date)
{
    if (!date)
        return QStringLiteral("Not set");
    return QLocale().toString(*date, QStringLiteral("d MMM yyyy"));
}

// ---- GroupSettingsForm -------------------------------------------------------

GroupSettingsForm::GroupSettingsForm(QObject* parent)
    : QObject(parent)
{
    for (const Currency& c : builtInCurrencies())
        enabledCodes_ << c.code;
}

// Fills the form without emitting changed(), so a caller with listeners must signal afterwards, as
// start() does through setCurrencySettings(). The enabled and custom currencies are left alone.
void GroupSettingsForm::initialise(GroupType type, std::optional<QDate> start, std::optional<QDate> end,
                                   QStringList currencies, QStringList hidden)
{
    type_ = type;
    startDate_ = start;
    endDate_ = end;
    selected_ = std::move(currencies);
    hidden_ = std::move(hidden);
    hidden_.removeDuplicates();
    searchText_.clear();
    showAll_ = false;
}

void GroupSettingsForm::setType(GroupType type)
{
    if (type_ == type)
        return;
    type_ = type;
    emit changed();
}

void GroupSettingsForm::setStartDate(QDate date)
{
    startDate_ = date;
    emit changed();
}

void GroupSettingsForm::setEndDate(QDate date)
{
    endDate_ = date;
    emit changed();
}

QDate GroupSettingsForm::startPickerDate() const
{
    return startDate_.value_or(QDate::currentDate());
}

QDate GroupSettingsForm::endPickerDate() const
{
    if (endDate_)
        return *endDate_;
    return startDate_.value_or(QDate::currentDate());
}

void GroupSettingsForm::setCurrencySettings(QStringList enabledCodes, std::vector<Currency> custom)
{
    enabledCodes_ = std::move(enabledCodes);
    custom_ = std::move(custom);
    emit changed();
}

void GroupSettingsForm::setSearchText(QString text)
{
    searchText_ = std::move(text);
    emit changed();
}

void GroupSettingsForm::toggleShowAll()
{
    showAll_ = !showAll_;
    emit changed();
}

QString GroupSettingsForm::showAllText() const
{
    return showAll_ ? QStringLiteral("Show My Currencies only") : QStringLiteral("Show all currencies");
}

std::vector<Currency> GroupSettingsForm::visibleCurrencies() const
{
    std::vector<Currency> out;
    // The filter limits what is offered, not what is chosen: a selected currency that is not
    // enabled stays selected, though it is missing here until show-all is on.
    for (const Currency& c : allCurrencies(custom_)) {
        if (!showAll_ && !enabledCodes_.contains(c.code))
            continue;
        if (c.matchesSearch(searchText_))
            out.push_back(c);
    }
    return out;
}

void GroupSettingsForm::toggleCurrency(const QString& code)
{
    // Order matters, since create() passes the first code to createGroup(). With GBP selected,
    // toggling EUR gives GBP, EUR; toggling GBP then leaves EUR first. Toggling EUR again returns
    // early, without a signal.
    if (selected_.contains(code)) {
        // A group always keeps one currency.
        if (selected_.size() <= 1)
            return;
        selected_.removeAll(code);
    } else {
        selected_ << code;
    }
    emit changed();
}

void GroupSettingsForm::setFeatureShown(const QString& key, bool shown)
{
    if (shown == isFeatureShown(key))
        return;
    if (shown)
        hidden_.removeAll(key);
    else
        hidden_ << key;
    emit changed();
}

std::optional<QString> GroupSettingsForm::problem() const
{
    // Compared only when both dates are set. Equal dates pass, so a trip may last one day.
    if (startDate_ && endDate_ && *endDate_ < *startDate_)
        return kTripEndsBeforeStartText;
    return std::nullopt;
}

// ---- CreateGroupDialogState ----------------------------------------------------

CreateGroupDialogState::CreateGroupDialogState(QObject* parent)
    : GroupSettingsForm(parent)
{
    selected_ = {QStringLiteral("GBP")};
}

QCoro::Task<> CreateGroupDialogState::start()
{
    QPointer<CreateGroupDialogState> self(this);
    const UserRepository users;
    // Started together, awaited one by one.
    QCoro::Task<QString> defaultTask = users.getDefaultCurrency();
    QCoro::Task<QStringList> enabledTask = users.getEnabledCurrencies();
    QCoro::Task<std::vector<Currency>> customTask = users.getCustomCurrencies();
    const QString defaultCode = co_await std::move(defaultTask);
    QStringList enabled = co_await std::move(enabledTask);
    std::vector<Currency> custom = co_await std::move(customTask);
    // No member is used between the awaits, so one check after the last is enough. If a read
    // throws, the form keeps what it had.
    if (!self)
        co_return;
    // initialise() is silent and setCurrencySettings() emits, so listeners hear one changed() with
    // the whole form in place. Swapping the two would announce the old selection.
    initialise(GroupType::home, std::nullopt, std::nullopt, QStringList{defaultCode}, {});
    setCurrencySettings(std::move(enabled), std::move(custom));
}

QCoro::Task<CreateGroupDialogState::Result> CreateGroupDialogState::create(QString name)
{
    QPointer<CreateGroupDialogState> self(this);
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        co_return Result::nothingToDo;
    if (const std::optional<QString> why = problem()) {
        error_ = *why;
        emit changed();
        co_return Result::failed;
    }
    error_.clear();
    // Copied before the first await, so choices made while a write is under way do not mix into
    // this one.
    const GroupType type = type_;
    const QStringList currencies = selected_;
    const std::optional<QDate> start = startDate_;
    const std::optional<QDate> end = endDate_;
    const QStringList hidden = hiddenFeatures();
    const QString firstCurrency = currencies.value(0, QStringLiteral("GBP"));

    GroupRepository groups;
    // A retry after a later step failed finishes the group the first try
    // made, with what the person chose now, rather than making another.
    const bool retry = !createdId_.isEmpty();
    try {
        QString id = createdId_;
        if (retry) {
            co_await groups.updateGroup(id, trimmed, type);
            if (!self)
                co_return Result::created;
        } else {
            id = co_await groups.createGroup(trimmed, type, firstCurrency);
            if (!self)
                co_return Result::created;
            // Kept straight after the write, because a failure in a later step must leave the id
            // for the next try.
            createdId_ = id;
        }
        // A first try skips the updates a new group does not need, here and in the two steps
        // below. A retry runs them even for empty values, as the earlier try may have stored
        // something since cleared: after EUR and USD were written, a retry with EUR alone must
        // still replace the list.
        if (retry || currencies.size() > 1) {
            co_await groups.updateGroupCurrencies(id, currencies);
            if (!self)
                co_return Result::created;
        }
        if (retry || start || end) {
            const std::optional<QDateTime> from = asDateTime(start);
            const std::optional<QDateTime> to = asDateTime(end);
            co_await groups.updateGroupDates(id, from, to);
            if (!self)
                co_return Result::created;
        }
        if (retry || !hidden.isEmpty()) {
            co_await groups.updateHiddenFeatures(id, hidden);
            if (!self)
                co_return Result::created;
        }
    } catch (const std::exception& e) {
        log::logFailure(log::ledger(), u"CreateGroupDialogState.create", e);
        if (self) {
            error_ = failureText(e);
            emit changed();
        }
        co_return Result::failed;
    }
    co_return Result::created;
}

// ---- EditGroupArguments -------------------------------------------------------

EditGroupArguments EditGroupArguments::fromDocument(const QString& groupId, const docstore::Map& data)
{
    EditGroupArguments a;
    a.groupId = groupId;
    a.name = fields::string(data, "name");
    a.type = GroupTypeX::fromFirestore(fields::optString(data, "type"));
    a.currencies = readOr(data, &GroupRepository::currenciesFromData, QStringList{QStringLiteral("GBP")});
    a.rates = readOr(data, &GroupRepository::exchangeRatesFromData, std::map<QString, double>{});
    using Dates = std::pair<std::optional<QDateTime>, std::optional<QDateTime>>;
    // The form works in whole days, so the time of day is dropped here and save() writes midnight.
    const Dates dates = readOr(data, &GroupRepository::datesFromData, Dates{});
    if (dates.first)
        a.startDate = dates.first->date();
    if (dates.second)
        a.endDate = dates.second->date();
    a.hiddenFeatures = readOr(data, &GroupRepository::hiddenFeaturesFromData, QStringList{});
    a.ownCategories = readOr(data, &GroupRepository::categoriesFromData, std::optional<QStringList>{});
    a.balanceDisplay = fields::string(data, "balanceDisplay") == u"tap" ? QStringLiteral("tap") : QStringLiteral("inline");
    a.admins = readOr(data, &GroupRepository::adminsFromData, QStringList{});
    return a;
}

// ---- EditGroupDialogState -------------------------------------------------------

EditGroupDialogState::EditGroupDialogState(EditGroupArguments group, QString defaultCurrency, QString userId,
                                           QObject* parent)
    : GroupSettingsForm(parent)
    , group_(std::move(group))
    , defaultCurrency_(defaultCurrency.isEmpty() ? QStringLiteral("GBP") : std::move(defaultCurrency))
    , canEdit_(!userId.isEmpty() && group_.admins.contains(userId))
    , ownCategories_(group_.ownCategories)
    , balanceDisplay_(group_.balanceDisplay)
{
    // initialise() fills selected_, which ensureRateFields() reads, so it comes first.
    // ensureRateFields() emits nothing, so connecting it to changed() cannot make it call itself.
    initialise(group_.type, group_.startDate, group_.endDate, group_.currencies, group_.hiddenFeatures);
    ensureRateFields();
    connect(this, &GroupSettingsForm::changed, this, &EditGroupDialogState::ensureRateFields);
}

void EditGroupDialogState::ensureRateFields()
{
    // Adds missing entries and leaves existing ones, so typed text is not overwritten and a
    // currency unticked and ticked again gets its text back. A stored 0.85 becomes 0.8500; a code
    // without a stored rate starts empty.
    for (const QString& code : selected_) {
        if (code == defaultCurrency_ || rateTexts_.count(code))
            continue;
        const auto stored = group_.rates.find(code);
        rateTexts_[code] = stored == group_.rates.end() ? QString() : QString::number(stored->second, 'f', 4);
    }
}

bool EditGroupDialogState::showsRates() const
{
    return !rateCodes().isEmpty();
}

QStringList EditGroupDialogState::rateCodes() const
{
    QStringList out;
    // Unticked currencies keep their entry in rateTexts_, so the walk goes over the selection.
    // problem() and rateMap() build on this list and thus ignore a bad rate of an unticked
    // currency.
    for (const QString& code : selected_) {
        if (code != defaultCurrency_ && rateTexts_.count(code))
            out << code;
    }
    return out;
}

QString EditGroupDialogState::rateText(const QString& code) const
{
    const auto it = rateTexts_.find(code);
    return it == rateTexts_.end() ? QString() : it->second;
}

void EditGroupDialogState::setRateText(const QString& code, QString text)
{
    // Kept as typed and without changed(); the text is parsed when problem() or rateMap() reads
    // it.
    rateTexts_[code] = std::move(text);
}

QString EditGroupDialogState::rateLabel(const QString& code) const
{
    // The rate is the worth of one unit of the code in the default currency: with GBP as default,
    // 0.85 for EUR means 1 EUR is 0.85 GBP.
    return QStringLiteral("1 %1 = __ %2").arg(code, currencyFromCodeOrDefault(defaultCurrency_).symbol);
}

QString EditGroupDialogState::categoryStatusText() const
{
    // No list and an empty list differ: the first means the type's defaults, the second is the
    // group's own and reads as 0 categories.
    if (!ownCategories_)
        return QStringLiteral("Using type defaults");
    return QString::number(ownCategories_->size()) + QStringLiteral(" categories set for this group");
}

QString EditGroupDialogState::categoryButtonText() const
{
    return ownCategories_ ? QStringLiteral("Edit group categories") : QStringLiteral("Customise for this group");
}

QStringList EditGroupDialogState::categoryStartSelection() const
{
    if (ownCategories_)
        return *ownCategories_;
    return builtInCategoryDefaultsFor(GroupTypeX::name(type_));
}

void EditGroupDialogState::resetCategories()
{
    ownCategories_.reset();
    emit changed();
}

QCoro::Task<> EditGroupDialogState::editCategories(CategoryEditOpener opener)
{
    if (!opener)
        co_return;
    QPointer<EditGroupDialogState> self(this);
    const GroupType type = type_;
    const QStringList start = categoryStartSelection();
    const std::optional<QStringList> chosen = co_await opener(type, start);
    // No value means the person backed out, so nothing changes, while an empty list is kept as a
    // choice.
    if (!self || !chosen)
        co_return;
    ownCategories_ = *chosen;
    emit changed();
}

void EditGroupDialogState::setBalanceDisplay(QString mode)
{
    balanceDisplay_ = mode == u"tap" ? QStringLiteral("tap") : QStringLiteral("inline");
    emit changed();
}

std::optional<QString> EditGroupDialogState::problem() const
{
    // Dates come before rates, and the first bad rate in selection order is the one reported.
    // Spaces alone count as empty, so a blank EUR passes while 0 or abc is refused.
    if (std::optional<QString> dates = GroupSettingsForm::problem())
        return dates;
    for (const QString& code : rateCodes()) {
        const QString text = rateText(code).trimmed();
        if (!text.isEmpty() && !parseRate(text))
            return QStringLiteral("The rate for %1 must be a number above zero, such as 0.8500, or left empty.").arg(code);
    }
    return std::nullopt;
}

std::map<QString, double> EditGroupDialogState::rateMap() const
{
    std::map<QString, double> out;
    for (const QString& code : rateCodes()) {
        // An empty field does not parse, so its code is left out. Unreadable text would vanish the
        // same way, which is why save() calls problem() first.
        if (const std::optional<double> rate = parseRate(rateText(code)))
            out[code] = *rate;
    }
    return out;
}

QCoro::Task<EditGroupDialogState::Result> EditGroupDialogState::save(
    QString name, std::function<void(QString groupId)> onSaved)
{
    QPointer<EditGroupDialogState> self(this);
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        co_return Result::nothingToDo;
    if (!canEdit_) {
        error_ = kAdminsOnlySettingsText;
        emit changed();
        co_return Result::refused;
    }
    if (const std::optional<QString> why = problem()) {
        error_ = *why;
        emit changed();
        co_return Result::refused;
    }
    error_.clear();

    // Taken before the first write: the writes go on when the dialog closes.
    const QString id = group_.groupId;
    const GroupType type = type_;
    const QStringList currencies = selected_;
    const std::optional<QDateTime> start = asDateTime(startDate_);
    const std::optional<QDateTime> end = asDateTime(endDate_);
    const std::map<QString, double> rates = rateMap();
    const std::optional<QStringList> categories = ownCategories_;
    const QString display = balanceDisplay_;
    const QStringList hidden = hiddenFeatures();

    const GroupRepository groups;
    try {
        // Seven updates in sequence, using locals alone, so self needs no check in between. If the
        // third fails, the first two stay written and the rest are not tried; saving again starts
        // from the first.
        co_await groups.updateGroup(id, trimmed, type);
        co_await groups.updateGroupCurrencies(id, currencies);
        co_await groups.updateGroupDates(id, start, end);
        co_await groups.updateGroupExchangeRates(id, rates);
        co_await groups.updateGroupCategories(id, categories);
        co_await groups.updateBalanceDisplay(id, display);
        co_await groups.updateHiddenFeatures(id, hidden);
    } catch (const std::exception& e) {
        log::logFailure(log::ledger(), u"EditGroupDialogState.save", e);
        const auto* service = dynamic_cast<const platform::ServiceError*>(&e);
        const bool refused = service && service->code() == u"permission-denied";
        if (self) {
            error_ = failureText(e);
            emit changed();
        }
        co_return refused ? Result::refused : Result::failed;
    }
    // Outside the try, so an exception from the callback is not reported as a failed write. It
    // runs even when this object is gone and must not rely on it.
    if (onSaved)
        onSaved(id);
    co_return Result::saved;
}

} // namespace orvello
