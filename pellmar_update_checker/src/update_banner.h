#pragma once

#include "update_status.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QDialog;
class QHBoxLayout;

namespace pellmar {

class UpdateService;

// What the banner shows for the service's values, kept apart from the
// widgets so the rules are tested on their own.
struct UpdateBannerView {
    enum class Kind { nothing, forcedDialog, strip };
    Kind kind = Kind::nothing;
    QString message;
    bool isError = false;
    // The action's label; empty while a download runs.
    QString actionLabel;
    // "37%" while a download runs.
    QString progressText;

    static UpdateBannerView of(UpdateStatus status, bool forced, const std::optional<double>& progress,
        const std::optional<QString>& error);
    static QString statusMessage(UpdateStatus status);
    static QString actionLabelFor(UpdateStatus status);
    static QString percentText(double progress);
};

// The strip that announces a new version, or, while the update is forced,
// the dialog that cannot be dismissed. Takes no space while up to date.
class UpdateBanner : public QWidget {
    Q_OBJECT
public:
    // The process-wide service unless one is given (tests).
    explicit UpdateBanner(QWidget* parent = nullptr, UpdateService* service = nullptr);
    ~UpdateBanner() override;

    bool forcedDialogOpen() const;
    QDialog* forcedDialog() const;

private:
    void rebuild();
    void maybeShowForcedDialog();
    void fillDialog();

    QPointer<UpdateService> service_;
    QHBoxLayout* row_ = nullptr;
    QPointer<QDialog> dialog_;
};

} // namespace pellmar
