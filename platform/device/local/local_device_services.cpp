/*
 * Implements the device services on Qt's clipboard, a version string split at its plus sign, and a
 * temporary folder made on demand. The clipboard methods are coroutines that never suspend; an
 * error thrown in one reaches the caller when the task is awaited.
 */
#include "platform/device/local/local_device_services.h"

#include "platform/core/service_error.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>

namespace platform {

LocalDeviceServices::LocalDeviceServices(QString applicationVersion)
    : applicationVersion_(std::move(applicationVersion))
{
}

LocalDeviceServices::~LocalDeviceServices() = default;

QCoro::Task<std::optional<QString>> LocalDeviceServices::clipboardText()
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    // Both the clipboard and its data may be null; either counts as no text.
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    if (!data || !data->hasText())
        co_return std::nullopt;
    co_return std::optional<QString>(data->text());
}

QCoro::Task<void> LocalDeviceServices::setClipboardText(QString text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        throw ServiceError(QStringLiteral("unavailable"), QStringLiteral("there is no clipboard"));
    clipboard->setText(text);
    co_return;
}

QString LocalDeviceServices::version() const
{
    // Without a plus sign the whole string is the version.
    return applicationVersion_.section(u'+', 0, 0);
}

QString LocalDeviceServices::buildNumber() const
{
    // Takes everything after the first plus sign, so "1.0.0+35+x" would give "35+x".
    return applicationVersion_.contains(u'+') ? applicationVersion_.section(u'+', 1) : QString();
}

QString LocalDeviceServices::temporaryDirectory()
{
    if (!temp_) {
        // A fresh private folder, not a fixed name in the shared /tmp that
        // another user could have made first.
        auto dir = std::make_unique<QTemporaryDir>(QDir(QDir::tempPath()).filePath(QStringLiteral("orvello-XXXXXX")));
        if (!dir->isValid())
            throw ServiceError(QStringLiteral("unavailable"),
                               QStringLiteral("cannot make a temporary folder: %1").arg(dir->errorString()));
        // Stored only once valid, so after a failure the next call tries again; after a success
        // every call returns the same path.
        temp_ = std::move(dir);
    }
    return temp_->path();
}

} // namespace platform
