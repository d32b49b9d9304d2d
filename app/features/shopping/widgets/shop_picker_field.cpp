/*
 * Lets a person type a shop name or tap one of the chains known for a country. The country comes
 * from the location service, at once if it already has a location and otherwise through a
 * coroutine, or from the dialog behind the Change button. These ways end in showCountry(), which
 * rebuilds the chips from the built-in table. The text field holds the one true shop name; chips
 * write into it and take their ticks from it through updateSelection(). The coroutines may outlive
 * the widget, so they check a QPointer after waiting and before touching any member.
 */
#include "app/features/shopping/widgets/shop_picker_field.h"

#include "app/shared/utils/blank_trim.h"
#include "app/shared/services/location_service.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/chip.h"
#include "app/shared/widgets/wrap_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace orvello {

namespace {

// The country pointer refers to a string literal, so it stays valid for the whole run; the entries
// own their strings.
struct CountryChains {
    const char16_t* country;
    std::vector<SupermarketEntry> entries;
};

SupermarketEntry e(const char16_t* name, const char16_t* kind)
{
    return SupermarketEntry {QString::fromUtf16(name), QString::fromUtf16(kind)};
}

// The chains, keyed by the country names the IP lookup writes.
const std::vector<CountryChains>& supermarketTable()
{
    // Built on the first call and then shared, so the references handed out stay valid. The order
    // of a row's entries is the order of its chips.
    static const std::vector<CountryChains> table = [] {
        // The kind belongs to a chain within one country, not to the chain as such: Metro is a
        // supermarket under Canada and a wholesaler under Germany.
        const char16_t* S = u"Supermarket";
        const char16_t* H = u"Hypermarket";
        const char16_t* D = u"Discount";
        const char16_t* C = u"Convenience";
        const char16_t* W = u"Wholesaler";
        const char16_t* M = u"Mini Market";
        const char16_t* O = u"Online";
        std::vector<CountryChains> t;
        t.push_back({u"United Kingdom",
            {e(u"Tesco", S), e(u"Sainsbury's", S), e(u"Asda", H), e(u"Morrisons", S), e(u"Aldi", D), e(u"Lidl", D),
                e(u"Co-op", C), e(u"Waitrose", S), e(u"Costco", W), e(u"Booker", W)}});
        t.push_back({u"United States",
            {e(u"Walmart", H), e(u"Kroger", S), e(u"Costco", W), e(u"Target", H), e(u"Albertsons", S), e(u"Publix", S),
                e(u"Aldi", D), e(u"Whole Foods", S), e(u"7-Eleven", C), e(u"Sam's Club", W)}});
        t.push_back({u"Canada", {e(u"Loblaw", S), e(u"Sobeys", S), e(u"Metro", S), e(u"Costco", W), e(u"Walmart", H)}});
        t.push_back({u"Germany",
            {e(u"Edeka", S), e(u"Rewe", S), e(u"Aldi", D), e(u"Lidl", D), e(u"Metro", W), e(u"Kaufland", H)}});
        t.push_back({u"France",
            {e(u"Carrefour", H), e(u"Auchan", H), e(u"Leclerc", S), e(u"Intermarch\u00e9", S), e(u"Monoprix", S)}});
        t.push_back({u"Spain", {e(u"Mercadona", S), e(u"Carrefour", H), e(u"DIA", D), e(u"Eroski", S)}});
        t.push_back({u"Italy", {e(u"Coop Italia", S), e(u"Conad", S), e(u"Esselunga", S), e(u"Carrefour", H)}});
        t.push_back({u"Netherlands", {e(u"Albert Heijn", S), e(u"Jumbo", S), e(u"Lidl", D), e(u"Aldi", D)}});
        t.push_back({u"India",
            {e(u"Reliance Retail", S), e(u"Big Bazaar", H), e(u"DMart", D), e(u"Spencer's", S),
                e(u"Metro Cash & Carry", W)}});
        t.push_back({u"China",
            {e(u"Sun Art Retail", H), e(u"Walmart", H), e(u"Carrefour China", H), e(u"Yonghui", S), e(u"JD Super", O)}});
        t.push_back({u"Japan",
            {e(u"AEON", S), e(u"Ito-Yokado", S), e(u"Life Corporation", S), e(u"7-Eleven Japan", C)}});
        t.push_back({u"Australia",
            {e(u"Woolworths", S), e(u"Coles", S), e(u"Aldi", D), e(u"Costco", W), e(u"IGA", S)}});
        t.push_back({u"South Africa", {e(u"Shoprite", S), e(u"Pick n Pay", S), e(u"Spar", S), e(u"Makro", W)}});
        t.push_back({u"Brazil",
            {e(u"Grupo P\u00e3o de A\u00e7\u00facar", S), e(u"Carrefour Brazil", H), e(u"Assa\u00ed Atacadista", W),
                e(u"Walmart Brazil", H)}});
        t.push_back({u"Mexico",
            {e(u"Walmart Mexico", H), e(u"Soriana", S), e(u"Chedraui", S), e(u"Costco Mexico", W)}});
        t.push_back({u"UAE",
            {e(u"Carrefour UAE", H), e(u"Lulu Hypermarket", H), e(u"Spinneys", S), e(u"Choithrams", S)}});
        t.push_back({u"Saudi Arabia", {e(u"Panda Retail", S), e(u"Danube", S), e(u"Carrefour KSA", H)}});
        t.push_back({u"Singapore",
            {e(u"NTUC FairPrice", S), e(u"Sheng Siong", S), e(u"Cold Storage", S), e(u"7-Eleven", C)}});
        t.push_back({u"Malaysia",
            {e(u"Tesco Malaysia", H), e(u"AEON Malaysia", S), e(u"99 Speedmart", M), e(u"Lotus's", H)}});
        t.push_back({u"Thailand", {e(u"Big C", H), e(u"Lotus's", H), e(u"CP Fresh Mart", M)}});
        t.push_back({u"Indonesia",
            {e(u"Indomaret", M), e(u"Alfamart", M), e(u"Carrefour Indonesia", H), e(u"Hypermart", H)}});
        return t;
    }();
    return table;
}

// This is display text for the state without a country. The picker keeps that state as nullopt, so
// this text is not looked up in the table.
const QString kAllCountries = QStringLiteral("All countries");

} // namespace

