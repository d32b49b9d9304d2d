#pragma once

// The medical card of a member's trip record. The medical values are the
// member's alone: the member edits them here (their own traveller medical
// record and the group's encrypted copy), an administrator sees only
// whether a copy is on file and may open it in an emergency, which the
// server logs and the member is told of.

#include "app/features/trip_admin/models/medical_info.h"
#include "app/features/trip_admin/models/trip_profile.h"
#include "app/features/trip_admin/repositories/traveller_profile_repository.h"
#include "app/shared/models/app_notification.h"
#include "app/shared/widgets/card.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace orvello {

class AppDialog;
class TripAdminRepository;

// Whose record is shown to whom, fixed while the record screen is open.
struct TripMedicalViewer {
    QString groupId;
    // Named in the notice an emergency read sends.
    QString groupName;
    QString memberUid;
    QString memberName;
    bool viewerIsAdmin = false;
    bool viewerIsMember = false;

    // The member edits; an administrator acting for them only sees whether
    // data is on file and may open it in an emergency. Anyone else gets
    // neither.
    bool isMember() const { return viewerIsMember; }
    bool actsForMember() const { return viewerIsAdmin && !viewerIsMember; }
};

// What the card asks of the person, so that the state runs without widgets.
struct TripMedicalPrompts {
    // Saves the values the editor holds; the editor awaits it and stays open
    // while it runs. An empty answer means saved, any other text is the
    // failure, shown after "Error saving: " while the typed values stay.
    using SaveMedical = std::function<QCoro::Task<QString>(MedicalInfo medical)>;
    // Opens the medical editor prefilled with `current` (empty without a
    // record); `unreadable` names the values shown as "Could not decrypt".
    // Returns when the editor has closed.
    std::function<QCoro::Task<>(MedicalInfo current, UnreadableValues unreadable, SaveMedical save)> editMedical;
    // The emergency confirmation; true only for "Access in Emergency".
    std::function<QCoro::Task<bool>(QString memberName)> confirmEmergency;
    std::function<void(QString text)> showBanner;
};

// The card's work without its widgets: the member's medical save, the
// administrators' emergency read and the notice it sends.
class TripMedicalState : public QObject {
    Q_OBJECT
public:
    static inline const QString kSaveFailedPrefix = QStringLiteral("Error saving: ");
    static inline const QString kErrorPrefix = QStringLiteral("Error: ");
    static inline const QString kNoticeType = QStringLiteral("medical_emergency_access");
    static inline const QString kNoticeTitle = QStringLiteral("Medical information accessed");
    static inline const QString kUnnamedAccessor = QStringLiteral("An admin");
    static inline const QString kOnFileText = QStringLiteral("Medical data is on file.");
    static inline const QString kNotOnFileText = QStringLiteral("No medical data on file.");
    static inline const QString kLoadFailedText = QStringLiteral("Could not load; retry");

    explicit TripMedicalState(TripMedicalViewer viewer, QObject* parent = nullptr);
    ~TripMedicalState() override;

    void setPrompts(TripMedicalPrompts prompts) { prompts_ = std::move(prompts); }

    const TripMedicalViewer& viewer() const { return viewer_; }
    // The screen's record as last loaded or changed; none without one.
    void setRecord(std::optional<TripProfile> record);
    const std::optional<TripProfile>& record() const { return record_; }
    bool isOnFile() const { return record_ && record_->medicalDataOnFile; }
    // After a load that failed the editor is not offered, so that nothing
    // is written over a record the screen never saw.
    void setLoadFailed(bool failed);
    bool loadFailed() const { return loadFailed_; }
    void setUnlocked(bool unlocked);
    bool isUnlocked() const { return unlocked_; }
    bool isBusy() const { return busy_; }

    // Which content the card shows: the member's (unlock, then the editor),
    // an administrator's (on file, the emergency read), or none for anyone
    // else.
    bool showsMemberBranch() const { return viewer_.isMember(); }
    bool showsAdminBranch() const { return viewer_.actsForMember(); }
    // Whether the card offers the editor (the member, unlocked, loaded) and
    // the emergency button (an administrator acting for the member, a copy
    // on file, not yet opened).
    bool offersEditor() const;
    bool offersEmergencyAccess() const;
    // The copy an emergency read returned; kept until the screen closes,
    // through reloads.
    const std::optional<MedicalInfo>& emergencyData() const { return emergencyData_; }

