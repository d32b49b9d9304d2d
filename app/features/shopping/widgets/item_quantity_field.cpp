/*
 * Edits an item's count, size and unit in three text fields, with chips as shortcuts for the unit.
 * The value given to the constructor is kept in Impl beside the texts. A chip tap only rewrites
 * the unit text, so typing and tapping share one path: textChanged marks the field as edited,
 * report() parses the edited fields into the value, and quantityChanged carries it out. Anything
 * that fills a field without meaning an edit must therefore run before those connections are made.
 */
#include "app/features/shopping/widgets/item_quantity_field.h"

#include "app/shared/utils/blank_trim.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/widgets/chip.h"
#include "app/shared/widgets/wrap_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <cmath>
#include <vector>

namespace orvello {

namespace {

// Blank text gives none, and so does a number too large for qint64, such as one of twenty nines.
// "0" parses to 0, not to none.
std::optional<qint64> parseCount(const QString& text)
{
    const QString t = trimBlanks(text);
    bool ok = false;
    const qint64 n = t.toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// A comma counts as a decimal mark, never as a thousands mark: "1,5" gives 1.5 and "1,000" gives
// 1. With two marks, as in "1,000.5", the text becomes "1.000.5", fails to parse and gives none.
std::optional<double> parseSize(const QString& text)
{
    QString t = trimBlanks(text);
    t.replace(u',', u'.');
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok && std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

std::optional<QString> parseUnit(const QString& text)
{
    const QString t = trimBlanks(text);
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

} // namespace

class ItemQuantityField::Impl {
public:
    QLineEdit* count = nullptr;
    QLineEdit* size = nullptr;
    QLineEdit* unit = nullptr;
    std::vector<Chip*> chips;
    ShoppingItemQty value;
    // A field shows its stored value rounded (a size of 1.26 reads 1.3), so
    // until the person changes that field the stored value is what counts:
    // saving an untouched dialog must not round the item.
    bool countEdited = false;
    bool sizeEdited = false;
    bool unitEdited = false;

    // The comparison is exact apart from outer blanks: " kg " ticks the kg chip, "KG" ticks none.
    // A unit outside the choices leaves all chips unticked.
    void redrawChips()
    {
        const QString typed = trimBlanks(unit->text());
        for (Chip* chip : chips)
            chip->setChecked(chip->text() == typed);
    }

    // With a stored size of 1.26, changing the count to 2 reports 2 and 1.26, since the size text
    // "1.3" is not read. An edited flag is never reset, so from its first change on a field's text
    // decides, and emptying it reports none.
    void report(ItemQuantityField* owner)
    {
        if (countEdited)
            value.itemCount = parseCount(count->text());
        if (sizeEdited)
            value.size = parseSize(size->text());
        if (unitEdited)
            value.sizeUnit = parseUnit(unit->text());
        // The signal passes a reference, so a copy is sent: a slot that edits a field again
        // changes the stored value but not the one being delivered.
        const ShoppingItemQty reported = value;
        emit owner->quantityChanged(reported);
    }
};

const QStringList& ItemQuantityField::unitChoices()
{
    static const QStringList units {QStringLiteral("g"), QStringLiteral("kg"), QStringLiteral("ml"), QStringLiteral("l"),
        QStringLiteral("oz"), QStringLiteral("lb"), QStringLiteral("cup"), QStringLiteral("tbsp"), QStringLiteral("tsp"),
        QStringLiteral("pkt"), QStringLiteral("can"), QStringLiteral("each")};
    return units;
}

ItemQuantityField::ItemQuantityField(
    std::optional<qint64> count, std::optional<double> size, std::optional<QString> unit, QWidget* parent)
    : QWidget(parent)
    , d_(new Impl)
{
    d_->value = ShoppingItemQty {count, size, unit};

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    d_->count = new QLineEdit(this);
    d_->count->setObjectName(QStringLiteral("quantityCount"));
    d_->count->setPlaceholderText(QStringLiteral("Count"));
    d_->count->setAccessibleName(QStringLiteral("Count"));
    d_->count->setToolTip(QStringLiteral("Count"));
    d_->count->setFixedWidth(65);
    // No minus sign can be typed, but the number of digits is not limited; parseCount deals with
    // the overflow.
    d_->count->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), d_->count));
    d_->count->setInputMethodHints(Qt::ImhDigitsOnly);