// The table itself begins with United Kingdom, while the sorted result begins with Australia, so
// an index into one says nothing about the other.
QStringList supermarketCountries()
{
    QStringList names;
    for (const CountryChains& row : supermarketTable())
        names << QString::fromUtf16(row.country);
    // QString's operator< compares UTF-16 code units, as the list promises.
    std::sort(names.begin(), names.end());
    return names;
}

// The result is a copy the caller may keep or change. "india" finds nothing, as the match is
// exact.
std::vector<SupermarketEntry> supermarketsForCountry(const std::optional<QString>& country)
{
    if (!country)
        return {};
    for (const CountryChains& row : supermarketTable()) {
        if (QString::fromUtf16(row.country) == *country)
            return row.entries;
    }
    return {};
}

// While loading is true the country is not yet settled; once it is false, an empty country means
// all countries. chips is null whenever no chip row is shown, and chipButtons points at the chips
// inside that row, so the two must be replaced together.
class ShopPickerField::Impl {
public:
    QLineEdit* field = nullptr;
    QWidget* countryRow = nullptr;
    QLabel* countryLabel = nullptr;
    QPushButton* change = nullptr;
    WrapRow* chips = nullptr;
    QVBoxLayout* column = nullptr;
    std::vector<Chip*> chipButtons;
    std::optional<QString> country;
    bool loading = true;
};

