#include "app/features/cookbook/screens/ingredient_paste_dialog.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/app_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace orvello {

namespace {

    // "1 ingredient", "3 ingredients".
    QString pasteDialogIngredientCount(qsizetype count)
    {
        return QString::number(count) + (count == 1 ? QStringLiteral(" ingredient") : QStringLiteral(" ingredients"));
    }

    // The longest line, colon included, that still reads as a heading.
    constexpr qsizetype kPasteHeadingMaxLength = 40;

} // namespace

const QString IngredientPasteState::kNoSection = QStringLiteral("__none__");

IngredientPasteState::IngredientPasteState(
    int existingCount, const std::optional<QString>& formSection, const QStringList& sectionChoices)
    : existingCount_(existingCount)
{
    options_.push_back({QStringLiteral("Auto (from text)"), std::nullopt});
    options_.push_back({QStringLiteral("None"), kNoSection});
    for (const QString& choice : sectionChoices)
        options_.push_back({choice, choice});
    if (formSection) {
        const auto at = std::find_if(
            options_.begin() + 2, options_.end(), [&formSection](const SectionOption& o) { return o.value == formSection; });
        // A form section the caller left out of the choices is still the
        // one to start at.
        if (at == options_.end()) {
            options_.push_back({*formSection, *formSection});
            sectionIndex_ = static_cast<int>(options_.size()) - 1;
        } else {
            sectionIndex_ = static_cast<int>(at - options_.begin());
        }
    }
}

void IngredientPasteState::chooseSection(int index)
{
    if (index < 0 || index >= static_cast<int>(options_.size()))
        return;
    sectionIndex_ = index;
    parse();
}

void IngredientPasteState::setText(const QString& text)
{
    text_ = text;
    parse();
}

void IngredientPasteState::parse()
{
    parsed_.clear();
    if (text_.trimmed().isEmpty())
        return;
    const std::optional<QString>& chosen = options_.at(sectionIndex_).value;
    QString text = text_;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    std::optional<QString> heading;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        if (line.endsWith(QLatin1Char(':')) && line.size() <= kPasteHeadingMaxLength) {
            heading = line.chopped(1).trimmed();
            continue;
        }
        std::optional<QString> section = heading;
        if (chosen)
            section = *chosen == kNoSection ? std::nullopt : chosen;
        if (std::optional<ParsedIngredient> ingredient = RecipeParser::parseIngredientLine(line, section))
            parsed_.push_back(std::move(*ingredient));
    }
}

QString IngredientPasteState::parsedCountText() const
{
    return pasteDialogIngredientCount(static_cast<qsizetype>(parsed_.size())) + QStringLiteral(" parsed:");
}

std::optional<QString> IngredientPasteState::replaceLabel() const
{
    if (existingCount_ <= 0)
        return std::nullopt;
    return QStringLiteral("Replace existing ") + pasteDialogIngredientCount(existingCount_);
}

QString IngredientPasteState::addButtonText() const
{
    if (parsed_.empty())
        return QStringLiteral("Add");
    return QStringLiteral("Add ") + pasteDialogIngredientCount(static_cast<qsizetype>(parsed_.size()));
}

std::optional<IngredientPasteResult> IngredientPasteState::result() const
{
    if (parsed_.empty())
        return std::nullopt;
    const bool replacing = replace_ && existingCount_ > 0;
    const int base = replacing ? 0 : existingCount_;
    IngredientPasteResult result;
    result.replace = replacing;
    for (std::size_t i = 0; i < parsed_.size(); ++i)
        result.toAdd.push_back(parsed_[i].toRecipeIngredient(base + static_cast<int>(i)));
    return result;
}

