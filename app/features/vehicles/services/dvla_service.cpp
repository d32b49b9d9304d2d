#include "app/features/vehicles/services/dvla_service.h"

#include "app/shared/services/platform_services.h"
#include "platform/core/plugin_names.h"
#include "platform/functions/functions.h"

#include <cmath>
#include <limits>

namespace orvello {

namespace {

enum class DvlaKind { Text, Whole, Flag, Date };

struct DvlaKey {
    const char* name;
    DvlaKind kind;
};

constexpr DvlaKey kDvlaKeys[] = {
    {"registrationNumber", DvlaKind::Text},
    {"taxStatus", DvlaKind::Text},
    {"taxDueDate", DvlaKind::Date},
    {"artEndDate", DvlaKind::Date},
    {"motStatus", DvlaKind::Text},
    {"motExpiryDate", DvlaKind::Date},
    {"make", DvlaKind::Text},
    {"monthOfFirstDvlaRegistration", DvlaKind::Text},
    {"monthOfFirstRegistration", DvlaKind::Text},
    {"yearOfManufacture", DvlaKind::Whole},
    {"engineCapacity", DvlaKind::Whole},
    {"co2Emissions", DvlaKind::Whole},
    {"fuelType", DvlaKind::Text},
    {"markedForExport", DvlaKind::Flag},
    {"colour", DvlaKind::Text},
    {"typeApproval", DvlaKind::Text},
    {"wheelplan", DvlaKind::Text},
    {"revenueWeight", DvlaKind::Whole},
    {"realDrivingEmissions", DvlaKind::Text},
    {"dateOfLastV5CIssued", DvlaKind::Date},
    {"euroStatus", DvlaKind::Text},
    {"automatedVehicle", DvlaKind::Flag},
};

QCoro::Task<QVariantMap> callDvlaFunction(QVariantMap request)
{
    const std::shared_ptr<platform::Functions> functions = PlatformServices::get<platform::Functions>(platform::plugins::kFunctions);
    if (!functions)
        throw platform::FunctionsError(QStringLiteral("unavailable"), QStringLiteral("The server functions are not available."));
    co_return co_await functions->call(DvlaService::kFunctionName, request);
}

bool dvlaIsNumber(const QVariant& v)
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
bool dvlaIsWhole(const QVariant& v)
{
    if (!dvlaIsNumber(v))
        return false;
    const double d = v.toDouble();
    return std::isfinite(d) && d == std::trunc(d) && std::abs(d) <= double(std::numeric_limits<int>::max());
}

} // namespace

QString DvlaService::normalisedRegistration(const QString& registration)
{
    return registration.toUpper().remove(u' ');
}

QVariantMap DvlaService::request(const QString& registration)
{
    return QVariantMap{{QStringLiteral("registrationNumber"), normalisedRegistration(registration)}};
}

QVariantMap DvlaService::recordFrom(const QVariantMap& answer)
{
    QVariantMap record;
    for (const DvlaKey& key : kDvlaKeys) {
        const QString name = QString::fromLatin1(key.name);
        const auto it = answer.constFind(name);
        if (it == answer.constEnd() || !it->isValid() || it->isNull())
            continue;
        const QVariant& value = *it;
        switch (key.kind) {
        case DvlaKind::Text:
            if (value.typeId() != QMetaType::QString)
                throw DvlaAnswerTypeError("The registry's answer holds " + name.toStdString() + " that is not a text.");
            record.insert(name, value);
            break;
        case DvlaKind::Whole:
            if (!dvlaIsWhole(value))
                throw DvlaAnswerTypeError("The registry's answer holds " + name.toStdString() + " that is not a whole number.");
            record.insert(name, qint64(value.toDouble()));
            break;
        case DvlaKind::Flag:
            if (value.typeId() != QMetaType::Bool)
                throw DvlaAnswerTypeError("The registry's answer holds " + name.toStdString() + " that is not true or false.");
            record.insert(name, value);
            break;
        case DvlaKind::Date:
            if (value.typeId() == QMetaType::QString)
                record.insert(name, value);
            break;
        }
    }
    return record;
}

QCoro::Task<QVariantMap> DvlaService::lookup(QString registration, DvlaCallable callable)
{
    const DvlaCallable call = callable ? std::move(callable) : DvlaCallable(callDvlaFunction);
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
