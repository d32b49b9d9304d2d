#pragma once

#include "app/features/trip_admin/screens/trip_member_detail_state.h"
#include "app/shared/widgets/card.h"

#include <QWidget>

#include <map>

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace orvello {

class AppDialog;
class AppHeader;
class TripMedicalSection;
class TripShareBanner;

// One section of the record: its icon, title, completion dot and, while an
// administrator's entry waits for the member, an amber mark; it opens to
// the section's rows, the member's review box and the edit button.
class TripMemberSectionCard : public Card {
    Q_OBJECT
public:
    explicit TripMemberSectionCard(const TripMemberSectionInfo& info, QWidget* parent = nullptr);

    struct Look {
        bool complete = false;
        std::optional<ValidationStatus> status;
        // The member sees the review box of an administrator's entry.
        bool reviewable = false;
        // "Edit" or "Enter on behalf"; none for any other viewer.
        bool showEdit = false;
        bool onBehalf = false;
        // False while the record could not be read.
        bool editEnabled = true;
    };
    // Takes `content` (the section's rows), replacing the last.
    void present(const Look& look, QWidget* content);

    bool isExpanded() const;
    void setExpanded(bool expanded);
    bool isComplete() const { return complete_; }
    QPushButton* headerButton() const { return header_; }
    QLabel* warningMark() const { return warning_; }
    QWidget* content() const { return content_; }
    QWidget* reviewBox() const { return review_; }
    QPushButton* validateButton() const { return validate_; }
    QPushButton* editButton() const { return edit_; }

signals:
    void editRequested();
    void validateRequested();

private:
    QPushButton* header_ = nullptr;
    QLabel* dot_ = nullptr;
    QLabel* warning_ = nullptr;
    QLabel* arrow_ = nullptr;
    QWidget* body_ = nullptr;
    QVBoxLayout* contentSlot_ = nullptr;
    QWidget* content_ = nullptr;
    QWidget* review_ = nullptr;
    QPushButton* validate_ = nullptr;
    QPushButton* edit_ = nullptr;
    bool complete_ = false;
};

// One member's record of a trip group as twelve section cards: the member
// fills them in, an administrator enters them on the member's behalf and
// the member then validates; protected values stay masked until unlocked.
class TripMemberDetailScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kRefusalText
        = QStringLiteral("Only this member and the group's administrators can see this record.");

    explicit TripMemberDetailScreen(TripMemberDetailArgs args,
        TripMemberDetailBackend backend = defaultTripMemberDetailBackend(), QWidget* parent = nullptr);
    ~TripMemberDetailScreen() override;

    TripMemberDetailState* state() const { return state_; }
    AppHeader* header() const { return header_; }
    QStackedWidget* body() const { return body_; }
    QWidget* loadingPage() const { return loading_; }
    QWidget* refusalPage() const { return refusal_; }
    QWidget* recordPage() const { return record_; }
    QPushButton* retryButton() const { return retry_; }
    TripShareBanner* shareBanner() const { return share_; }
    QWidget* pendingBanner() const { return pending_; }
    QLabel* pendingText() const { return pendingText_; }
    TripMedicalSection* medicalSection() const { return medical_; }
    // Every section but the medical one.
    TripMemberSectionCard* card(TripMemberSection section) const;

    // Builds the section's editor dialog (the edit button shows it).
    AppDialog* buildEditor(TripMemberSection section);
    // Runs the edit button's steps: the unlock when needed, then the editor.
    QCoro::Task<> openEditor(TripMemberSection section);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void refresh();
    QWidget* sectionContent(TripMemberSection section);
    QWidget* unlockHint(QWidget* parent);
    QString masked(const std::optional<QString>& value, const QString& where) const;
    void runUnlock();
    void runValidate(const QString& key);

    TripMemberDetailState* state_ = nullptr;
    AppHeader* header_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QWidget* loading_ = nullptr;
    QWidget* refusal_ = nullptr;
    QWidget* record_ = nullptr;
    QWidget* failedRow_ = nullptr;
    QPushButton* retry_ = nullptr;
    TripShareBanner* share_ = nullptr;
    QWidget* pending_ = nullptr;
    QLabel* pendingText_ = nullptr;
    TripMedicalSection* medical_ = nullptr;
    std::map<TripMemberSection, TripMemberSectionCard*> cards_;
    bool started_ = false;
};

} // namespace orvello
