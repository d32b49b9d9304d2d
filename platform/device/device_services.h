#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace platform {

// Small things of the device: the clipboard, the program's version and a
// folder for temporary files.
class DeviceServices {
public:
    virtual ~DeviceServices() = default;

    // None when the clipboard holds no text.
    virtual QCoro::Task<std::optional<QString>> clipboardText() = 0;
    virtual QCoro::Task<void> setClipboardText(QString text) = 0;

    // "1.0.0" of "1.0.0+35".
    virtual QString version() const = 0;
    // "35" of "1.0.0+35"; empty when the version has no build number.
    virtual QString buildNumber() const = 0;

    // A folder only this user can read, made on first use and removed when
    // the program ends. Throws platform::ServiceError "unavailable" when it
    // cannot be made.
    virtual QString temporaryDirectory() = 0;
};

} // namespace platform
