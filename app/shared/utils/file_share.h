#pragma once

// The desktop's stand-ins for a phone's share sheet and file picker.
//
// Sharing a file asks where to keep a copy (the file's name in the home
// folder is suggested) and copies it there; picking asks for one file to
// read. Tests replace both dialogs through the set…Handler functions.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace orvello {

struct ShareRequest {
    QString path;     // the file to hand out
    QString mimeType; // "text/csv", "application/pdf", "application/json"
    QString subject;  // the name it is offered under
};

// False when the person cancelled; throws std::runtime_error when the copy
// cannot be written.
QCoro::Task<bool> shareFile(ShareRequest request);
// Writes `bytes` into the share folder under `fileName`, then shares it.
QCoro::Task<bool> shareBytes(QByteArray bytes, QString fileName, QString mimeType);
// The temporary folder exports are written to before they are shared.
QString shareFolder();
// Writes `bytes` into the share folder under `fileName` (no folder part is
// kept) and returns the path; throws std::runtime_error on failure.
QString writeShareFile(const QString& fileName, const QByteArray& bytes);

struct PickedFile {
    QString name;                    // the file's name, without folders
    QString path;                    // where it lies
    std::optional<QByteArray> bytes; // its content when the picker read it
};

// One file whose extension is one of `extensions` ("csv"); none when the
// person cancelled. Throws std::runtime_error when the file cannot be read.
QCoro::Task<std::optional<PickedFile>> pickFile(QStringList extensions);
// The picked file's content: its bytes, else the file at its path.
QByteArray pickedFileContent(const PickedFile& file);

// Replace the dialogs; an empty function restores them. Each returns the
// handler it replaced.
using ShareHandler = std::function<bool(const ShareRequest& request)>;
ShareHandler setShareHandler(ShareHandler handler);
using PickHandler = std::function<std::optional<PickedFile>(const QStringList& extensions)>;
PickHandler setPickHandler(PickHandler handler);

} // namespace orvello
