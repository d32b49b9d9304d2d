#pragma once

#include <QByteArrayView>
#include <QFileDevice>
#include <QSaveFile>
#include <QString>

#include <optional>

namespace platform {

// What the app keeps in its data folder (accounts, documents, mail with
// codes in it, tokens, stored files) is for the user alone, whatever the
// umask.
inline constexpr QFileDevice::Permissions kPrivateFilePermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

struct AtomicFileOptions {
    // Set on the temporary file before the first byte goes in, so a secret
    // is never readable by others even for a moment; the rename keeps it.
    // When none is given, a file under the private folder (see
    // setPrivateFolder) gets kPrivateFilePermissions.
    std::optional<QFileDevice::Permissions> permissions = std::nullopt;
    // Creates the folder the file goes in when it is missing (0700 under
    // the private folder).
    bool makeFolder = true;
};

// A file written beside its target and renamed over it only once complete:
// a reader sees the old contents or the new ones, never a part, and a
// failed write leaves the old file as it was. Abandoned unless committed.
class AtomicFile {
public:
    explicit AtomicFile(const QString& path, AtomicFileOptions options = {});
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Each returns false on failure, with the reason in errorString(); once
    // one fails the others do nothing and the target is not touched.
    bool open();
    bool write(QByteArrayView bytes);
    bool commit();

    QString path() const { return file_.fileName(); }
    QString errorString() const { return error_; }

private:
    bool fail(const QString& error);

    QSaveFile file_;
    AtomicFileOptions options_;
    QString error_;
    bool failed_ = false;
};

// Makes every file written under `folder` (and each folder made for one)
// the user's alone unless its options name permissions, so the services
// that keep files in the data folder need not each ask. Set at start-up
// for the data folder; an empty string turns it off.
void setPrivateFolder(const QString& folder);

// Creates `path` and whichever of its parents are missing, each 0700.
// Folders that already exist are left as they are. False when it cannot.
[[nodiscard]] bool makePrivateFolder(const QString& path);

// The whole write in one call: an empty string when written, else why not.
[[nodiscard]] QString writeFileAtomically(const QString& path, QByteArrayView bytes, const AtomicFileOptions& options = {});

// A seam for tests: the next `count` atomic writes to a path containing
// `pathPart` (any path when empty) fail at commit, as a full disk would,
// after their bytes went to the temporary file.
void failNextFileWrites(int count = 1, const QString& pathPart = {});
// Disarms what failNextFileWrites left.
void clearFileWriteFaults();

} // namespace platform
