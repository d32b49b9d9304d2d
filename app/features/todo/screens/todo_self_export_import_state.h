#pragma once

#include "app/features/todo/services/todo_export_file.h"
#include "app/shared/services/store_access.h"

#include <QJsonArray>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace orvello {

// What the export and import screen reads and writes.
class TodoSelfExportBackend {
public:
    virtual ~TodoSelfExportBackend() = default;

    // Empty when nobody is signed in.
    virtual QString currentUserId() const = 0;
    // Every list `userId` created, each with all its task documents.
    virtual QCoro::Task<std::vector<TodoExportSource>> ownListsWithTasks(QString userId) = 0;
    virtual QCoro::Task<qint64> countOwnLists(QString userId) = 0;
    // A new list and its tasks, all or nothing.
    virtual QCoro::Task<> writeList(docstore::Map list, std::vector<docstore::Map> tasks) = 0;
};

// The backend on the app's store; `user` chooses the signed-in user for
// tests (the account service's when empty).
std::unique_ptr<TodoSelfExportBackend> makeTodoSelfExportBackend(CurrentUserId user = {});

// The screen's state and its three actions: export the user's lists to a
// shared file, pick a file to preview, and import the previewed lists.
class TodoSelfExportImportState : public QObject {
    Q_OBJECT
public:
    explicit TodoSelfExportImportState(
        std::unique_ptr<TodoSelfExportBackend> backend = makeTodoSelfExportBackend(), QObject* parent = nullptr);
    ~TodoSelfExportImportState() override;

    bool exporting() const { return exporting_; }
    const QString& exportMessage() const { return exportMessage_; }
    bool exportIsError() const { return exportIsError_; }
    const QString& pickedFileName() const { return pickedFileName_; }
    // The `todoLists` array of the picked file; none before a pick (an
    // empty array is a preview of no lists).
    const std::optional<QJsonArray>& preview() const { return preview_; }
    const QString& fileError() const { return fileError_; }
    bool importing() const { return importing_; }
    const QString& importMessage() const { return importMessage_; }
    bool importIsError() const { return importIsError_; }

    // The tasks over all previewed lists (a list without a tasks array has 0).
    int totalImportTasks() const;

    // "1 list", "2 lists".
    static QString counted(int n, const QString& word);
    // "2 lists  ·  5 tasks".
    QString previewSummary() const;
    QString exportButtonText() const;
    // "Import 2 Lists"; "Importing…" while importing.
    QString importButtonText() const;
    QString fileButtonText() const;

    // Writes every list the user created, with its tasks that are not
    // deleted, into one file and hands it out. Nothing without a user.
    QCoro::Task<> exportLists();
    // Drops the preview at once, then previews the file the user picks.
    QCoro::Task<> pickFile();
    // Checks every previewed list first, then writes each with its tasks in
    // one go, after the user's own lists. A failure keeps in the preview
    // the lists not yet written, so that trying again adds no list twice.
    QCoro::Task<> importLists();

signals:
    void changed();

private:
    std::unique_ptr<TodoSelfExportBackend> backend_;
    bool exporting_ = false;
    QString exportMessage_;
    bool exportIsError_ = false;
    QString pickedFileName_;
    std::optional<QJsonArray> preview_;
    // Counts the picks, so that an import that ends after a new pick leaves
    // the new preview alone.
    quint64 previewGeneration_ = 0;
    QString fileError_;
    bool importing_ = false;
    QString importMessage_;
    bool importIsError_ = false;
};

} // namespace orvello
