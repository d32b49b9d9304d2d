#pragma once

#include <QObject>
#include <QUrl>

#include <optional>

namespace platform {

// Links of the program's own scheme (orvello://…): the one the program was
// started with, and those handed to it while it runs (a second start of the
// program passes its link here and exits).
class AppLinks : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kScheme = "orvello";

    using QObject::QObject;
    ~AppLinks() override = default;

    virtual std::optional<QUrl> initialLink() const = 0;

signals:
    void linkReceived(const QUrl& link);
};

} // namespace platform
