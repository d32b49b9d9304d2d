#pragma once

#include "app/features/todo/screens/todo_self_export_import_state.h"

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;

namespace orvello {

class AppHeader;
class Spinner;

// The user's own lists to and from one JSON file: an Export tab and an
// Import tab with the picked file's preview.
class TodoSelfExportImportScreen : public QWidget {
    Q_OBJECT
public:
    explicit TodoSelfExportImportScreen(QWidget* parent = nullptr);
    // Takes the state.
    explicit TodoSelfExportImportScreen(TodoSelfExportImportState* state, QWidget* parent = nullptr);

    TodoSelfExportImportState& state() const { return *state_; }

    // The parts a test reaches.
    QTabBar* tabBar() const { return tabs_; }
    QPushButton* exportButton() const { return exportButton_; }
    QLabel* exportMessageLabel() const { return exportMessage_; }
    QPushButton* fileButton() const { return fileButton_; }
    // The file button's text before it is shortened to fit.
    QString fileButtonFullText() const;
    QLabel* fileErrorLabel() const { return fileError_; }
    QWidget* previewSection() const { return previewSection_; }
    QLabel* previewSummaryLabel() const { return previewSummary_; }
    // Each previewed row as "name | 3 tasks".
    QStringList previewRowTexts() const;
    QLabel* importMessageLabel() const { return importMessage_; }
    QPushButton* importButton() const { return importButton_; }

private:
    QWidget* buildExportTab();
    QWidget* buildImportTab();
    void refresh();
    void refreshPreviewRows();
    void refreshFileButton();

    TodoSelfExportImportState* state_;
    AppHeader* header_ = nullptr;
    QTabBar* tabs_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QPushButton* exportButton_ = nullptr;
    Spinner* exportSpinner_ = nullptr;
    QLabel* exportMessage_ = nullptr;
    QPushButton* fileButton_ = nullptr;
    QLabel* fileError_ = nullptr;
    QWidget* previewSection_ = nullptr;
    QLabel* previewSummary_ = nullptr;
    QVBoxLayout* previewRows_ = nullptr;
    QLabel* importMessage_ = nullptr;
    QPushButton* importButton_ = nullptr;
    Spinner* importSpinner_ = nullptr;
    // The preview the rows were last built from.
    std::optional<QJsonArray> shownPreview_;
};

} // namespace orvello
