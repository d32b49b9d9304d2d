#pragma once

#include "app/shared/utils/pending_result.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace orvello {

// Where the device is, judged by its public IP address.
class LocationData {
public:
    LocationData() = default;
    LocationData(QString countryName, QString countryCode, std::optional<QString> currency)
        : countryName(std::move(countryName))
        , countryCode(std::move(countryCode))
        , currency(std::move(currency))
    {
    }

    QString countryName;
    // Two letters (ISO 3166), as the service gives it.
    QString countryCode;
    // The ISO 4217 code of the country's currency, when the service knows it.
    std::optional<QString> currency;

    friend bool operator==(const LocationData&, const LocationData&) = default;
};

// The device's country and currency, looked up once per run from the IP
// geolocation service (no permission asked). Screens use it to preselect a
// country or currency. A failed lookup is not retried until the next start:
// the answer is only a convenience, and asking again on every screen would
// keep an offline machine waiting.
class LocationService : public QObject {
    Q_OBJECT
public:
    static LocationService& instance();
    // The app uses instance(); tests make their own.
    explicit LocationService(QObject* parent = nullptr);
    // Callers still waiting get no location.
    ~LocationService() override;

    // The setting holding the service's address; the lookup asks for
    // "<address>/json/".
    static QString urlSettingKey() { return QStringLiteral("ipLocation.url"); }
    static QString defaultUrl() { return QStringLiteral("https://ipapi.co"); }

    // Set at most once per run, by the first successful lookup.
    const std::optional<LocationData>& location() const { return location_; }

    // The stored location at once; otherwise the run's one lookup, which the
    // first call starts and every later call shares, pending or finished.
    QCoro::Task<std::optional<LocationData>> fetch();

    // The service's answer read by the rules of the lookup: status 200, a
    // JSON object with string country_name and country_code, and every other
    // field it reads of its stated type when present.
    static std::optional<LocationData> parseResponse(int statusCode, const QByteArray& body);

    static QUrl endpointFor(const QString& address);

signals:
    void locationChanged();

private:
    QCoro::Task<> runLookup();
    static QCoro::Task<std::optional<LocationData>> lookup();

    std::optional<LocationData> location_;
    bool started_ = false;
    std::optional<std::optional<LocationData>> finished_;
    std::vector<PendingResult<LocationData>> waiting_;
};

} // namespace orvello
