#pragma once

#include "app/features/trip_admin/models/trip_group_info.h"
#include "app/shared/models/user.h"
#include "app/shared/widgets/banner_queue.h"
#include "platform/docstore/document_store.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace orvello {

// The form's text fields, in the order the page shows them.
enum class TripInfoField {
    leaderName,
    leaderPhone,
    leaderEmail,
    leaderWhatsApp,
    headcount,
    roomSharing,
    whatsappGroup,
    communicationPlan,
    localEmbassy,
    powerAdapterType,
};
inline constexpr int kTripInfoFieldCount = 10;

// What the page reads and writes, so that tests run its rules on fakes.
// defaultTripGroupInfoBackend() is the app's.
struct TripGroupInfoBackend {
    using InfoHandler = std::function<void(const std::optional<TripGroupInfo>&)>;
    using ErrorHandler = std::function<void(const docstore::StoreError&)>;
    std::function<docstore::ListenerRegistration(QString groupId, InfoHandler, ErrorHandler)> streamGroupInfo;
    std::function<QCoro::Task<>(QString groupId, TripGroupInfo info)> saveGroupInfo;
    // The group document's members; empty when it has none.
    std::function<QCoro::Task<QStringList>(QString groupId)> readMembers;
    std::function<QCoro::Task<std::vector<User>>(QStringList uids)> getUsers;
};

TripGroupInfoBackend defaultTripGroupInfoBackend();

// What the page asks of the person; the view fills it with dialogs and the
// banner queue, tests answer directly.
struct TripGroupInfoPrompts {
    // "Add Meeting Point": the text as typed, none when cancelled.
    std::function<QCoro::Task<std::optional<QString>>()> askMeetingPoint;
    std::function<void(BannerRequest)> showBanner;
};

TripGroupInfoPrompts defaultTripGroupInfoPrompts(QWidget* dialogParent);

// The trip information page without widgets: the form, the stored record
// as the stream delivers it, and the save.
class TripGroupInfoState : public QObject {
    Q_OBJECT
public:
    static constexpr int kLoadingLimitMs = 8000;

    TripGroupInfoState(QString groupId, bool isAdmin, TripGroupInfoBackend backend = defaultTripGroupInfoBackend(),
        QObject* parent = nullptr);
    ~TripGroupInfoState() override;

    void setPrompts(TripGroupInfoPrompts prompts) { prompts_ = std::move(prompts); }
    void setLoadingLimit(int ms) { loadingLimit_.setInterval(ms); }

    // Reads the members and follows the stored record. Called once.
    void start();

    const QString& groupId() const { return groupId_; }
    bool isAdmin() const { return isAdmin_; }
    bool isLoading() const { return loading_; }
    bool isSaving() const { return saving_; }
    // The stored record (or its absence) has been read, so a save replaces
    // what the person saw rather than what they never did.
    bool hasRead() const { return read_; }
    // Nothing could be read: the page offers "Could not load; retry".
    bool loadFailed() const { return loadFailed_; }
    bool isEdited() const { return edited_; }
    // Another account saved while the form was being edited.
    bool changedElsewhere() const { return changedElsewhere_; }
    bool canSave() const { return isAdmin_ && read_ && !saving_; }

    QString text(TripInfoField field) const { return texts_[static_cast<size_t>(field)]; }
    const QStringList& meetingPoints() const { return meetingPoints_; }
    const std::optional<QString>& leaderUid() const { return leaderUid_; }
    const std::vector<User>& members() const { return members_; }
    // The leader's index among the members, -1 when none of them leads.
    int leaderIndex() const;

    // What the person does. Only digits reach the headcount.
    void editText(TripInfoField field, const QString& text);
    void selectLeader(const QString& uid);
    void addMeetingPoint(const QString& text);
    void removeMeetingPoint(int index);
    // The "Add" button: asks for the text, then adds it.
    QCoro::Task<> addMeetingPointDialog();
    // Reads again after a failed read.
    void retry();
    // Drops the edits for what another account saved.
    void takeLatest();
    // True once stored.
    QCoro::Task<bool> save();

    // What the stream and the loading limit deliver; tests call them.
    void applyInfo(const std::optional<TripGroupInfo>& info);
    void applyStreamError(const docstore::StoreError& error);
    void loadingLimitReached();
    void applyMembers(std::vector<User> members);

    // The record a save stores, from the form as it stands.
    TripGroupInfo infoFromForm() const;

    // How a member is named in the leader picker.
    static QString memberLabel(const User& user);
    // The members in the picker's order: by display name, else e-mail, in
    // plain character-code order.
    static std::vector<User> sortedMembers(std::vector<User> members);

signals:
    void changed();
    // The form's values were replaced (filled from the record or by a
    // leader choice): the view copies them into its fields.
    void formReplaced();

private:
    void subscribe();
    void populate(const std::optional<TripGroupInfo>& info);
    void markEdited();
    QCoro::Task<> loadMembers();

    QString groupId_;
    bool isAdmin_ = false;
    TripGroupInfoBackend backend_;
    TripGroupInfoPrompts prompts_;
    bool started_ = false;
    bool loading_ = true;
    bool saving_ = false;
    bool read_ = false;
    bool loadFailed_ = false;
    bool edited_ = false;
    bool changedElsewhere_ = false;
    // Counts edits, so a save ends the edit only when none came during it.
    int editCount_ = 0;
    std::optional<TripGroupInfo> latest_;
    // What the save under way stores.
    TripGroupInfo savingInfo_;
    std::array<QString, kTripInfoFieldCount> texts_;
    QStringList meetingPoints_;
    std::optional<QString> leaderUid_;
    std::vector<User> members_;
    QTimer loadingLimit_;
    docstore::ListenerRegistration listener_;
};

} // namespace orvello
