/*
 * Holds the logic behind the vehicle detail screen: a working copy of one vehicle, the texts and
 * colours derived from it, and the coroutines that look it up, edit its insurance and delete it.
 * The public text methods pass that copy, with the current time where dates matter, to static
 * functions that compute the result without touching the state. Each coroutine copies what it
 * needs before it suspends on storage, then checks a QPointer before touching the state again,
 * because the screen may have closed meanwhile. The copy changes only after the write has
 * succeeded, and changed() tells the view to redraw. Prompts have to be set before editing or
 * deleting does anything.
 */
#include "app/features/vehicles/screens/vehicle_detail_state.h"

#include "app/features/net_worth/screens/net_worth_formats.h"
#include "app/features/vehicles/services/dvla_service.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/validators.h"

#include <QLocale>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <cmath>
#include <exception>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// Days that count as fresh for registry data; one more and it is fetched
// again by itself.
constexpr qint64 kVehicleDetailFreshDays = 365;

// Month names stay English whatever the system locale is, to match the English texts around them.
QLocale vehicleDetailEnglish() { return QLocale(QLocale::English); }

// An empty string counts as missing, so a blank value leaves no empty row or stray separator.
bool vehicleDetailHas(const std::optional<QString>& text) { return text && !text->isEmpty(); }

// Midnight in local time, which is why the readers convert with toLocalTime() before taking the
// date: the picked day comes back as the same day.
QDateTime vehicleDetailMidnight(const QDate& date) { return QDateTime(date, QTime(0, 0)); }

// Built outside the coroutines, which may not hold a braced initializer.
BannerRequest vehicleDetailBanner(const QString& text)
{
    BannerRequest request;
    request.text = text;
    return request;
}

// Joins a status and a date. "Valid" with 5 March 2026 and the joint " · expires " gives "Valid ·
// expires 5 Mar 2026"; a date without a status puts a dash in its place, a status without a date
// stands alone without the joint, and neither gives no text at all.
std::optional<QString> vehicleDetailSummary(
    const std::optional<QString>& status, const std::optional<QDateTime>& date, const QString& joint)
{
    if (!status && !date)
        return std::nullopt;
    if (!date)
        return *status;
    return status.value_or(u"–"_s) + joint + VehicleDetailState::dateText(*date);
}

} // namespace

// The checks run in order of precedence: a missing date first, then the statuses that override the
// days, then the days left. An absent status equals none of the texts and falls through to the
// days.
VehicleStatusColour vehicleDetailDateColour(const std::optional<QDateTime>& date,
    const std::optional<QString>& status, VehicleDateKind kind, const QDateTime& now)
{
    if (!date)
        return VehicleStatusColour::grey;
    if (kind == VehicleDateKind::tax && status == u"SORN"_s)
        return VehicleStatusColour::orange;
    if (kind == VehicleDateKind::tax && (status == u"Untaxed"_s || status == u"Not Taxed for on Road Use"_s))
        return VehicleStatusColour::red;
    if (kind == VehicleDateKind::mot && status == u"Not valid"_s)
        return VehicleStatusColour::red;
    // Elapsed time, not calendar days: the count the Part gives this screen.
    const qint64 days = vehicleDayCount(now, *date);
    // There is no lower bound, so a date already past is red too. Seven days left is red, 8 to 30
    // amber, 31 or more green.
    if (days <= 7)
        return VehicleStatusColour::red;
    if (days <= 30)
        return VehicleStatusColour::amber;
    return VehicleStatusColour::green;
}

// Absent texts become empty fields, which saving turns back into absent values. An absent cost
// leaves its field empty rather than showing zero.
VehicleInsuranceDraft VehicleInsuranceDraft::of(const VehicleEntry& vehicle, const QString& numberFormat)
{
    VehicleInsuranceDraft draft;
    draft.startDate = vehicle.insuranceStartDate;
    draft.expiryDate = vehicle.insuranceExpiryDate;
    draft.company = vehicle.insuranceCompany.value_or(QString());
    draft.policyNumber = vehicle.insurancePolicyNumber.value_or(QString());
    if (vehicle.insuranceCost)
        draft.costText = netWorthAmountFieldText(*vehicle.insuranceCost, numberFormat);
    return draft;
}

