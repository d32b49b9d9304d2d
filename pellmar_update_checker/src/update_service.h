#pragma once

#include "update_status.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace pellmar {

// Watches for new versions of the installed program: one check when the
// app starts and one every four hours after that. The check against the
// published version file arrives with the update checker itself; until then
// a check finds nothing.
class UpdateService : public QObject {
    Q_OBJECT
public:
    static UpdateService& instance();
    explicit UpdateService(QObject* parent = nullptr);

    static constexpr std::chrono::seconds checkInterval{14400};

    // The first call runs the first check and starts the periodic one;
    // later calls do nothing. A failed check changes nothing and is not
    // reported.
    QCoro::Task<> init();

    bool isStarted() const { return started_; }
    int checksRun() const { return checksRun_; }

    // The four values the banner follows; each setter notifies through
    // changed() only when the value differs.
    UpdateStatus status() const { return status_; }
    bool forced() const { return forced_; }
    // 0.0-1.0 while a download runs.
    std::optional<double> progress() const { return progress_; }
    std::optional<QString> error() const { return error_; }
    void setStatus(UpdateStatus status);
    void setForced(bool forced);
    void setProgress(std::optional<double> progress);
    void setError(std::optional<QString> error);

    // The banner's and the forced dialog's action. Until a check has read
    // the release feed there is nothing to install, which it says.
    QCoro::Task<> performUpdate();

signals:
    void changed();

private:
    QCoro::Task<> check();

    UpdateStatus status_ = UpdateStatus::upToDate;
    bool forced_ = false;
    std::optional<double> progress_;
    std::optional<QString> error_;

    bool started_ = false;
    int checksRun_ = 0;
    QTimer timer_;
};

} // namespace pellmar
