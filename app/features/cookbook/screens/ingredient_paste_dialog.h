#pragma once

#include "app/features/cookbook/models/recipe.h"
#include "app/features/cookbook/services/recipe_parser.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace orvello {

struct IngredientPasteResult {
    bool replace = false;
    // Numbered on from where they will stand: 0 when replacing, else after
    // the existing ingredients.
    std::vector<RecipeIngredient> toAdd {};
};

// The paste dialog's parsing and its answer, with no widget.
class IngredientPasteState {
public:
    // The section value of "None": every line without a section.
    static const QString kNoSection;

    struct SectionOption {
        QString label {};
        // None for "Auto (from text)": the headings in the text decide.
        std::optional<QString> value {};
    };

    IngredientPasteState(int existingCount, const std::optional<QString>& formSection, const QStringList& sectionChoices);

    // "Auto (from text)", "None", then the choices handed in.
    const std::vector<SectionOption>& sectionOptions() const { return options_; }
    int sectionIndex() const { return sectionIndex_; }
    // Parses again; out-of-range indices are ignored.
    void chooseSection(int index);

    // Parses again.
    void setText(const QString& text);
    const QString& text() const { return text_; }
    const std::vector<ParsedIngredient>& parsed() const { return parsed_; }

    // "3 ingredients parsed:"; only shown with at least one.
    QString parsedCountText() const;
    // "Replace existing 4 ingredients"; none when the list is empty.
    std::optional<QString> replaceLabel() const;
    bool replace() const { return replace_; }
    void setReplace(bool replace) { replace_ = replace; }
    // "Add 3 ingredients", or "Add" while nothing was parsed.
    QString addButtonText() const;
    bool canAdd() const { return !parsed_.empty(); }
    // None while nothing was parsed.
    std::optional<IngredientPasteResult> result() const;

private:
    void parse();

    int existingCount_ = 0;
    std::vector<SectionOption> options_;
    int sectionIndex_ = 0;
    QString text_;
    std::vector<ParsedIngredient> parsed_;
    bool replace_ = false;
};

// "Import ingredients from text": one ingredient a line, with headings.
class IngredientPasteDialog : public QDialog {
    Q_OBJECT
public:
    IngredientPasteDialog(int existingCount, const std::optional<QString>& formSection,
        const QStringList& sectionChoices, QWidget* parent = nullptr);

    const IngredientPasteState& state() const { return state_; }
    QPlainTextEdit* textField() const { return text_; }
    QComboBox* sectionBox() const { return section_; }
    QCheckBox* replaceBox() const { return replace_; }
    QPushButton* addButton() const { return add_; }
    // Set once the add button closed the dialog.
    const std::optional<IngredientPasteResult>& chosen() const { return chosen_; }

    // Modal; the ingredients to add, or none when cancelled.
    static std::optional<IngredientPasteResult> ask(QWidget* parent, int existingCount,
        const std::optional<QString>& formSection, const QStringList& sectionChoices);

private:
    void refresh();

    IngredientPasteState state_;
    QPlainTextEdit* text_ = nullptr;
    QLabel* count_ = nullptr;
    QWidget* preview_ = nullptr;
    QVBoxLayout* previewRows_ = nullptr;
    QComboBox* section_ = nullptr;
    QCheckBox* replace_ = nullptr;
    QPushButton* add_ = nullptr;
    std::optional<IngredientPasteResult> chosen_;
};

} // namespace orvello
