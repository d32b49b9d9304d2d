#pragma once

// Copying chosen sections of the signed-in traveller's own profile into
// their record of one trip group. The member picks the sections in a
// consent dialog that names the administrators who will see them; the
// profile remembers which sections went to which group.

#include "app/features/trip_admin/models/traveller_profile.h"
#include "app/features/trip_admin/models/trip_profile.h"
#include "app/features/trip_admin/repositories/traveller_profile_repository.h"
#include "app/shared/widgets/card.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QEvent;
class QKeyEvent;
class QLabel;
class QMouseEvent;

namespace orvello {

class AppDialog;

// The five sections a traveller profile can give a trip record, in the
// order the consent dialog lists them and sharedWithGroups stores them.
const QStringList& tripShareableSections();
// The consent dialog's label for a section key; an unknown key is itself.
QString tripShareSectionLabel(const QString& key);

// One row per section key, in tripShareableSections() order.
using TripShareSelection = std::vector<std::pair<QString, bool>>;
// Which sections the profile has something for; each starts ticked.
TripShareSelection tripShareAvailability(const TravellerProfile& profile);
// `base` (or an empty record for `memberUid`) with each selected section
// replaced whole by the profile's; everything else stays.
TripProfile tripProfileWithShared(const std::optional<TripProfile>& base, const QString& memberUid,
    const TravellerProfile& profile, const QStringList& sections);
// The keys the selection ticks, in table order.
QStringList tripShareSelectedKeys(const TripShareSelection& selection);

// What the flow asks of the person, so that it runs without widgets.
struct TripSharePrompts {
    // Shares `sections`; the dialog awaits it and stays open while it runs.
    // An empty answer means shared; other text is the failure, shown after
    // "Error saving: " while the choices stay.
    using Share = std::function<QCoro::Task<QString>(QStringList sections)>;
    // The consent dialog over `available` (also the ticks it starts with),
    // naming `adminNames`. Returns when it has closed.
    std::function<QCoro::Task<>(TripShareSelection available, QStringList adminNames, Share share)> consent;
    std::function<void(QString text)> showBanner;
};

// The sharing flow without widgets.
class TripProfileSharingState : public QObject {
    Q_OBJECT
public:
    static inline const QString kNoProfileText = QStringLiteral("Complete your traveller profile first.");
    static inline const QString kSharedText = QStringLiteral("Profile sections shared with this trip.");
    static inline const QString kSaveFailedPrefix = QStringLiteral("Error saving: ");
    static inline const QString kErrorPrefix = QStringLiteral("Error: ");
    static inline const QString kLoadFailedText = QStringLiteral("Could not load; retry");

    // `memberUid` is the signed-in user, whose record this is.
    TripProfileSharingState(QString groupId, QString memberUid, QObject* parent = nullptr);
    ~TripProfileSharingState() override;

    void setPrompts(TripSharePrompts prompts) { prompts_ = std::move(prompts); }

    // The screen's record and what its read could not decrypt; the share
    // builds on it, so that nothing the screen holds is lost.
    void setRecord(std::optional<TripProfile> record, UnreadableValues unreadable = {});
    const std::optional<TripProfile>& record() const { return record_; }
    // After a failed load sharing is refused: an empty record would be
    // merged over the stored one.
    void setLoadFailed(bool failed);
    bool loadFailed() const { return loadFailed_; }
    bool isBusy() const { return busy_; }
    // Whether a tap on the banner starts the flow now.
    bool isOffered() const { return !loadFailed_ && !busy_; }

    // Reads the traveller profile and the group's administrators, asks for
    // consent, then copies the chosen sections and records the sharing.
    QCoro::Task<> share();

signals:
    void changed();
    // The trip record after a share; the screen makes it its record.
    void recordShared(DecryptedRecord<TripProfile> record);

private:
    QCoro::Task<QString> writeShare(TravellerProfile profile, QStringList sections);
    void setBusy(bool busy);
    void banner(const QString& text) const;

    QString groupId_;
    QString memberUid_;
    TripSharePrompts prompts_;
    std::optional<TripProfile> record_;
    UnreadableValues unreadable_;
    bool loadFailed_ = false;
    bool busy_ = false;
};

// The share banner the member sees above their record: a tap starts the
// flow. Disabled, and saying "Could not load; retry", after a failed load.
class TripShareBanner : public Card {
    Q_OBJECT
public:
    TripShareBanner(QString groupId, QString memberUid, QWidget* parent = nullptr);

    TripProfileSharingState* state() const { return state_; }
    void setRecord(std::optional<TripProfile> record, UnreadableValues unreadable = {})
    {
        state_->setRecord(std::move(record), std::move(unreadable));
    }
    void setLoadFailed(bool failed) { state_->setLoadFailed(failed); }
    // The banner's own line ("Copy your traveller profile data…", or the
    // failed load's text).
    QString lineText() const;

signals:
    void recordShared(DecryptedRecord<TripProfile> record);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void start();

    TripProfileSharingState* state_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* line_ = nullptr;
};

// The consent dialog over `available` (the ticks it starts with, and which
// rows may be ticked) naming `adminNames`: it stays open while `share`
// runs and shows its failure; Cancel or a share that succeeded closes it.
// Made without showing it, for the screenshots.
AppDialog* buildTripShareConsentDialog(QWidget* parent, const TripShareSelection& available,
    const QStringList& adminNames, TripSharePrompts::Share share);
QCoro::Task<> showTripShareConsentDialog(
    QWidget* parent, TripShareSelection available, QStringList adminNames, TripSharePrompts::Share share);

} // namespace orvello
