/*
 * Shows one recipe quantity converted to a unit the user picks. ConversionState holds the numbers
 * and texts with no widget, and the dialog only mirrors it: a change in the combo box goes to
 * chooseTarget(), then refresh() reads everything back. Nothing is cached, so each text is worked
 * out anew from the quantity, the units and the name. Apply stores the result before it accepts,
 * and ask() runs the whole exchange modally and hands that result to the caller.
 */
#include "app/features/cookbook/screens/conversion_dialog.h"

#include "app/features/cookbook/screens/recipe_dialog_layout.h"
#include "app/features/cookbook/services/recipe_unit_service.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/widgets/app_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvello {

ConversionState::ConversionState(double qty, QString unit, QString name, QStringList targetUnits)
    : qty_(qty)
    , unit_(std::move(unit))
    , name_(std::move(name))
    , targetUnits_(std::move(targetUnits))
{
}

void ConversionState::chooseTarget(int index)
{
    // A combo box reports -1 when nothing is selected; the earlier choice then stays.
    if (index >= 0 && index < targetUnits_.size())
        targetIndex_ = index;
}

std::optional<QString> ConversionState::target() const
{
    // With an empty unit list the index is still 0, and 0 >= 0 gives none here instead of reading
    // past the end.
    if (targetIndex_ < 0 || targetIndex_ >= targetUnits_.size())
        return std::nullopt;
    return targetUnits_.at(targetIndex_);
}

QString ConversionState::headline() const
{
    // With no name the text stops after the unit, as in "2 cup", without trailing spaces.
    QString text = RecipeUnitService::fmtQty(qty_) + QLatin1Char(' ') + unit_;
    if (!name_.isEmpty())
        text += QStringLiteral("  ") + name_;
    return text;
}

std::optional<ConversionResult> ConversionState::result() const
{
    const std::optional<QString> to = target();
    if (!to)
        return std::nullopt;
    // An empty name is passed on as no name at all, so convert() is not asked to look up an empty
    // ingredient.
    const std::optional<QString> name = name_.isEmpty() ? std::nullopt : std::optional<QString>(name_);
    const std::optional<double> qty = RecipeUnitService::convert(qty_, unit_, *to, name);
    if (!qty)
        return std::nullopt;
    return ConversionResult {*qty, *to};
}

QString ConversionState::resultText() const
{
    // The failure text covers every case in which result() is none, an empty unit list included.
    const std::optional<ConversionResult> r = result();
    if (!r)
        return QStringLiteral("Cannot convert \u2014 ingredient density unknown");
    return QStringLiteral("= ") + RecipeUnitService::fmtQty(r->qty) + QLatin1Char(' ') + r->unit;
}

std::optional<QString> ConversionState::densityText() const
{
    const std::optional<ConversionResult> r = result();
    // A conversion within one unit group needs no density, so the estimate line is for crossing
    // groups only. The result is tested first because its unit is read next.
    if (!r || RecipeUnitService::unitGroup(unit_) == RecipeUnitService::unitGroup(r->unit))
        return std::nullopt;
    return QStringLiteral("Density estimate based on: ") + name_;
}

ConversionDialog::ConversionDialog(
    double qty, const QString& unit, const QString& name, const QStringList& targetUnits, QWidget* parent)
    : QDialog(defaultDialogParent(parent))
    , state_(qty, unit, name, targetUnits)
{
    QVBoxLayout* layout = beginRecipeDialog(this, QStringLiteral("Convert unit"), 16);
    setMinimumWidth(340);
    setMaximumWidth(480);

    // The name is the user's own text: never markup.
    auto* headline = new QLabel(state_.headline(), this);
    headline->setObjectName(QStringLiteral("conversionHeadline"));
    headline->setTextFormat(Qt::PlainText);
    headline->setWordWrap(true);
    setTextStyle(headline, TextRole::titleMedium);
    layout->addWidget(headline);

    auto* targetRow = new QHBoxLayout;
    targetRow->setSpacing(12);
    targetRow->addWidget(new QLabel(QStringLiteral("Convert to:"), this));
    target_ = new QComboBox(this);
    target_->setObjectName(QStringLiteral("conversionTarget"));
    // Filling the box selects its first entry, which matches the state's initial index 0. The
    // change signal is connected only further down, so the closing refresh() does the first
    // display.
    target_->addItems(state_.targetUnits());
    target_->setMinimumWidth(140);
    targetRow->addWidget(target_);
    targetRow->addStretch(1);
    layout->addLayout(targetRow);

    result_ = new QLabel(this);
    result_->setObjectName(QStringLiteral("conversionResult"));
    result_->setTextFormat(Qt::PlainText);
    result_->setWordWrap(true);
    layout->addWidget(result_);

    density_ = new QLabel(this);
    density_->setObjectName(QStringLiteral("conversionDensity"));
    density_->setTextFormat(Qt::PlainText);
    density_->setWordWrap(true);
    setTextStyle(density_, TextRole::bodySmall);
    setTextTone(density_, TextTone::muted);
    layout->addWidget(density_);

    apply_ = addRecipeDialogButtons(this, layout, QStringLiteral("Apply"), QStringLiteral("conversionApply"));

    // The result is worked out again at the click, so it belongs to the unit now chosen. chosen_
    // must be set before accept(), because ask() reads it as soon as exec() returns.
    connect(apply_, &QPushButton::clicked, this, [this] {
        chosen_ = state_.result();
        if (chosen_)
            accept();
    });
    connect(target_, &QComboBox::currentIndexChanged, this, [this](int index) {
        state_.chooseTarget(index);
        refresh();
    });
    refresh();
}

void ConversionDialog::refresh()
{
    const bool converted = state_.result().has_value();
    result_->setText(state_.resultText());
    // Both branches set role, tone and style sheet, since the same label switches between a bold
    // figure and an italic notice as the target changes.
    if (converted) {
        setTextStyle(result_, TextRole::headlineSmall);
        setTextTone(result_, TextTone::primary);
        result_->setStyleSheet(QStringLiteral("font-weight: bold; font-style: normal;"));
    } else {
        setTextStyle(result_, TextRole::bodySmall);
        setTextTone(result_, TextTone::muted);
        result_->setStyleSheet(QStringLiteral("font-style: italic;"));
    }
    const std::optional<QString> density = state_.densityText();
    density_->setText(density.value_or(QString()));
    // Hidden rather than left empty, so the label takes no room in the layout.
    density_->setVisible(density.has_value());
    // Without a result the button is neither shown nor the default, so there is nothing to apply.
    apply_->setVisible(converted);
    apply_->setDefault(converted);
}

std::optional<ConversionResult> ConversionDialog::ask(
    QWidget* parent, double qty, const QString& unit, const QString& name, const QStringList& targetUnits)
{
    ConversionDialog dialog(qty, unit, name, targetUnits, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.chosen();
}

} // namespace orvello
