#include "app/features/vehicles/services/dvla_service.h"

#include "app/features/vehicles/models/dvla_vehicle_data.h"
#include "app/shared/services/platform_services.h"
#include "platform/core/plugin_names.h"
#include "platform/functions/functions.h"

#include <cmath>
#include <limits>

namespace orvello {

namespace {

enum class DvlaServiceKind { Text, Whole, Flag, Date };

struct DvlaServiceKey {
    const char* name;
    DvlaServiceKind kind;
};

constexpr DvlaServiceKey kDvlaServiceKeys[] = {
    {"registrationNumber", DvlaServiceKind::Text},
    {"taxStatus", DvlaServiceKind::Text},
    {"taxDueDate", DvlaServiceKind::Date},
    {"artEndDate", DvlaServiceKind::Date},
    {"motStatus", DvlaServiceKind::Text},
    {"motExpiryDate", DvlaServiceKind::Date},
    {"make", DvlaServiceKind::Text},
    {"monthOfFirstDvlaRegistration", DvlaServiceKind::Text},
    {"monthOfFirstRegistration", DvlaServiceKind::Text},
    {"yearOfManufacture", DvlaServiceKind::Whole},
    {"engineCapacity", DvlaServiceKind::Whole},
    {"co2Emissions", DvlaServiceKind::Whole},
    {"fuelType", DvlaServiceKind::Text},
    {"markedForExport", DvlaServiceKind::Flag},
    {"colour", DvlaServiceKind::Text},
    {"typeApproval", DvlaServiceKind::Text},
    {"wheelplan", DvlaServiceKind::Text},
    {"revenueWeight", DvlaServiceKind::Whole},
    {"realDrivingEmissions", DvlaServiceKind::Text},
    {"dateOfLastV5CIssued", DvlaServiceKind::Date},
    {"euroStatus", DvlaServiceKind::Text},
    {"automatedVehicle", DvlaServiceKind::Flag},
};

QCoro::Task<QVariantMap> callDvlaServiceFunction(QVariantMap request)
{
    const std::shared_ptr<platform::Functions> functions = PlatformServices::get<platform::Functions>(platform::plugins::kFunctions);
    if (!functions)
        throw platform::FunctionsError(QStringLiteral("unavailable"), QStringLiteral("The server functions are not available."));
    co_return co_await functions->call(DvlaService::kFunctionName, request);
}

bool dvlaServiceIsNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

// Answers cross as JSON, so a whole number may arrive as a double.
bool dvlaServiceIsWhole(const QVariant& v)
{
    if (!dvlaServiceIsNumber(v))
        return false;
    const double d = v.toDouble();
    return std::isfinite(d) && d == std::trunc(d) && std::abs(d) <= double(std::numeric_limits<int>::max());
}

} // namespace

QString DvlaService::normalisedRegistration(const QString& registration)
{
    // The record's own rule, so that a lookup asks for what the repository stores.
    return orvello::normalisedRegistration(registration);
}

QVariantMap DvlaService::request(const QString& registration)
{
    return QVariantMap{{QStringLiteral("registrationNumber"), normalisedRegistration(registration)}};
}

QVariantMap DvlaService::recordFrom(const QVariantMap& answer)
{
    QVariantMap record;
    for (const DvlaServiceKey& key : kDvlaServiceKeys) {
        const QString name = QString::fromLatin1(key.name);
        const auto it = answer.constFind(name);
        if (it == answer.constEnd() || !it->isValid() || it->isNull())
            continue;
        const QVariant& value = *it;
        switch (key.kind) {
        case DvlaServiceKind::Text:
            if (value.typeId() != QMetaType::QString)
                throw DvlaAnswerTypeError("The registry's answer holds " + name.toStdString() + " that is not a text.");
            record.insert(name, value);
            break;
        case DvlaServiceKind::Whole:
            if (!dvlaServiceIsWhole(value))
                throw DvlaAnswerTypeError("The registry's answer holds " + name.toStdString() + " that is not a whole number.");
            record.insert(name, qint64(value.toDouble()));
            break;
        case DvlaServiceKind::Flag:
            if (value.typeId() != QMetaType::Bool)
                throw DvlaAnswerTypeError("The registry's answer holds " + name.toStdString() + " that is not true or false.");
            record.insert(name, value);
            break;
        case DvlaServiceKind::Date:
            if (value.typeId() == QMetaType::QString)
                record.insert(name, value);
            break;
        }
    }
    return record;
}

QCoro::Task<QVariantMap> DvlaService::lookup(QString registration, DvlaCallable callable)
{
    const DvlaCallable call = callable ? std::move(callable) : DvlaCallable(callDvlaServiceFunction);
    const QVariantMap answer = co_await call(request(registration));
    co_return recordFrom(answer);
}

QString DvlaService::failureMessage(const std::exception_ptr& failure)
{
    if (!failure)
        return QStringLiteral("Error: unknown failure");
    try {
        std::rethrow_exception(failure);
    } catch (const platform::FunctionsError& e) {
        if (e.code() == u"not-found")
            return QStringLiteral("Vehicle not found — check the registration");
        return QStringLiteral("DVLA lookup failed: ") + e.message();
    } catch (const std::exception& e) {
        return QStringLiteral("Error: ") + QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Error: unknown failure");
    }
}

} // namespace orvello
