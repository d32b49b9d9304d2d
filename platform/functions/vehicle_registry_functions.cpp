/*
 * Looks a vehicle up at the registry on behalf of a signed-in caller. A call passes from admission
 * through the check of the registration to the key, then the POST, and last the reading of the
 * answer; each stage throws a FunctionsError that ends the call. Failures of the HTTP client and
 * unwelcome statuses are translated into the function's own codes, so the caller sees none of the
 * client's. readRecord() filters the answer through one table of keys and kinds, and is public so
 * that others can apply the same check.
 */
#include "platform/functions/vehicle_registry_functions.h"

#include "platform/core/log.h"
#include "platform/functions/functions.h"
#include "platform/functions/outside_service.h"
#include "platform/http/http_client.h"
#include "platform/secure_storage/secure_storage.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <cmath>

namespace platform {

namespace {

// A record is a few hundred bytes; anything far larger is not the registry.
constexpr qint64 kVehicleRegistryMaxBody = 64 * 1024;

// Decides how readRecord() treats a value: a wrong Text, Whole or Flag rejects the whole answer,
// while a wrong Date is merely left out.
enum class VehicleRegistryKind { Text, Whole, Flag, Date };

struct VehicleRegistryField {
    const char* key;
    VehicleRegistryKind kind;
};

// The keys the app reads from an answer; the registry's others are not
// passed on.
constexpr VehicleRegistryField kVehicleRegistryFields[] = {
    {"registrationNumber", VehicleRegistryKind::Text},
    {"taxStatus", VehicleRegistryKind::Text},
    {"taxDueDate", VehicleRegistryKind::Date},
    {"artEndDate", VehicleRegistryKind::Date},
    {"motStatus", VehicleRegistryKind::Text},
    {"motExpiryDate", VehicleRegistryKind::Date},
    {"make", VehicleRegistryKind::Text},
    {"monthOfFirstDvlaRegistration", VehicleRegistryKind::Text},
    {"monthOfFirstRegistration", VehicleRegistryKind::Text},
    {"yearOfManufacture", VehicleRegistryKind::Whole},
    {"engineCapacity", VehicleRegistryKind::Whole},
    {"co2Emissions", VehicleRegistryKind::Whole},
    {"fuelType", VehicleRegistryKind::Text},
    {"markedForExport", VehicleRegistryKind::Flag},
    {"colour", VehicleRegistryKind::Text},
    {"typeApproval", VehicleRegistryKind::Text},
    {"wheelplan", VehicleRegistryKind::Text},
    {"revenueWeight", VehicleRegistryKind::Whole},
    {"realDrivingEmissions", VehicleRegistryKind::Text},
    {"dateOfLastV5CIssued", VehicleRegistryKind::Date},
    {"euroStatus", VehicleRegistryKind::Text},
    {"automatedVehicle", VehicleRegistryKind::Flag},
};

// JSON has one kind of number: a whole one may arrive as a double, or as an
// integer of any width.
std::optional<qint64> vehicleRegistryWhole(const QVariant& v)
{
    // Only true number types are taken: a text such as "2010" or a bool falls to the default and
    // gives none, although QVariant could convert it.
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong: {
        const qint64 n = v.toLongLong();
        // Compared as a double, which also avoids taking the absolute value of the lowest qint64,
        // as that does not fit the type. The limit itself is out: 8999999999999999 passes,
        // 9000000000000000 does not.
        return std::abs(double(n)) < vehicle_registry::kWholeLimit ? std::optional<qint64>(n) : std::nullopt;
    }
    case QMetaType::ULongLong: {
        const quint64 n = v.toULongLong();
        // The range check comes before the cast, so a value too large for qint64 cannot wrap into
        // a negative one.
        return double(n) < vehicle_registry::kWholeLimit ? std::optional<qint64>(qint64(n)) : std::nullopt;
    }
    case QMetaType::Float:
    case QMetaType::Double: {
        const double d = v.toDouble();
        // 1998.0 gives 1998 and 1998.5 gives none. Infinity and NaN are excluded too, and the
        // limit is tested before the cast, which is undefined for a double outside the range of
        // qint64.
        if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < vehicle_registry::kWholeLimit)
            return qint64(d);
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

FunctionsError vehicleRegistryRefusal(const char* code, const QString& message)
{
    return FunctionsError(QString::fromLatin1(code), message);
}

// Upper case without spaces, as the app sends it; checked again here as the
// registration reaches an outside service.
QString vehicleRegistryRegistration(const QVariantMap& data)
{
    const QVariant given = data.value(QStringLiteral("registrationNumber"));
    if (given.typeId() != QMetaType::QString)
        throw vehicleRegistryRefusal("invalid-argument", QStringLiteral("registrationNumber must be a text."));
    // "ab12 cde" becomes "AB12CDE". Length is measured only after this, as spaces do not count and
    // upper-casing can lengthen a text ("ß" becomes "SS"). Other white space, such as a tab, stays
    // and fails the check below.
    const QString registration = given.toString().toUpper().remove(u' ');
    if (registration.isEmpty() || registration.size() > vehicle_registry::kMaxRegistrationLength)
        throw vehicleRegistryRefusal("invalid-argument",
            QStringLiteral("A registration is 1 to %1 letters and digits.").arg(vehicle_registry::kMaxRegistrationLength));
    for (const QChar c : registration) {
        // Explicit ranges rather than QChar::isLetterOrNumber(), which would also let accented
        // letters and the digits of other scripts through.
        if (!((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')))
            throw vehicleRegistryRefusal("invalid-argument", QStringLiteral("A registration is letters and digits only."));
    }
    return registration;
}

// The record in the form the app reads. A value of the wrong kind means the
// answer is not what the app can trust.
QVariantMap vehicleRegistryRecord(const QByteArray& body)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw vehicleRegistryRefusal("internal", QStringLiteral("The vehicle registry's answer could not be read."));
    vehicle_registry::RecordReading reading = vehicle_registry::readRecord(document.object().toVariantMap());
    // The message names the key alone; the value found there is not repeated to the caller.
    if (reading.misfit)
        throw vehicleRegistryRefusal(
            "internal", QStringLiteral("The vehicle registry's answer could not be read (%1).").arg(reading.misfit->key));
    return std::move(reading.record);
}

// Called once success and 404 are ruled out. It logs the status first, as the caller's message
// does not always carry it, and then throws on every path, which [[noreturn]] promises to the
// compiler.
[[noreturn]] void vehicleRegistryRefuseForStatus(int status)
{
    log::logFailure(log::service(), u"VehicleRegistryFunction.lookupVehicle", QStringLiteral("the registry answered %1").arg(status));
    if (status == 400)
        throw vehicleRegistryRefusal("invalid-argument", QStringLiteral("The vehicle registry does not take this as a registration."));
    if (status == 401 || status == 403)
        throw vehicleRegistryRefusal("unavailable", QStringLiteral("The vehicle registry refused this installation's key."));
    if (status == 429)
        throw vehicleRegistryRefusal("unavailable", QStringLiteral("The vehicle registry is busy; try again in a minute."));
    if (status >= 500)
        throw vehicleRegistryRefusal("unavailable", QStringLiteral("The vehicle registry is not working (status %1).").arg(status));
    // What is left, such as a 302 or a 418, fits none of the cases above.
    throw vehicleRegistryRefusal("internal", QStringLiteral("The vehicle registry answered with status %1.").arg(status));
}

// All parameters are values: the task is suspended while it waits for the key and the answer, and
// its copy of the service keeps the settings and the HTTP client alive until it ends.
QCoro::Task<QVariantMap> askVehicleRegistry(OutsideService service, CallContext caller, QVariantMap data)
{
    const QUrl url = service.admit(caller);
    const QString registration = vehicleRegistryRegistration(data);
    const QString key = co_await service.key();

    HttpRequestOptions options;
    options.headers = {
        {QByteArrayLiteral("x-api-key"), key.toUtf8()},
        {QByteArrayLiteral("content-type"), QByteArrayLiteral("application/json")},
        {QByteArrayLiteral("accept"), QByteArrayLiteral("application/json")},
    };
    // Counted in whole seconds; an unset, unreadable, zero or negative setting gives the default
    // of 20.
    options.timeout = std::chrono::seconds(
        service.positiveSetting(vehicle_registry::timeoutSettingKey(), static_cast<int>(vehicle_registry::kDefaultTimeout.count())));
    options.maxBodyBytes = kVehicleRegistryMaxBody;
    // Built from the checked registration alone, so nothing else in the caller's data is sent on:
    // {"registrationNumber":"AB12CDE"}.
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("registrationNumber"), registration}}).toJson(QJsonDocument::Compact);

    // admit() has already refused a service without a client, so the pointer is used below without
    // another check.
    const std::shared_ptr<HttpClient> http = service.http();
    HttpResponse response;
    try {
        response = co_await http->post(url, body, options);
    } catch (const ServiceError& e) {
        log::logFailure(log::service(), u"VehicleRegistryFunction.lookupVehicle", e);
        if (e.code() == u"deadline-exceeded")
            throw vehicleRegistryRefusal("unavailable", QStringLiteral("The vehicle registry did not answer in time."));
        // Here the client's "invalid-argument" is about the configured address. Passed on
        // unchanged, it would tell the caller that the registration was wrong.
        if (e.code() == u"invalid-argument")
            throw vehicleRegistryRefusal("unavailable", QStringLiteral("The vehicle registry's address is not a web address."));
        if (e.code() == u"download-size-exceeded")
            throw vehicleRegistryRefusal("internal", QStringLiteral("The vehicle registry's answer could not be read."));
        throw vehicleRegistryRefusal("unavailable", QStringLiteral("The vehicle registry cannot be reached."));
    }
    // Handled ahead of the other statuses and without a log line, since an unknown registration is
    // an ordinary outcome and not a failure of the service.
    if (response.statusCode == 404)
        throw vehicleRegistryRefusal("not-found", QStringLiteral("The vehicle registry has no vehicle registered as %1.").arg(registration));
    if (!response.isSuccess())
        vehicleRegistryRefuseForStatus(response.statusCode);
    co_return vehicleRegistryRecord(response.body);
}

} // namespace

vehicle_registry::RecordReading vehicle_registry::readRecord(const QVariantMap& answer)
{
    RecordReading reading;
    // Ends the reading at the first wrong value and drops what was gathered so far. With a good
    // "make" and a "yearOfManufacture" of 1998.5, the record is empty and the misfit holds
    // "yearOfManufacture" and "a whole number".
    const auto misfit = [&reading](const QString& key, const char* expected) {
        reading.record.clear();
        reading.misfit = RecordMisfit{key, QString::fromLatin1(expected)};
        return reading;
    };
    // Walks the table and not the answer, so a key the table lacks is never looked at, and a new
    // one needs only its row there.
    for (const VehicleRegistryField& field : kVehicleRegistryFields) {
        const QString key = QString::fromLatin1(field.key);
        const auto it = answer.constFind(key);
        if (it == answer.constEnd() || !it->isValid() || it->isNull())
            continue;
        const QVariant& value = *it;
        switch (field.kind) {
        case VehicleRegistryKind::Text:
            if (value.typeId() != QMetaType::QString)
                return misfit(key, "a text");
            reading.record.insert(key, value);
            break;
        case VehicleRegistryKind::Whole: {
            const std::optional<qint64> whole = vehicleRegistryWhole(value);
            if (!whole)
                return misfit(key, "a whole number");
            // Stored as qint64 whatever number type arrived, so a record read a second time comes
            // out the same.
            reading.record.insert(key, *whole);
            break;
        }
        case VehicleRegistryKind::Flag:
            if (value.typeId() != QMetaType::Bool)
                return misfit(key, "true or false");
            reading.record.insert(key, value);
            break;
        case VehicleRegistryKind::Date:
            // The one kind without a misfit. The text is kept as it stands and is not parsed as a
            // date here.
            if (value.typeId() == QMetaType::QString)
                reading.record.insert(key, value);
            break;
        }
    }
    return reading;
}

VehicleRegistryKeyProvider vehicleRegistryKeyIn(std::shared_ptr<SecureStorage> storage)
{
    return serviceKeyIn(std::move(storage), vehicle_registry::apiKeyStorageKey());
}

VehicleRegistryKeyProvider fixedVehicleRegistryKey(QString key)
{
    return fixedServiceKey(std::move(key));
}

void registerVehicleRegistryFunction(
    Functions& functions, std::shared_ptr<AppCore> settings, std::shared_ptr<HttpClient> http, VehicleRegistryKeyProvider apiKey)
{
    // The lambda below keeps a copy of this object and hands each call another, so calls share the
    // settings, client and key provider but no state of their own.
    const OutsideService service(std::move(settings), std::move(http), std::move(apiKey), vehicle_registry::urlSettingKey(),
        {QStringLiteral("The vehicle registry"), QStringLiteral("Sign in to look a vehicle up."), QStringLiteral("VehicleRegistryFunction")});
    // The list at the end declares the address as a setting the handler requires. The key is not
    // in it, so a missing key shows only when a call asks for it.
    functions.registerHandler(QStringLiteral("lookupVehicle"),
        [service](CallContext caller, QVariantMap data) { return askVehicleRegistry(service, std::move(caller), std::move(data)); },
        {vehicle_registry::urlSettingKey()});
}

} // namespace platform
