/*
 * Holds the values of the itinerary item form and the rules for reading, checking and storing
 * them, without widgets. The constructor fills the fields from the stored item or from defaults
 * for a new one. Setters change one field and announce it through markDirty, so a view redraws
 * from `changed`. loadMembers adds the people to split among and the user's number format, which
 * decides how the cost text is read. save checks the fields, builds an AgendaItem from them and
 * hands it to the repository; a failed write is reported through `banner`.
 */
#include "app/features/agenda/screens/agenda_item_form_state.h"

#include "app/shared/services/store_access.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/validators.h"

#include <QLocale>
#include <QPointer>
#include <QRegularExpression>

#include <exception>

namespace orvello {

namespace {

// Keeps blank input from being stored as a text: "  " becomes none, " Rome " becomes "Rome".
std::optional<QString> trimmedOrNone(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

} // namespace

// repo_ is built from args_.groupId, not from the moved-from parameter, so args_ has to be
// declared before repo_ in the class. The currency is the stored code if it is not empty, else the
// group's first, else GBP.
AgendaItemFormState::AgendaItemFormState(AgendaItemFormArgs args, QObject* parent)
    : QObject(parent)
    , args_(std::move(args))
    , repo_(args_.groupId)
{
    if (const std::optional<AgendaItem>& item = args_.item) {
        title_ = item->title;
        description_ = item->description.value_or(QString());
        location_ = item->locationName.value_or(QString());
        // Written in the format set at this point; loadMembers writes it again if the user's
        // format turns out to be another.
        if (item->estimatedCost)
            costText_ = costFieldText(*item->estimatedCost, numberFormat_);
        category_ = item->category;
        date_ = item->day();
        // A stored time that parseTime cannot read shows as not picked.
        start_ = parseTime(item->startTime);
        end_ = parseTime(item->endTime);
        splitUids_ = item->splitAmongUids;
        splitUids_.removeDuplicates();
    } else {
        // A new item starts out shared among all members; people are taken out by deselecting
        // them.
        date_ = args_.preselectedDate;
        splitUids_ = args_.memberIds;
        splitUids_.removeDuplicates();
    }
    // A stored code outside the group's list stays until the user picks one.
    if (args_.item && args_.item->costCurrency && !args_.item->costCurrency->isEmpty())
        currency_ = *args_.item->costCurrency;
    else if (!args_.currencies.isEmpty())
        currency_ = args_.currencies.first();
    else
        currency_ = QStringLiteral("GBP");
}

QString AgendaItemFormState::headerTitle() const
{
    return isEdit() ? QStringLiteral("Edit itinerary item") : QStringLiteral("Add itinerary item");
}

QString AgendaItemFormState::saveButtonText() const
{
    return isEdit() ? QStringLiteral("Save changes") : QStringLiteral("Add to itinerary");
}

// Call it after the field is stored, since listeners of `changed` read the new values straight
// away.
void AgendaItemFormState::markDirty()
{
    dirty_ = true;
    emit changed();
}

void AgendaItemFormState::setTitle(const QString& text)
{
    if (text == title_)
        return;
    title_ = text;
    markDirty();
}

void AgendaItemFormState::setDescription(const QString& text)
{
    if (text == description_)
        return;
    description_ = text;
    markDirty();
}

void AgendaItemFormState::setLocation(const QString& text)
{
    if (text == location_)
        return;
    location_ = text;
    markDirty();
}

// The comparison matters beyond saving a redraw: when the view writes a reformatted cost into its
// field, the text comes back here unchanged and must not set costEdited_, which would stop
// loadMembers from reformatting a stored cost.
void AgendaItemFormState::setCostText(const QString& text)
{
    if (text == costText_)
        return;
    costText_ = text;
    costEdited_ = true;
    markDirty();
}

void AgendaItemFormState::setCategory(AgendaCategory category)
{
    category_ = category;
    markDirty();
}

void AgendaItemFormState::setCurrency(const QString& code)
{
    currency_ = code;
    markDirty();
}

void AgendaItemFormState::setDate(const QDate& date)
{
    date_ = date;
    markDirty();
}

void AgendaItemFormState::clearDate()
{
    date_.reset();
    markDirty();
}

void AgendaItemFormState::setStartTime(const QTime& time)
{
    start_ = time;
    markDirty();
}

void AgendaItemFormState::setEndTime(const QTime& time)
{
    end_ = time;
    markDirty();
}

// Ids stay unique, and one selected again goes to the end: taking A out of A, B and adding it back
// gives B, A.
void AgendaItemFormState::setMemberSelected(const QString& uid, bool selected)
{
    if (selected && !splitUids_.contains(uid))
        splitUids_.append(uid);
    else if (!selected)
        splitUids_.removeAll(uid);
    markDirty();
}

// The two reads fail independently: without a format the current one stays, without members the
// list is empty. Either way loading ends and `changed` is sent once, after all fields are set.
QCoro::Task<> AgendaItemFormState::loadMembers()
{
    QPointer<AgendaItemFormState> self(this);
    // A copy in the coroutine's own frame, which stays valid even if this object is destroyed
    // during a wait.
    const QStringList ids = args_.memberIds;
    UserRepository users;
    std::vector<User> loaded;
    QString numberFormat;
    try {
        numberFormat = co_await users.getNumberFormat();
    } catch (const std::exception& e) {
        // The default format still reads what most people type.
        log::logFailure(log::user(), u"AgendaItemFormState.numberFormat", e);
    }
    if (!self)
        co_return;
    try {
        loaded = co_await users.getUsersByIds(ids);
    } catch (const std::exception& e) {
        log::logFailure(log::user(), u"AgendaItemFormState.loadMembers", e);
    }
    if (!self)
        co_return;
    // With "european", a stored 12.5 first shown as "12.50" becomes "12,50". A cost the person has
    // already edited is never overwritten.
    if (!numberFormat.isEmpty() && numberFormat != numberFormat_) {
        numberFormat_ = numberFormat;
        // A stored cost shown before the user's format was known must read
        // back as the same amount in it.
        if (!costEdited_ && args_.item && args_.item->estimatedCost)
            costText_ = costFieldText(*args_.item->estimatedCost, numberFormat_);
    }
    members_ = std::move(loaded);
    loadingMembers_ = false;
    emit changed();
}

// None has two meanings, told apart by `ok`: true for an empty text, which means no cost, and
// false for a text that is not a number.
std::optional<double> AgendaItemFormState::readCost(const QString& text, const QString& numberFormat, bool* ok)
{
    *ok = true;
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // Where the point is the decimal mark a comma only groups thousands:
    // "12,50" is a slip, not twelve hundred and fifty.
    static const QRegularExpression grouped(QStringLiteral(R"(^[+-]?\d{1,3}(,\d{3})+(\.\d*)?$)"));
    // "1,250.50" fits the pattern and goes on to the parser; "12,50" has only two digits after its
    // comma and is refused here. Texts without a comma skip the check.
    if (numberFormat == QLatin1String("ukUs") && t.contains(QLatin1Char(',')) && !grouped.match(t).hasMatch()) {
        *ok = false;
        return std::nullopt;
    }
    const std::optional<double> value = parseAmountInput(t, numberFormat);
    if (!value)
        *ok = false;
    return value;
}

// Leaves errors_ alone; save stores the result. The cost is read only to learn whether it can be,
// and an empty one passes.
AgendaItemFormErrors AgendaItemFormState::validate() const
{
    AgendaItemFormErrors errors;
    if (title_.trimmed().isEmpty())
        errors.title = QStringLiteral("Title is required");
    bool costOk = true;
    readCost(costText_, numberFormat_, &costOk);
    if (!costOk)
        errors.cost = QStringLiteral("Enter a number");
    return errors;
}

// Expects fields that passed validate, which is why `ok` is not looked at again after reading the
// cost.
AgendaItem AgendaItemFormState::itemFromForm() const
{
    AgendaItem item;
    if (args_.item) {
        // The fields the form does not show travel with the item unchanged.
        item = *args_.item;
    } else {
        item.status = AgendaStatus::proposed;
        item.proposedBy = signedInUserId();
    }
    item.title = title_.trimmed();
    item.description = trimmedOrNone(description_);
    item.locationName = trimmedOrNone(location_);
    bool ok = true;
    item.estimatedCost = readCost(costText_, numberFormat_, &ok);
    // A currency is stored only together with an amount, so clearing the cost clears both.
    item.costCurrency = item.estimatedCost ? std::optional<QString>(currency_) : std::nullopt;
    // A day is stored as its midnight in local time.
    item.scheduledDate = date_ ? std::optional<QDateTime>(QDateTime(*date_, QTime(0, 0))) : std::nullopt;
    // An unpicked time is left out, and the repository then keeps a stored
    // text the form could not read.
    item.startTime = start_ ? std::optional<QString>(formatTime(*start_)) : std::nullopt;
    item.endTime = end_ ? std::optional<QString>(formatTime(*end_)) : std::nullopt;
    item.category = category_;
    item.splitAmongUids = splitUids_;
    return item;
}

// The saving_ flag turns away a second press while a write runs, so one item is not added twice.
QCoro::Task<bool> AgendaItemFormState::save()
{
    if (saving_)
        co_return false;
    errors_ = validate();
    if (!errors_.ok()) {
        // Lets the view show the messages; errors_ was replaced as a whole, so one from an earlier
        // attempt goes once its field passes.
        emit changed();
        co_return false;
    }
    QPointer<AgendaItemFormState> self(this);
    saving_ = true;
    emit changed();
    // Built before the wait, so the write uses the values as they were when saving began.
    const AgendaItem item = itemFromForm();
    QString failure;
    try {
        if (isEdit())
            co_await repo_.updateItem(item);
        else
            co_await repo_.addItem(item);
    } catch (const std::exception& e) {
        log::logFailure(log::ui(), u"AgendaItemFormState.save", e);
        failure = log::shownText(std::current_exception());
    }
    // The state was destroyed during the write: report the outcome without touching a member or
    // sending a signal.
    if (!self)
        co_return failure.isEmpty();
    saving_ = false;
    if (!failure.isEmpty()) {
        emit banner(QStringLiteral("Error saving: ") + failure);
        emit changed();
        co_return false;
    }
    emit changed();
    co_return true;
}

// Takes exactly two parts around a colon: "9:05" gives five past nine, "10:00:00" gives none.
std::optional<QTime> AgendaItemFormState::parseTime(const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    const QStringList parts = text->split(QLatin1Char(':'));
    if (parts.size() != 2)
        return std::nullopt;
    const int hour = parts[0].trimmed().toInt();
    const int minute = parts[1].trimmed().toInt();
    const QTime time(hour, minute);
    // "25:70" has two parts but no place on a clock; it shows as no time,
    // and the stored text is kept as long as no new time is picked.
    if (!time.isValid())
        return std::nullopt;
    return time;
}

// Pads both parts to two digits, so five past nine is "09:05", a form parseTime reads back.
QString AgendaItemFormState::formatTime(const QTime& time)
{
    return QStringLiteral("%1:%2").arg(time.hour(), 2, 10, QLatin1Char('0')).arg(time.minute(), 2, 10, QLatin1Char('0'));
}

// Always in English, whatever the system's language: 1 March 2024 gives "Fri 1 Mar 2024".
QString AgendaItemFormState::dateText(const std::optional<QDate>& date)
{
    if (!date)
        return QStringLiteral("Tap to select");
    return QLocale(QLocale::English).toString(*date, QStringLiteral("ddd d MMM yyyy"));
}

// Two decimals and no thousands separators, so readCost can take the text back: 1250.5 gives
// "1250.50", or "1250,50" for "european".
QString AgendaItemFormState::costFieldText(double cost, const QString& numberFormat)
{
    QString text = QString::number(cost, 'f', 2);
    if (numberFormat == QLatin1String("european"))
        text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

} // namespace orvello
