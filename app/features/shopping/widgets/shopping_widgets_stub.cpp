#pragma GCC diagnostic ignored "-Wunused-parameter"
// Stub: the fields helper replaces this file (item_quantity_field.cpp,
// shop_picker_field.cpp); the list-screen helper writes shopping_item_tile.cpp.
#include "app/features/shopping/widgets/item_quantity_field.h"
#include "app/features/shopping/widgets/shop_picker_field.h"
#include "app/features/shopping/widgets/shopping_item_tile.h"

#include <QLineEdit>

namespace orvello {
class ItemQuantityField::Impl { public: QLineEdit count, size, unit; ShoppingItemQty value; };
const QStringList& ItemQuantityField::unitChoices() { static const QStringList u; return u; }
ItemQuantityField::ItemQuantityField(std::optional<qint64>, std::optional<double>, std::optional<QString>, QWidget* parent) : QWidget(parent), d_(new Impl) {}
ItemQuantityField::~ItemQuantityField() { delete d_; }
ShoppingItemQty ItemQuantityField::value() const { return d_->value; }
QLineEdit* ItemQuantityField::countField() const { return &d_->count; }
QLineEdit* ItemQuantityField::sizeField() const { return &d_->size; }
QLineEdit* ItemQuantityField::unitField() const { return &d_->unit; }

class ShopPickerField::Impl { public: QLineEdit field; std::optional<QString> country; };
QStringList supermarketCountries() { return {}; }
std::vector<SupermarketEntry> supermarketsForCountry(const std::optional<QString>&) { return {}; }
ShopPickerField::ShopPickerField(QWidget* parent, LocationService*) : QWidget(parent), d_(new Impl) {}
ShopPickerField::~ShopPickerField() { delete d_; }
QString ShopPickerField::shopName() const { return d_->field.text(); }
void ShopPickerField::setShopName(const QString& name) { d_->field.setText(name); }
QLineEdit* ShopPickerField::field() const { return &d_->field; }
std::optional<QString> ShopPickerField::country() const { return d_->country; }
void ShopPickerField::setCountry(const std::optional<QString>& country) { d_->country = country; }
bool ShopPickerField::isLoading() const { return false; }

std::optional<QString> itemSubtitleText(const ShoppingListItem&) { return std::nullopt; }
std::optional<QString> templateItemSubtitleText(const ShoppingTemplateItem&) { return std::nullopt; }
} // namespace orvello
