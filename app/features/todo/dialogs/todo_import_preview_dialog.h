#pragma once

#include "app/features/todo/services/todo_io_service.h"
#include "app/shared/widgets/app_dialog.h"

#include <QList>

class QLabel;
class QPushButton;

namespace orvello {

class Chip;

// What a picked CSV file holds, before its tasks are added to a list:
// its task count and name, the first eight titles and how many more follow.
// Closes with true to import, false to cancel.
class TodoImportPreviewDialog : public AppDialog {
    Q_OBJECT
public:
    static constexpr int kShownTitles = 8;

    TodoImportPreviewDialog(const QString& listName, const TodoImportResult& result, QWidget* parent = nullptr);

    // "5 tasks", "1 task".
    static QString countText(qsizetype count);
    // "+ 2 more…", or empty when every title is listed.
    static QString moreText(qsizetype count);

    Chip* countChip() const { return countChip_; }
    Chip* fileChip() const { return fileChip_; }
    QLabel* intro() const { return intro_; }
    const QList<QLabel*>& titleLabels() const { return titles_; }
    // None when every title is listed.
    QLabel* moreLabel() const { return more_; }
    QPushButton* importButton() const { return import_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    Chip* countChip_ = nullptr;
    Chip* fileChip_ = nullptr;
    QLabel* intro_ = nullptr;
    QList<QLabel*> titles_;
    QLabel* more_ = nullptr;
    QPushButton* import_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

} // namespace orvello
