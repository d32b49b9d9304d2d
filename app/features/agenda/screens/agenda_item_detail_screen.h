#pragma once

#include "app/features/agenda/screens/agenda_item_detail_state.h"
#include "app/features/agenda/screens/agenda_item_section_context.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <array>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace orvello {

class AgendaItemAttachments;
class AgendaItemStatusRow;
class AgendaItemTravelDocuments;
class AppHeader;
class Spinner;

// One itinerary item with all that hangs on it: its facts, status, votes,
// budget, linked bookings, attachments and comments. Every change reloads
// the item; the comments follow by themselves.
class AgendaItemDetailScreen : public QWidget {
    Q_OBJECT
public:
    explicit AgendaItemDetailScreen(AgendaItemDetailArgs args, QWidget* parent = nullptr);
    ~AgendaItemDetailScreen() override;

    AgendaItemDetailState* state() const { return state_; }
    AppHeader* header() const { return header_; }
    // The body on show: the spinner, "Item not found." or the item.
    QWidget* currentBody() const;
    QWidget* loadingBody() const { return loadingPage_; }
    QWidget* notFoundBody() const { return notFoundPage_; }
    QWidget* itemBody() const { return itemPage_; }
    QScrollArea* scrollArea() const { return scroll_; }

    // Null when not shown.
    QToolButton* editButton() const { return edit_; }
    QToolButton* deleteMenuButton() const { return menu_; }
    Spinner* busySpinner() const { return busySpinner_; }
    // Made with the first item shown.
    AgendaItemStatusRow* statusRow() const { return statusRow_; }
    AgendaItemTravelDocuments* travelDocuments() const { return travelDocuments_; }
    AgendaItemAttachments* attachments() const { return attachments_; }
    // By vote value: interested, must do, not for me.
    const std::array<QToolButton*, 3>& voteButtons() const { return voteButtons_; }
    QPlainTextEdit* commentField() const { return commentField_; }
    QToolButton* sendButton() const { return send_; }
    // One per comment, oldest first.
    const std::vector<QWidget*>& commentBubbles() const { return bubbles_; }

    // The pencil: the form, then a reload whatever it did.
    QCoro::Task<> edit();
    // "Delete item": asks, deletes and closes.
    QCoro::Task<> confirmDelete();
    QCoro::Task<> submitComment();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showLoad();
    void buildFacts(const AgendaItem& item);
    void buildVotesAndBudget(const AgendaItem& item);
    void placeSections();
    void showBusy();
    void showComments();
    void showCommentForm();
    void fitCommentField();
    AgendaItemSectionContext sectionContext() const;

    AgendaItemDetailState* state_;
    AppHeader* header_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QWidget* loadingPage_ = nullptr;
    QWidget* notFoundPage_ = nullptr;
    QWidget* itemPage_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    int keptScroll_ = 0;

    QVBoxLayout* facts_ = nullptr;
    QVBoxLayout* votes_ = nullptr;
    QVBoxLayout* statusSlot_ = nullptr;
    QVBoxLayout* travelSlot_ = nullptr;
    QVBoxLayout* attachmentsSlot_ = nullptr;
    QVBoxLayout* commentList_ = nullptr;

    QToolButton* edit_ = nullptr;
    QToolButton* menu_ = nullptr;
    Spinner* busySpinner_ = nullptr;
    AgendaItemStatusRow* statusRow_ = nullptr;
    AgendaItemTravelDocuments* travelDocuments_ = nullptr;
    AgendaItemAttachments* attachments_ = nullptr;
    std::array<QToolButton*, 3> voteButtons_ {};
    QPlainTextEdit* commentField_ = nullptr;
    QToolButton* send_ = nullptr;
    Spinner* posting_ = nullptr;
    std::vector<QWidget*> bubbles_;
    bool started_ = false;
};

} // namespace orvello