// Converted to local time before the day is taken: 23:00 UTC on 30 June is already 1 July in
// British summer time, and the picker has to open on the day the person sees.
QDate VehicleInsuranceDraft::startPickerDate(const QDate& today) const
{
    return startDate ? startDate->toLocalTime().date() : today;
}

QDate VehicleInsuranceDraft::expiryPickerDate(const QDate& today) const
{
    if (expiryDate)
        return expiryDate->toLocalTime().date();
    if (startDate)
        return oneYearLater(startDate->toLocalTime().date());
    return today;
}

// The expiry is filled only once. Picking 1 March 2026 sets it to 1 March 2027; changing the start
// to 1 April afterwards leaves that expiry as it is, since it is no longer empty.
void VehicleInsuranceDraft::pickStart(const QDate& date)
{
    startDate = vehicleDetailMidnight(date);
    if (!expiryDate)
        expiryDate = vehicleDetailMidnight(oneYearLater(date));
}

void VehicleInsuranceDraft::pickExpiry(const QDate& date) { expiryDate = vehicleDetailMidnight(date); }

QDate VehicleInsuranceDraft::firstSelectable(const QDate& today) { return QDate(today.year() - 10, 1, 1); }

QDate VehicleInsuranceDraft::lastSelectable(const QDate& today) { return QDate(today.year() + 10, 1, 1); }

// Starts from the first of the month, which always exists, and adds the remaining days: 29
// February 2024 becomes 1 February 2025 plus 28 days, which is 1 March 2025.
QDate VehicleInsuranceDraft::oneYearLater(const QDate& date)
{
    // QDate::addYears would clamp 29 February to the 28th; the rule rolls
    // the missing day over instead.
    return QDate(date.year() + 1, date.month(), 1).addDays(date.day() - 1);
}

