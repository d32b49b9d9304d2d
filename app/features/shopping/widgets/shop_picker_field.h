#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace orvello {

class Chip;
class LocationService;

// One row of the built-in supermarket table.
struct SupermarketEntry {
    QString name;
    QString kind; // "Supermarket", "Hypermarket", "Discount", ...
};

// The table's 21 country names in code-unit order ("UAE" before
// "United Kingdom").
QStringList supermarketCountries();
// A country's chains in table order; empty for none or an unknown name
// (exact, case-sensitive).
std::vector<SupermarketEntry> supermarketsForCountry(const std::optional<QString>& country);

// "Shop name *" with the chains of one country as one-tap chips; the
// country starts as the device's (LocationService) and can be changed.
class ShopPickerField : public QWidget {
    Q_OBJECT
public:
    // `location` defaults to LocationService::instance().
    explicit ShopPickerField(QWidget* parent = nullptr, LocationService* location = nullptr);
    ~ShopPickerField() override;

    QString shopName() const;
    void setShopName(const QString& name);
    QLineEdit* field() const;

    // None is "All countries".
    std::optional<QString> country() const;
    void setCountry(const std::optional<QString>& country);
    bool isLoading() const;

    // What a person sees, for tests and the owning dialogs.
    std::vector<Chip*> chips() const;
    QWidget* countryRow() const;
    QLabel* countryLabel() const;
    QPushButton* changeButton() const;

signals:
    void shopNameChanged(const QString& name);

private:
    QCoro::Task<> awaitLocation(LocationService* service);
    QCoro::Task<> chooseCountry();
    void showCountry();
    void updateSelection();

    class Impl;
    Impl* d_;
};

} // namespace orvello