ShopPickerField::ShopPickerField(QWidget* parent, LocationService* location)
    : QWidget(parent)
    , d_(new Impl)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    d_->column = column;

    // Captioned like the other fields of the dialogs it sits in.
    auto* caption = new QLabel(QStringLiteral("Shop name *"), this);
    caption->setObjectName(QStringLiteral("shopNameCaption"));
    setTextStyle(caption, TextRole::labelLarge);
    column->addWidget(caption);
    d_->field = new QLineEdit(this);
    d_->field->setObjectName(QStringLiteral("shopNameField"));
    d_->field->setAccessibleName(caption->text());
    caption->setBuddy(d_->field);
    column->addWidget(d_->field);

    d_->countryRow = new QWidget(this);
    d_->countryRow->setObjectName(QStringLiteral("shopCountryRow"));
    auto* row = new QHBoxLayout(d_->countryRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(iconLabel(QStringLiteral("location_on"), 16, AppThemes::current().colors.onSurfaceVariant, d_->countryRow));
    d_->countryLabel = new QLabel(d_->countryRow);
    d_->countryLabel->setObjectName(QStringLiteral("shopCountryLabel"));
    setTextStyle(d_->countryLabel, TextRole::bodySmall);
    setTextTone(d_->countryLabel, TextTone::muted);
    row->addWidget(d_->countryLabel);
    d_->change = new QPushButton(QStringLiteral("Change"), d_->countryRow);
    d_->change->setObjectName(QStringLiteral("shopCountryChange"));
    setButtonVariant(d_->change, ButtonVariant::text);
    row->addWidget(d_->change);
    row->addStretch(1);
    // Hidden until a country, or the lack of one, is settled; showCountry() then reveals it.
    d_->countryRow->hide();
    column->addWidget(d_->countryRow);

    // Typing, setShopName() and a chip tap all arrive here when the text really changes. The ticks
    // are updated first, so a slot on shopNameChanged sees chips that match the new name.
    connect(d_->field, &QLineEdit::textChanged, this, [this](const QString& text) {
        updateSelection();
        emit shopNameChanged(text);
    });
    connect(d_->change, &QPushButton::clicked, this, [this] { runInBackground(chooseCountry(), QStringLiteral("ShopPickerField.chooseCountry")); });

    // This comes last because showCountry() needs the label, the row and the column made above. A
    // location already at hand is shown without a loading phase.
    LocationService& service = location ? *location : LocationService::instance();
    if (service.location()) {
        d_->country = service.location()->countryName;
        d_->loading = false;
        showCountry();
    } else {
        runInBackground(awaitLocation(&service), QStringLiteral("ShopPickerField.awaitLocation"));
    }
}

// A coroutine still waiting finds its QPointer empty and stops before it would reach the freed
// Impl.
ShopPickerField::~ShopPickerField() { delete d_; }

// Fills in the country once the lookup ends, and treats a failed lookup like one that found
// nothing.
QCoro::Task<> ShopPickerField::awaitLocation(LocationService* service)
{
    QPointer<ShopPickerField> self(this);
    std::optional<LocationData> found;
    try {
        QCoro::Task<std::optional<LocationData>> lookup = service->fetch();
        found = co_await std::move(lookup);
    } catch (...) {
        // No location is no error: the picker offers every country.
    }
    // self must be tested first, since reading d_ needs a living widget. If loading is already
    // false, a country was set during the wait and the late answer is dropped.
    if (!self || !d_->loading)
        co_return;
    // The name is taken as it comes. One the table lacks, such as "Norway", is shown in the label
    // but brings no chips.
    d_->country = found ? std::optional<QString>(found->countryName) : std::nullopt;
    d_->loading = false;
    showCountry();
}

// The dialog has three outcomes: Cancel gives no result and leaves the country alone, the first
// row selects all countries, and another row gives its country's name.
QCoro::Task<> ShopPickerField::chooseCountry()
{
    QPointer<ShopPickerField> self(this);
    auto* dialog = new AppDialog(QStringLiteral("Select country"), defaultDialogParent(window()));
    auto* list = new QListWidget;
    list->setObjectName(QStringLiteral("selectCountryList"));
    list->addItem(kAllCountries);
    list->addItems(supermarketCountries());
    list->setMinimumHeight(320);
    list->setSpacing(2);
    // The present country is highlighted. Without one, or with one missing from the table, the
    // first row is highlighted instead.
    const QList<QListWidgetItem*> current = d_->country ? list->findItems(*d_->country, Qt::MatchExactly) : QList<QListWidgetItem*>();
    list->setCurrentRow(current.isEmpty() ? 0 : list->row(current.first()));
    auto choose = [dialog, list](QListWidgetItem* item) {
        // Row 0 is "All countries": an empty text, since none means every country.
        dialog->finishWith(list->row(item) == 0 ? QStringLiteral("") : item->text());
    };
    QObject::connect(list, &QListWidget::itemClicked, dialog, choose);
    // Enter on the highlighted row chooses it, as a click does.
    QObject::connect(list, &QListWidget::itemActivated, dialog, choose);
    dialog->setBody(list);
    dialog->addResultButton(QStringLiteral("Cancel"), ButtonVariant::text, std::nullopt);
    QCoro::Task<std::optional<QString>> shown = showAppDialog<QString>(dialog);
    const std::optional<QString> chosen = co_await std::move(shown);
    // The picker may have been destroyed while the dialog was open, so this check has to stand
    // before setCountry().
    if (!self || !chosen)
        co_return;
    setCountry(chosen->isEmpty() ? std::nullopt : chosen);
}

