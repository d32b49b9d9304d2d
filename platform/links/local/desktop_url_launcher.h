#pragma once

#include "platform/links/url_launcher.h"

#include <functional>

namespace platform {

class DesktopUrlLauncher final : public UrlLauncher {
public:
    // `opener` hands the link to the desktop; QDesktopServices::openUrl when
    // not given (tests pass their own).
    using Opener = std::function<bool(const QUrl&)>;
    explicit DesktopUrlLauncher(Opener opener = {});

    bool canLaunch(const QUrl& url) const override;
    QCoro::Task<void> launch(QUrl url) override;

private:
    Opener opener_;
};

} // namespace platform
