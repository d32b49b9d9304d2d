#pragma once

#include "platform/device/file_dialogs.h"

#include <QPointer>
#include <QWidget>

namespace platform {

// The Qt file dialogs, window-modal over `parent`, or over the active window
// when none is given.
class QtFileDialogs final : public FileDialogs {
public:
    explicit QtFileDialogs(QWidget* parent = nullptr);

    QCoro::Task<QList<PickedFile>> pickFiles(OpenFileOptions options) override;
    QCoro::Task<std::optional<QString>> saveFile(SaveFileOptions options) override;
    QCoro::Task<std::optional<QString>> pickDirectory(QString title) override;

    static QString nameFilter(const QStringList& extensions);

private:
    QWidget* dialogParent() const;

    QPointer<QWidget> parent_;
};

// Answers the dialogs from a script: each call takes the next answer. For
// the app's tests, which cannot click a real dialog.
class ScriptedFileDialogs final : public FileDialogs {
public:
    // Paths to pick (empty: cancelled) for the next pickFiles.
    void answerPick(QStringList paths) { picks_.append(std::move(paths)); }
    // The path to save to (none: cancelled) for the next saveFile or
    // pickDirectory.
    void answerSave(std::optional<QString> path) { saves_.append(std::move(path)); }

    QList<OpenFileOptions> openRequests;
    QList<SaveFileOptions> saveRequests;

    QCoro::Task<QList<PickedFile>> pickFiles(OpenFileOptions options) override;
    QCoro::Task<std::optional<QString>> saveFile(SaveFileOptions options) override;
    QCoro::Task<std::optional<QString>> pickDirectory(QString title) override;

private:
    QList<QStringList> picks_;
    QList<std::optional<QString>> saves_;
};

} // namespace platform
