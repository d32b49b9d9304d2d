/*
 * Declares the local device services, which keep the version string and own the temporary folder.
 */
#pragma once

#include "platform/device/device_services.h"

#include <QTemporaryDir>

#include <memory>

namespace platform {

class LocalDeviceServices final : public DeviceServices {
public:
    // `applicationVersion` as the host has it, "1.0.0+35".
    explicit LocalDeviceServices(QString applicationVersion);
    ~LocalDeviceServices() override;

    QCoro::Task<std::optional<QString>> clipboardText() override;
    QCoro::Task<void> setClipboardText(QString text) override;
    QString version() const override;
    QString buildNumber() const override;
    QString temporaryDirectory() override;

private:
    QString applicationVersion_;
    // Null until temporaryDirectory() first succeeds; destroying it removes the folder, so paths
    // handed out must not outlive this object.
    std::unique_ptr<QTemporaryDir> temp_;
};

} // namespace platform