    // The member edits their own medical record; a save replaces it and the
    // group's copy, then reads the trip record again (recordChanged).
    QCoro::Task<> editMedical();
    // Asks for confirmation, then reads the copy through the server (which
    // logs the read) and, when there was one, tells the member.
    QCoro::Task<> accessEmergency();

    // The notice an emergency read sends the member, at `at` (shown in
    // local time) by `accessorName`.
    AppNotification emergencyNotice(const QString& accessorName, const QDateTime& at) const;

    // The medical values an editor's texts give: lists one per line, lines
    // trimmed and empty ones dropped; texts trimmed, unset when empty.
    struct EditorTexts {
        QString conditions;
        QString allergies;
        QString medications;
        QString vaccinations;
        QString specialRequirements;
        QString bloodType;
        QString gpContact;
    };
    static MedicalInfo medicalFromTexts(const EditorTexts& texts);
    // The editor's prefill: what could not be read ("") is left out, and
    // shown beside its field instead.
    static EditorTexts textsFromMedical(const MedicalInfo& medical);
    // What a save writes to the member's own record: the typed values, and
    // each value that could not be read put back as stored (an emptied text
    // field, every unreadable entry of a list after the typed ones), with
    // where each now lies.
    static DecryptedMedical medicalForSave(const EditorTexts& texts, const UnreadableValues& unreadable);
    // The group's copy of `own`: only what could be read, so that no value
    // under the member's own key is copied as if it were plain.
    static MedicalInfo readableCopy(const DecryptedMedical& own);

signals:
    // Any change the card shows (busy, emergency data, unlock, record).
    void changed();
    // The trip record as read again after the member's medical save.
    void recordChanged(DecryptedRecord<TripProfile> record);

private:
    QCoro::Task<QString> saveMedical(EditorTexts texts, UnreadableValues unreadable);
    QCoro::Task<> readInEmergency();
    void setBusy(bool busy);
    void banner(const QString& text) const;

    TripMedicalViewer viewer_;
    TripMedicalPrompts prompts_;
    std::optional<TripProfile> record_;
    std::optional<MedicalInfo> emergencyData_;
    bool loadFailed_ = false;
    bool unlocked_ = false;
    bool busy_ = false;
};

// The card itself: collapsed at first, a medical icon, "Medical
// Information", the completion dot and the "Private" chip. The screen makes
// it once and keeps it across reloads (the emergency data lives in it), and
// hands it every new record, failed load and unlock.
class TripMedicalSection : public Card {
    Q_OBJECT
public:
    explicit TripMedicalSection(TripMedicalViewer viewer, QWidget* parent = nullptr);

    TripMedicalState* state() const { return state_; }

    void setRecord(std::optional<TripProfile> record) { state_->setRecord(std::move(record)); }
    void setLoadFailed(bool failed) { state_->setLoadFailed(failed); }
    void setUnlocked(bool unlocked) { state_->setUnlocked(unlocked); }
    bool isExpanded() const;
    void setExpanded(bool expanded);

signals:
    // "Authenticate to view encrypted fields" was pressed: the screen runs
    // its unlock and calls setUnlocked(true) when it succeeds.
    void unlockRequested();
    // The trip record after a medical save; the screen makes it its record.
    void recordChanged(DecryptedRecord<TripProfile> record);

private:
    void rebuild();
    void fillMemberBranch();
    void fillAdminBranch();

    TripMedicalState* state_ = nullptr;
    QToolButton* header_ = nullptr;
    QLabel* dot_ = nullptr;
    QWidget* body_ = nullptr;
    QVBoxLayout* bodyLayout_ = nullptr;
};

// The member's medical editor, prefilled from `current`, which stays open
// while `save` runs and shows its failure; closed by Cancel or a save that
// succeeded. Made without showing it, for the screenshots.
AppDialog* buildTripMedicalEditor(QWidget* parent, const MedicalInfo& current, const UnreadableValues& unreadable,
    TripMedicalPrompts::SaveMedical save);
QCoro::Task<> showTripMedicalEditor(
    QWidget* parent, MedicalInfo current, UnreadableValues unreadable, TripMedicalPrompts::SaveMedical save);
// The emergency confirmation, which only its buttons close.
AppDialog* buildTripMedicalEmergencyConfirmation(QWidget* parent, const QString& memberName);
QCoro::Task<bool> confirmTripMedicalEmergency(QWidget* parent, QString memberName);

} // namespace orvello