// Brings the label and the chips in line with the country. It can be called repeatedly, as it
// removes the old chip row before making a new one; the typed shop name is left as it is.
void ShopPickerField::showCountry()
{
    d_->countryLabel->setText(d_->country ? *d_->country : kAllCountries);
    d_->countryRow->setVisible(!d_->loading);

    // deleteLater() waits for the event loop, so the old row is hidden first; otherwise it would
    // stay visible beside the new one for a moment.
    if (d_->chips) {
        d_->chips->hide();
        d_->chips->deleteLater();
        d_->chips = nullptr;
    }
    // Cleared before the early return below, or updateSelection() would later reach chips of the
    // removed row.
    d_->chipButtons.clear();
    const std::vector<SupermarketEntry> entries = d_->loading ? std::vector<SupermarketEntry>() : supermarketsForCountry(d_->country);
    // Without known chains there is no chip row, and the name can still be typed freely.
    if (entries.empty())
        return;
    d_->chips = new WrapRow(6, this);
    d_->chips->setObjectName(QStringLiteral("shopChips"));
    for (const SupermarketEntry& entry : entries) {
        auto* chip = new ChoiceChip(entry.name);
        chip->setObjectName(QStringLiteral("shopChip"));
        d_->chips->add(chip);
        d_->chipButtons.push_back(chip);
        // The name is copied for the lambda because entry refers to a local vector that is gone
        // when the chip is tapped.
        const QString name = entry.name;
        connect(chip, &QAbstractButton::clicked, this, [this, name] {
            // A selected chip keeps the name: a second tap must not clear a
            // shop the person chose.
            d_->field->setText(name);
            d_->field->setCursorPosition(name.size());
            // Needed when the text does not change. With "Tesco" in the field, tapping Tesco
            // unticks the chip, but setText() with the same text emits no textChanged; this call
            // ticks it again.
            updateSelection();
        });
    }
    d_->column->addWidget(d_->chips);
    // New chips know nothing of the text already in the field, so a name kept across a change of
    // country is matched here.
    updateSelection();
}

// Case and outer blanks are ignored, so " tesco " ticks the Tesco chip. An empty field ticks none,
// since no table name is empty.
void ShopPickerField::updateSelection()
{
    const QString typed = trimBlanks(d_->field->text()).toLower();
    for (Chip* chip : d_->chipButtons)
        chip->setChecked(chip->text().toLower() == typed);
}

// Returned as typed, with any outer blanks; trimming happens only for the chip comparison.
QString ShopPickerField::shopName() const { return d_->field->text(); }
// A name that differs from the current text emits shopNameChanged, just as typing does.
void ShopPickerField::setShopName(const QString& name) { d_->field->setText(name); }
QLineEdit* ShopPickerField::field() const { return d_->field; }
std::optional<QString> ShopPickerField::country() const { return d_->country; }

// Used by the country dialog as well as by owners. A name the table lacks is accepted and shows no
// chips.
void ShopPickerField::setCountry(const std::optional<QString>& country)
{
    d_->country = country;
    // A country set by hand wins over a lookup still under way.
    d_->loading = false;
    // Must follow the reset of loading: while that is true, showCountry() hides the country row
    // and makes no chips.
    showCountry();
}

bool ShopPickerField::isLoading() const { return d_->loading; }

// The pointers hold until the next showCountry(), which replaces the chips; do not keep them
// across a change of country.
std::vector<Chip*> ShopPickerField::chips() const { return d_->chipButtons; }
QWidget* ShopPickerField::countryRow() const { return d_->countryRow; }
QLabel* ShopPickerField::countryLabel() const { return d_->countryLabel; }
QPushButton* ShopPickerField::changeButton() const { return d_->change; }

} // namespace orvello