std::optional<double> VehicleInsuranceDraft::parsedCost(const QString& text, const QString& numberFormat)
{
    const std::optional<double> value = parseAmountInput(text, numberFormat);
    // An overflowing exponent would store an infinite cost.
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

VehicleDetailBackend defaultVehicleDetailBackend()
{
    VehicleDetailBackend backend;
    backend.lookup = [](QString registration) { return DvlaService::lookup(std::move(registration)); };
    // The lambda captures nothing, so the coroutine relies on no closure. The repository is a
    // local of the coroutine and lives until the read has finished.
    backend.getNumberFormat = []() -> QCoro::Task<QString> {
        const UserRepository users;
        co_return co_await users.getNumberFormat();
    };
    return backend;
}

// Only stores its arguments. Nothing is read or fetched until start() or one of the actions is
// called.
VehicleDetailState::VehicleDetailState(VehicleEntry vehicle, bool isNetWorthLinked,
    std::optional<QString> netWorthItemId, VehicleRepository repo, VehicleDetailBackend backend, QObject* parent)
    : QObject(parent)
    , vehicle_(std::move(vehicle))
    , isNetWorthLinked_(isNetWorthLinked)
    , netWorthItemId_(std::move(netWorthItemId))
    , repo_(std::move(repo))
    , backend_(std::move(backend))
{
}

VehicleDetailState::~VehicleDetailState() = default;

// The number format is read before the staleness check, so a vehicle with fresh registry data
// still gets it. A second call returns at once, so showing the screen again does not repeat either
// step.
void VehicleDetailState::start()
{
    if (started_)
        return;
    started_ = true;
    if (backend_.getNumberFormat) {
        const QPointer<VehicleDetailState> self(this);
        // The state and the reader are passed as parameters, not captured: parameters are copied
        // into the coroutine's frame, while the lambda itself is a temporary that is gone once
        // this statement ends. An empty answer keeps the current format.
        runInBackground(
            [](QPointer<VehicleDetailState> state, std::function<QCoro::Task<QString>()> read) -> QCoro::Task<> {
                const QString format = co_await read();
                if (state && !format.isEmpty())
                    state->numberFormat_ = format;
            }(self, backend_.getNumberFormat),
            u"VehicleDetailScreen.getNumberFormat"_s);
    }
    if (!isStale(vehicle_.dvlaFetchedAt, Clock::now()))
        return;
    // After the first frame: the screen shows what it has before it turns
    // busy. The timer dies with the state.
    QTimer::singleShot(0, this, [this] { runInBackground(lookUp(), u"VehicleDetailScreen.autoRefresh"_s); });
}

QString VehicleDetailState::nameLine() const { return vehicleTileTitle(vehicle_); }

// Needs a nickname and a known make together; when either is missing there is no second line.
std::optional<QString> VehicleDetailState::nicknameLine() const
{
    if (isNetWorthLinked_ || !vehicle_.customName || !vehicle_.dvlaData || !vehicle_.dvlaData->make)
        return std::nullopt;
    return vehicle_.customName;
}

VehicleRenewalLine VehicleDetailState::motLine() const
{
    return renewalLine(vehicle_, VehicleDateKind::mot, Clock::now());
}

VehicleRenewalLine VehicleDetailState::taxLine() const
{
    return renewalLine(vehicle_, VehicleDateKind::tax, Clock::now());
}

VehicleInsuranceLines VehicleDetailState::insuranceLines() const { return insuranceLines(vehicle_, Clock::now()); }

std::optional<QString> VehicleDetailState::lastUpdatedText() const
{
    if (!vehicle_.dvlaFetchedAt)
        return std::nullopt;
    return u"Last updated "_s + dateText(*vehicle_.dvlaFetchedAt);
}

// Busy comes first, so a running refresh does not offer its button again. Data of whatever age
// gives "refresh"; age only matters to start().
VehicleDvlaControl VehicleDetailState::dvlaControl() const
{
    if (busy_)
        return VehicleDvlaControl::busy;
    return vehicle_.dvlaData ? VehicleDvlaControl::refresh : VehicleDvlaControl::lookUp;
}

std::vector<VehicleInfoRow> VehicleDetailState::infoRows() const
{
    if (!vehicle_.dvlaData)
        return {};
    return infoRows(*vehicle_.dvlaData);
}

QString VehicleDetailState::deleteMessage() const
{
    return u"Remove "_s + vehicleTileTitle(vehicle_) + u" from your vehicles? This cannot be undone."_s;
}

// The outcome is collected in `failure` and handled after the try block, so success and failure
// share one ending that clears the busy flag.
QCoro::Task<> VehicleDetailState::lookUp()
{
    if (busy_)
        co_return;
    // Set before the first suspension, so a second call made while the registry is answering
    // returns straight away.
    busy_ = true;
    emit changed();

    const QPointer<VehicleDetailState> self(this);
    // Copies: the writes go on when the screen closes half-way.
    const VehicleRepository repo = repo_;
    const auto lookup = backend_.lookup;
    const QString vrn = vehicle_.vrn;
    const QString id = vehicle_.id;
    // Chooses how the record is stored. Only a linked vehicle with an item id goes by that item; a
    // linked one without an id is cached under its own record id, like a standalone vehicle.
    const std::optional<QString> itemId = isNetWorthLinked_ ? netWorthItemId_ : std::nullopt;

    std::exception_ptr failure;
    try {
        if (!lookup)
            throw std::runtime_error("the registry look-up is not available");
        // Awaited into a named value first: GCC 12 may destroy a temporary
        // built inside a co_await argument twice.
        QCoro::Task<QVariantMap> asking = lookup(vrn);
        const QVariantMap record = co_await std::move(asking);
        const DvlaVehicleData data = DvlaVehicleData::fromLookup(record);
        if (!itemId) {
            // The write comes before the change to the copy, so a failed write leaves the screen
            // showing the old data.
            co_await repo.cacheDvlaData(data, id);
            if (self) {
                self->vehicle_.dvlaData = data;
                // The copy is not read back here, so the time is set by hand; the "Last updated"
                // text depends on it.
                self->vehicle_.dvlaFetchedAt = Clock::now();
            }
        } else {
            co_await repo.upsertForNetWorthItem(data, *itemId, vrn);
            // Reads the whole record back, so the copy also takes on its id, which editing the
            // insurance requires. If none is found, the copy stays as it was.
            const std::optional<VehicleEntry> linked = co_await repo.findByNetWorthItemId(*itemId);
            if (linked && self)
                self->vehicle_ = *linked;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // With the screen closed there is nobody to show a banner to and no flag to clear; a write
    // that finished before this point still stands.
    if (!self)
        co_return;
    if (failure && self->prompts_.showBanner)
        self->prompts_.showBanner(vehicleDetailBanner(DvlaService::failureMessage(failure)));
    // Cleared after a failure as well, otherwise each later look-up would return at its first
    // check.
    self->busy_ = false;
    emit self->changed();
}

// Does nothing for a vehicle without a record id, since the save would have no record to update.
QCoro::Task<> VehicleDetailState::editInsurance()
{
    if (vehicle_.id.isEmpty() || !prompts_.editInsurance)
        co_return;
    const QPointer<VehicleDetailState> self(this);
    // A copy of the callback, so that it stays alive while the editor is open even if the state is
    // destroyed.
    const auto ask = prompts_.editInsurance;
    // The format the cost was filled in with: the user's may arrive while
    // the editor is open, and would read "450.00" as 45000.
    const QString format = numberFormat_;
    const std::optional<VehicleInsuranceDraft> saved = co_await ask(VehicleInsuranceDraft::of(vehicle_, format));
    if (!saved || !self)
        co_return;
    co_await self->saveInsuranceIn(*saved, format);
}

// For callers that have a finished draft: its cost is read in the format current at the time of
// the call. editInsurance() goes to saveInsuranceIn() directly because it must keep the earlier
// one.
QCoro::Task<> VehicleDetailState::saveInsurance(VehicleInsuranceDraft draft)
{
    return saveInsuranceIn(std::move(draft), numberFormat_);
}

// Stores all five values together, so a field the person emptied clears the stored value instead
// of keeping it.
QCoro::Task<> VehicleDetailState::saveInsuranceIn(VehicleInsuranceDraft draft, QString numberFormat)
{
    if (vehicle_.id.isEmpty())
        co_return;
    const QPointer<VehicleDetailState> self(this);
    const VehicleRepository repo = repo_;
    const QString id = vehicle_.id;
    // Trimmed first, so a field holding only spaces is stored as absent, not as blank text.
    const QString company = draft.company.trimmed();
    const QString policy = draft.policyNumber.trimmed();
    const std::optional<QString> insuranceCompany = company.isEmpty() ? std::nullopt : std::optional<QString>(company);
    const std::optional<QString> policyNumber = policy.isEmpty() ? std::nullopt : std::optional<QString>(policy);
    const std::optional<double> cost = VehicleInsuranceDraft::parsedCost(draft.costText, numberFormat);

    std::exception_ptr failure;
    try {
        co_await repo.updateInsuranceDetails(insuranceCompany, cost, id, draft.expiryDate, policyNumber, draft.startDate);
    } catch (...) {
        failure = std::current_exception();
    }
    // Checked before `self`, so a failure is logged even when the screen has already closed.
    if (failure) {
        // The screen stays as it was and says nothing; the log keeps why.
        log::logFailure(log::ui(), u"VehicleDetailScreen.saveInsurance", failure);
        co_return;
    }
    if (!self)
        co_return;
    // The copy receives the same cleaned values that were written, not the draft's raw texts, so
    // the screen matches the record without reading it again.
    self->vehicle_.insuranceStartDate = draft.startDate;
    self->vehicle_.insuranceExpiryDate = draft.expiryDate;
    self->vehicle_.insuranceCompany = insuranceCompany;
    self->vehicle_.insurancePolicyNumber = policyNumber;
    self->vehicle_.insuranceCost = cost;
    emit self->changed();
}

// Asks first and deletes only on a yes. The screen closes only after the record is gone; a failed
// delete is logged and leaves the screen open.
QCoro::Task<> VehicleDetailState::deleteVehicle()
{
    if (isNetWorthLinked_ || !prompts_.confirmDelete)
        co_return;
    const QPointer<VehicleDetailState> self(this);
    const auto confirm = prompts_.confirmDelete;
    const bool confirmed = co_await confirm(deleteMessage());
    if (!confirmed || !self)
        co_return;
    // Copied before the delete suspends, so that it does not depend on the state if the screen
    // closes meanwhile.
    const VehicleRepository repo = self->repo_;
    const QString id = self->vehicle_.id;
    std::exception_ptr failure;
    try {
        co_await repo.deleteVehicle(id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        log::logFailure(log::ui(), u"VehicleDetailScreen.deleteVehicle", failure);
        co_return;
    }
    if (self && self->prompts_.closeScreen)
        self->prompts_.closeScreen();
}

// A vehicle never fetched is always stale. A count of 365 days is still fresh, 366 is not.
bool VehicleDetailState::isStale(const std::optional<QDateTime>& fetchedAt, const QDateTime& now)
{
    return !fetchedAt || vehicleDayCount(*fetchedAt, now) > kVehicleDetailFreshDays;
}

QString VehicleDetailState::dateText(const QDateTime& date)
{
    return vehicleDetailEnglish().toString(date.toLocalTime().date(), u"d MMM yyyy"_s);
}

// Turns "2019-03" into "Mar 2019". Text that is not a valid year and month, such as "2019-13" or a
// full "2019-03-01", is returned unchanged, and an absent value becomes a dash.
QString VehicleDetailState::formatYearMonth(const std::optional<QString>& stored)
{
    if (!stored)
        return u"–"_s;
    const QStringList parts = stored->split(u'-');
    if (parts.size() == 2) {
        bool yearOk = false;
        bool monthOk = false;
        const int year = parts.at(0).toInt(&yearOk);
        const int month = parts.at(1).toInt(&monthOk);
        const QDate first(year, month, 1);
        // Both flags and the date are checked, because toInt() answers 0 for text it cannot read
        // and a month may be out of range.
        if (yearOk && monthOk && first.isValid())
            return vehicleDetailEnglish().toString(first, u"MMM yyyy"_s);
    }
    return *stored;
}

std::optional<QString> VehicleDetailState::motSummary(const DvlaVehicleData& data)
{
    return vehicleDetailSummary(data.motStatus, data.motExpiryDate, u" · expires "_s);
}

std::optional<QString> VehicleDetailState::taxSummary(const DvlaVehicleData& data)
{
    return vehicleDetailSummary(data.taxStatus, data.taxDueDate, u" · due "_s);
}

// Tells two empty cases apart: no registry data at all asks for a look-up, while data with neither
// status nor date shows a dash. Both stay muted and without a dot.
VehicleRenewalLine VehicleDetailState::renewalLine(const VehicleEntry& vehicle, VehicleDateKind kind, const QDateTime& now)
{
    VehicleRenewalLine line;
    if (!vehicle.dvlaData) {
        line.text = u"Look up DVLA data to check"_s;
        return line;
    }
    const DvlaVehicleData& data = *vehicle.dvlaData;
    const std::optional<QString>& status = kind == VehicleDateKind::tax ? data.taxStatus : data.motStatus;
    const std::optional<QDateTime>& date = kind == VehicleDateKind::tax ? data.taxDueDate : data.motExpiryDate;
    const std::optional<QString> summary = vehicleDetailSummary(status, date, u" · "_s);
    if (!summary) {
        line.text = u"–"_s;
        return line;
    }
    line.text = *summary;
    line.muted = false;
    // A status without a date still gets a dot, but a grey one, since the colour depends on the
    // date first.
    line.colour = vehicleDetailDateColour(date, status, kind, now);
    line.showsDot = true;
    return line;
}

// Each line joins only the parts that are set, so no separator is left over. A cost of 450 with an
// expiry of 5 March 2026 gives "£450.00/yr · expires 5 Mar 2026".
VehicleInsuranceLines VehicleDetailState::insuranceLines(const VehicleEntry& vehicle, const QDateTime& now)
{
    VehicleInsuranceLines lines;
    QStringList details;
    if (vehicleDetailHas(vehicle.insuranceCompany))
        details << *vehicle.insuranceCompany;
    if (vehicleDetailHas(vehicle.insurancePolicyNumber))
        details << *vehicle.insurancePolicyNumber;
    lines.detailsLine = details.join(u" · "_s);

    QStringList terms;
    if (vehicle.insuranceCost)
        terms << u"£"_s + QString::number(*vehicle.insuranceCost, 'f', 2) + u"/yr"_s;
    if (vehicle.insuranceExpiryDate)
        terms << u"expires "_s + dateText(*vehicle.insuranceExpiryDate);
    lines.termsLine = terms.join(u" · "_s);

    // Colour and dot belong to the expiry alone; a line with just a cost stays muted.
    if (vehicle.insuranceExpiryDate) {
        lines.termsMuted = false;
        lines.colour = vehicleDetailDateColour(vehicle.insuranceExpiryDate, std::nullopt, VehicleDateKind::insurance, now);
        lines.showsDot = true;
    }
    // The cost is tested for being present, not for its amount, so a cost of zero counts as set. A
    // start date by itself does not count, and neither line shows it.
    const bool anySet = vehicle.insuranceExpiryDate || vehicleDetailHas(vehicle.insuranceCompany)
        || vehicleDetailHas(vehicle.insurancePolicyNumber) || vehicle.insuranceCost;
    lines.notSet = !anySet;
    lines.buttonText = anySet ? u"Edit"_s : u"Add"_s;
    lines.showsButton = !vehicle.id.isEmpty();
    return lines;
}

// The order of the calls is the order on the card. Missing or empty values are dropped by `add`,
// so the list has no fixed length.
std::vector<VehicleInfoRow> VehicleDetailState::infoRows(const DvlaVehicleData& data)
{
    std::vector<VehicleInfoRow> rows;
    const auto add = [&rows](const char* label, const std::optional<QString>& value) {
        if (vehicleDetailHas(value))
            rows.push_back({QString::fromUtf8(label), *value});
    };
    // Appends the unit to a plain number, 1998 becoming "1998 cc". An absent number stays absent,
    // so `add` drops the row instead of showing a bare unit.
    const auto number = [](const std::optional<qint64>& value, const char* unit) -> std::optional<QString> {
        if (!value)
            return std::nullopt;
        return QString::number(*value) + QString::fromUtf8(unit);
    };
    add("Make", data.make);
    add("Colour", data.colour);
    add("Fuel type", data.fuelType);
    add("Year of manufacture", number(data.yearOfManufacture, ""));
    add("Engine capacity", number(data.engineCapacity, " cc"));
    add("CO₂ emissions", number(data.co2Emissions, " g/km"));
    add("MOT", motSummary(data));
    add("Road tax", taxSummary(data));
    add("Euro standard", data.euroStatus);
    // Unlike the other rows, an absent month still appears, because formatYearMonth() answers it
    // with a dash.
    add("First registered", formatYearMonth(data.monthOfFirstRegistration));
    if (data.dateOfLastV5CIssued)
        add("Last V5C issued", dateText(*data.dateOfLastV5CIssued));
    // Only a flag that is true adds the row; there is no "No" row.
    if (data.markedForExport == true)
        add("Marked for export", u"Yes ⚠️"_s);
    return rows;
}

std::vector<HelpSection> VehicleDetailState::helpSections()
{
    return {
        {u"event"_s, u"Renewal Dates"_s,
            u"The status card shows MOT, tax, and insurance dates with colour-coded indicators. Tap the edit icon to update a date when you renew."_s},
        {u"cloud_download"_s, u"DVLA Lookup"_s,
            u"Tap \"Check DVLA\" to fetch the latest official MOT history and tax status for the vehicle using its registration number. Data is pulled directly from the DVLA."_s},
        {u"account_balance_wallet"_s, u"Net Worth Link"_s,
            u"If the vehicle is linked to My Net Worth, a badge shows its current recorded value. Update the value from the Net Worth screen — it is reflected here automatically."_s},
        {u"delete"_s, u"Deleting"_s,
            u"Standalone vehicles can be deleted from the ⋮ menu. Vehicles linked to Net Worth must be removed from the Net Worth screen to preserve asset history."_s},
    };
}

} // namespace orvello
