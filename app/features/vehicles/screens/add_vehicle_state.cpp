/*
 * Takes one press of the add button from typed text to a stored vehicle. The registration is
 * normalised, looked up, turned into vehicle data and written, in that order, so the write starts
 * only once the look-up has answered. Both steps come from a backend held by value, which lets the
 * same flow run on the real services or on substitutes. The outcome reaches the screen through the
 * busy flag and two optional messages, with changed() emitted after they are set.
 */
#include "app/features/vehicles/screens/add_vehicle_state.h"

#include "app/features/vehicles/models/dvla_vehicle_data.h"
#include "app/features/vehicles/repositories/vehicle_repository.h"
#include "app/features/vehicles/services/dvla_service.h"
#include "app/shared/utils/log.h"

#include <QPointer>

#include <exception>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

constexpr int kAddVehicleMaxRegistration = 8;

// Knows upper-case letters only, so the text has to be upper-cased before it gets here: a
// lower-case letter would be dropped.
bool addVehicleKeeps(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u' ';
}

} // namespace

AddVehicleBackend AddVehicleBackend::standard()
{
    AddVehicleBackend backend;
    backend.lookup = [](QString registration) { return DvlaService::lookup(std::move(registration)); };
    backend.addVehicle = [](std::optional<QString> nickname, DvlaVehicleData data, QString registration) {
        return VehicleRepository().addVehicle(std::move(nickname), std::move(data), std::move(registration));
    };
    return backend;
}

// Upper-casing comes first, filtering second and the cut last, so dropped characters use up none
// of the 8 places: "ab-12 cde" becomes "AB-12 CDE", then "AB12 CDE", which just fits.
QString addVehicleFormattedRegistration(const QString& text)
{
    const QString upper = text.toUpper();
    QString kept;
    kept.reserve(upper.size());
    for (const QChar c : upper) {
        if (addVehicleKeeps(c))
            kept.append(c);
    }
    return kept.left(kAddVehicleMaxRegistration);
}

// Corrects the text in place and answers Acceptable, so an edit is never refused. An empty field
// passes too; add() is what turns it down.
QValidator::State UpperCaseVrnFormatter::validate(QString& input, int& pos) const
{
    input = addVehicleFormattedRegistration(input);
    pos = static_cast<int>(input.size());
    return Acceptable;
}

AddVehicleState::AddVehicleState(AddVehicleBackend backend, QObject* parent)
    : QObject(parent)
    , backend_(std::move(backend))
{
}

void AddVehicleState::registrationEdited()
{
    if (!errorMessage_)
        return;
    errorMessage_.reset();
    emit changed();
}

QCoro::Task<bool> AddVehicleState::add(QString registration, QString nickname)
{
    if (busy_)
        co_return false;
    // An invalid press ends before busy_ is set, so there is nothing to undo, and an earlier
    // failure message stays as it was.
    if (normalisedRegistration(registration).size() < 2) {
        registrationError_ = u"Please enter a valid registration number"_s;
        emit changed();
        co_return false;
    }
    registrationError_.reset();
    busy_ = true;
    errorMessage_.reset();
    emit changed();

    // Copies: the state may be gone by the time either step ends.
    const AddVehicleBackend backend = backend_;
    const QPointer<AddVehicleState> self(this);
    const QString vrn = normalisedRegistration(registration);
    const QString trimmed = nickname.trimmed();
    std::optional<QString> failure;
    std::optional<QString> name;
    // A nickname of nothing but spaces is passed on as no value, not as an empty text.
    if (!trimmed.isEmpty())
        name = trimmed;
    try {
        // Each task is made before it is awaited: arguments built inside a
        // co_await may be destroyed twice.
        QCoro::Task<QVariantMap> lookup = backend.lookup(vrn);
        const QVariantMap record = co_await std::move(lookup);
        const DvlaVehicleData data = DvlaVehicleData::fromLookup(record);
        QCoro::Task<QString> write = backend.addVehicle(name, data, vrn);
        static_cast<void>(co_await std::move(write));
    } catch (const std::exception& e) {
        log::logFailure(log::ui(), u"AddVehicleState.addVehicle", e);
        // The message has to be made inside the handler: std::current_exception() is null once the
        // handler has ended.
        failure = DvlaService::failureMessage(std::current_exception());
    } catch (...) {
        failure = DvlaService::failureMessage(std::current_exception());
    }
    // With the state deleted its members can't be touched, but the caller still learns whether the
    // record was stored.
    if (!self)
        co_return !failure;
    self->busy_ = false;
    self->errorMessage_ = failure;
    emit self->changed();
    co_return !failure;
}

std::vector<HelpSection> AddVehicleState::helpSections()
{
    return {
        {u"directions_car"_s, u"Registration Number"_s,
            u"Enter the vehicle's registration number (VRN). The app looks up DVLA records automatically to pre-fill the make, model, MOT expiry, and tax status."_s},
        {u"label"_s, u"Nickname"_s,
            u"Optionally give the vehicle a nickname (e.g. \"Family Car\") to identify it easily in the vehicles list."_s},
        // Kept as the help has always read, although the record is the
        // user's own.
        {u"home"_s, u"Household"_s,
            u"If you belong to a household, the vehicle is added to the household's shared vehicle list so all members can see renewal dates."_s},
    };
}

} // namespace orvello