    auto* times = new QLabel(QStringLiteral("\u00d7"), this);

    d_->size = new QLineEdit(this);
    d_->size->setObjectName(QStringLiteral("quantitySize"));
    d_->size->setPlaceholderText(QStringLiteral("Size"));
    d_->size->setAccessibleName(QStringLiteral("Size"));
    d_->size->setToolTip(QStringLiteral("Size"));
    d_->size->setFixedWidth(80);
    // This filters characters, not form: "1..2" can be typed and is turned into none by parseSize.
    d_->size->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")), d_->size));
    d_->size->setInputMethodHints(Qt::ImhFormattedNumbersOnly);

    d_->unit = new QLineEdit(this);
    d_->unit->setObjectName(QStringLiteral("quantityUnit"));
    d_->unit->setPlaceholderText(QStringLiteral("Unit"));
    d_->unit->setAccessibleName(QStringLiteral("Unit"));
    d_->unit->setToolTip(QStringLiteral("Unit"));

    row->addWidget(d_->count);
    row->addWidget(times);
    row->addWidget(d_->size);
    row->addWidget(d_->unit, 1);
    column->addLayout(row);

    // A count below 1 or a size not above 0 leaves its field empty, yet the stored value keeps it:
    // a count of 0 is still reported as 0 until the count is edited.
    if (count && *count >= 1)
        d_->count->setText(QString::number(*count));
    if (size && *size > 0)
        d_->size->setText(shoppingSizeText(*size));
    if (unit)
        d_->unit->setText(*unit);

    auto* chips = new WrapRow(6, this);
    chips->setObjectName(QStringLiteral("quantityUnitChips"));
    for (const QString& choice : unitChoices()) {
        auto* chip = new ChoiceChip(choice);
        chip->setObjectName(QStringLiteral("unitChip_") + choice);
        chips->add(chip);
        d_->chips.push_back(chip);
        // The choice is judged by the unit text, as the click has already flipped the chip's own
        // state. With "g" in the field, tapping g empties it and tapping kg replaces it with "kg".
        // clicked is not emitted by setChecked, so redrawing the chips does not lead back here.
        connect(chip, &QAbstractButton::clicked, this, [this, choice] {
            const bool selected = trimBlanks(d_->unit->text()) == choice;
            // The click toggled the chip; the unit text decides its look
            // again once it changes.
            d_->unit->setText(selected ? QString() : choice);
            d_->unit->setCursorPosition(d_->unit->text().size());
        });
    }
    column->addWidget(chips);

    // The unit text was set before textChanged was connected, so the first ticking has to be done
    // by hand.
    d_->redrawChips();

    // Connected after the initial texts, so that only the person's changes
    // (or a chip's) replace the stored values.
    connect(d_->count, &QLineEdit::textChanged, this, [this] {
        d_->countEdited = true;
        d_->report(this);
    });
    connect(d_->size, &QLineEdit::textChanged, this, [this] {
        d_->sizeEdited = true;
        d_->report(this);
    });
    connect(d_->unit, &QLineEdit::textChanged, this, [this] {
        d_->unitEdited = true;
        d_->redrawChips();
        d_->report(this);
    });
}

// Impl holds plain pointers to the fields; the widgets themselves are children and go with the
// QWidget base.
ItemQuantityField::~ItemQuantityField() { delete d_; }

ShoppingItemQty ItemQuantityField::value() const { return d_->value; }
QLineEdit* ItemQuantityField::countField() const { return d_->count; }
QLineEdit* ItemQuantityField::sizeField() const { return d_->size; }
QLineEdit* ItemQuantityField::unitField() const { return d_->unit; }

} // namespace orvello