IngredientPasteDialog::IngredientPasteDialog(
    int existingCount, const std::optional<QString>& formSection, const QStringList& sectionChoices, QWidget* parent)
    : QDialog(defaultDialogParent(parent))
    , state_(existingCount, formSection, sectionChoices)
{
    setObjectName(QStringLiteral("AppDialog"));
    setWindowTitle(QStringLiteral("Import ingredients from text"));
    setModal(true);
    setMinimumWidth(420);
    setMaximumWidth(560);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(12);

    auto* title = new QLabel(windowTitle(), this);
    setTextStyle(title, TextRole::headlineSmall);
    layout->addWidget(title);

    auto* intro = new QLabel(QStringLiteral("Paste an ingredient list \u2014 one per line. Lines ending with \":\" are "
                                            "treated as section headings."),
        this);
    intro->setWordWrap(true);
    setTextStyle(intro, TextRole::bodyMedium);
    layout->addWidget(intro);

    text_ = new QPlainTextEdit(this);
    text_->setObjectName(QStringLiteral("pasteText"));
    text_->setPlaceholderText(
        QStringLiteral("2 cups plain flour\n1 tsp baking powder\n3 eggs, beaten\n200 ml milk"));
    const int lineHeight = QFontMetrics(text_->font()).lineSpacing();
    const int frame = 2 * text_->frameWidth() + 12;
    text_->setMinimumHeight(4 * lineHeight + frame);
    text_->setMaximumHeight(7 * lineHeight + frame);
    layout->addWidget(text_);

    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("pasteCount"));
    setTextStyle(count_, TextRole::titleSmall);
    count_->setStyleSheet(QStringLiteral("font-weight: bold;"));
    layout->addWidget(count_);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("pastePreview"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMaximumHeight(200);
    scroll->setStyleSheet(QStringLiteral("#pastePreview { border: 1px solid %1; border-radius: 8px; }")
                              .arg(cssColor(AppThemes::current().colors.outlineVariant)));
    auto* rows = new QWidget(scroll);
    previewRows_ = new QVBoxLayout(rows);
    previewRows_->setContentsMargins(8, 8, 8, 8);
    previewRows_->setSpacing(4);
    scroll->setWidget(rows);
    preview_ = scroll;
    layout->addWidget(preview_);

    auto* sectionRow = new QHBoxLayout;
    sectionRow->setSpacing(12);
    sectionRow->addWidget(new QLabel(QStringLiteral("Section:"), this));
    section_ = new QComboBox(this);
    section_->setObjectName(QStringLiteral("pasteSection"));
    section_->setMinimumWidth(180);
    for (const IngredientPasteState::SectionOption& option : state_.sectionOptions())
        section_->addItem(option.label);
    section_->setCurrentIndex(state_.sectionIndex());
    sectionRow->addWidget(section_);
    sectionRow->addStretch(1);
    layout->addLayout(sectionRow);

    replace_ = new QCheckBox(state_.replaceLabel().value_or(QString()), this);
    replace_->setObjectName(QStringLiteral("pasteReplace"));
    replace_->setVisible(state_.replaceLabel().has_value());
    layout->addWidget(replace_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setAutoDefault(false);
    setButtonVariant(cancel, ButtonVariant::text);
    buttons->addWidget(cancel);
    add_ = new QPushButton(this);
    add_->setObjectName(QStringLiteral("pasteAdd"));
    add_->setAutoDefault(false);
    setButtonVariant(add_, ButtonVariant::filled);
    buttons->addWidget(add_);
    layout->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(add_, &QPushButton::clicked, this, [this] {
        chosen_ = state_.result();
        if (chosen_)
            accept();
    });
    connect(replace_, &QCheckBox::toggled, this, [this](bool on) { state_.setReplace(on); });
    connect(section_, &QComboBox::currentIndexChanged, this, [this](int index) {
        state_.chooseSection(index);
        refresh();
    });
    connect(text_, &QPlainTextEdit::textChanged, this, [this] {
        state_.setText(text_->toPlainText());
        refresh();
    });
    text_->setFocus();
    refresh();
}

void IngredientPasteDialog::refresh()
{
    const std::vector<ParsedIngredient>& parsed = state_.parsed();
    const bool any = !parsed.empty();
    count_->setText(state_.parsedCountText());
    count_->setVisible(any);
    preview_->setVisible(any);
    while (QLayoutItem* item = previewRows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QWidget* rows = previewRows_->parentWidget();
    for (const ParsedIngredient& ingredient : parsed) {
        auto* row = new QWidget(rows);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        line->addWidget(iconLabel(QStringLiteral("check"), 16, AppThemes::current().colors.primary, row));
        auto* summary = new QLabel(ingredient.displaySummary(), row);
        summary->setTextFormat(Qt::PlainText);
        summary->setWordWrap(true);
        setTextStyle(summary, TextRole::bodyMedium);
        line->addWidget(summary, 1);
        if (ingredient.section) {
            auto* section = new QLabel(*ingredient.section, row);
            section->setTextFormat(Qt::PlainText);
            setTextStyle(section, TextRole::bodySmall);
            setTextTone(section, TextTone::muted);
            line->addWidget(section);
        }
        previewRows_->addWidget(row);
    }
    previewRows_->addStretch(1);
    add_->setText(state_.addButtonText());
    add_->setEnabled(state_.canAdd());
}

std::optional<IngredientPasteResult> IngredientPasteDialog::ask(
    QWidget* parent, int existingCount, const std::optional<QString>& formSection, const QStringList& sectionChoices)
{
    IngredientPasteDialog dialog(existingCount, formSection, sectionChoices, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.chosen();
}

} // namespace orvello
