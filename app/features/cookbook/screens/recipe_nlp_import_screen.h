#pragma once

#include "app/features/cookbook/repositories/recipe_repository.h"

#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;

namespace orvello {

class AppHeader;
class RecipeNlpImportState;
class Spinner;

// Makes a recipe from text that exists elsewhere: pasted text, a web page or
// a photo. Each ends in the editor on the parsed, unsaved recipe.
class RecipeNlpImportScreen : public QWidget {
    Q_OBJECT
public:
    // The repository and flag are handed to the editor unchanged (none: the
    // cook book's).
    explicit RecipeNlpImportScreen(std::optional<RecipeRepository> repo = std::nullopt, bool isCocktail = false,
        QWidget* parent = nullptr);
    ~RecipeNlpImportScreen() override;

    RecipeNlpImportState* state() const { return state_; }

    // The parts a test (or the screenshots) reach.
    AppHeader* header() const { return header_; }
    QTabBar* tabBar() const { return tabs_; }
    QStackedWidget* pages() const { return pages_; }
    QPlainTextEdit* pasteField() const { return paste_; }
    QPushButton* loadTemplateButton() const { return loadTemplate_; }
    QPushButton* parseButton() const { return parse_; }
    QLineEdit* addressField() const { return address_; }
    QLabel* addressErrorLabel() const { return addressError_; }
    QPushButton* fetchButton() const { return fetch_; }
    Spinner* fetchSpinner() const { return fetchSpinner_; }
    QPushButton* cameraButton() const { return camera_; }
    QPushButton* galleryButton() const { return gallery_; }
    QWidget* pictureView() const { return picture_; }
    QWidget* recognisingRow() const { return recognising_; }
    QWidget* extractedTextBox() const { return extracted_; }

private:
    void build();
    QWidget* buildPasteTab();
    QWidget* buildWebTab();
    QWidget* buildPhotoTab();
    void refresh();
    void refreshTexts();

    RecipeNlpImportState* state_ = nullptr;
    AppHeader* header_ = nullptr;
    QTabBar* tabs_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QPlainTextEdit* paste_ = nullptr;
    QPushButton* loadTemplate_ = nullptr;
    QPushButton* parse_ = nullptr;
    QLineEdit* address_ = nullptr;
    QLabel* addressError_ = nullptr;
    QPushButton* fetch_ = nullptr;
    Spinner* fetchSpinner_ = nullptr;
    QPushButton* camera_ = nullptr;
    QPushButton* gallery_ = nullptr;
    QWidget* picture_ = nullptr;
    QWidget* recognising_ = nullptr;
    QWidget* extracted_ = nullptr;
    QLabel* extractedHeading_ = nullptr;
};

} // namespace orvello
