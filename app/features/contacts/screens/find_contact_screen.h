#pragma once

#include "app/shared/models/contact.h"
#include "app/shared/models/user.h"
#include "app/shared/services/contact_repository.h"
#include "app/shared/services/contact_request_repository.h"
#include "app/shared/services/user_repository.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace orvello {

class Spinner;

// Finding someone to add: the book's own contacts that match at once, and
// after a pause the registered colleagues at the user's own e-mail domain,
// with a request for each; for someone not found, an invitation e-mail or a
// guest contact.
class FindContactScreenState : public QObject {
    Q_OBJECT
public:
    static constexpr int kDebounceMs = 400;

    FindContactScreenState(std::vector<Contact> contacts, ContactRepository repository, QObject* parent = nullptr);

    // Leaves the screen; the default pops the page through the navigator.
    void setCloser(std::function<void()> close) { close_ = std::move(close); }

    // Reads the user's own domain.
    void start();

    QString text() const { return text_; }
    const std::vector<User>& results() const { return results_; }
    const std::vector<Contact>& matchingContacts() const { return matching_; }
    bool searching() const { return searching_; }
    bool busy() const { return busy_; }
    std::optional<QString> ownDomain() const { return ownDomain_; }
    // How many searches have run since the screen opened.
    int searchesRun() const { return searchesRun_; }
    // The grey line over the field; empty while the own domain is unset.
    QString domainHint() const;
    // "This person doesn't appear to be an app user." with its two buttons.
    bool showsNotFound() const;

    void onSearchChanged(const QString& text);
    void clear();
    QCoro::Task<> sendContactRequest(User user);
    QCoro::Task<> createGuestContact();
    QCoro::Task<> inviteNonAppUser();
    QCoro::Task<> loadCurrentUserDomain();

signals:
    void changed();
    // The field must be emptied (after an invitation or the clear button).
    void fieldCleared();

private:
    QCoro::Task<> runSearch();
    void setBusy(bool busy);
    void close();

    std::vector<Contact> contacts_;
    ContactRepository repository_;
    UserRepository users_;
    ContactRequestRepository requests_;
    std::function<void()> close_;

    QString text_;
    std::vector<User> results_;
    std::vector<Contact> matching_;
    bool searching_ = false;
    bool busy_ = false;
    std::optional<QString> ownDomain_;
    QTimer debounce_;
    int searchesRun_ = 0;
    bool closed_ = false;
};

// "Find a Contact": the view of the state above.
class FindContactScreen : public QWidget {
    Q_OBJECT
public:
    FindContactScreen(std::vector<Contact> contacts, ContactRepository repository, QWidget* parent = nullptr);

    FindContactScreenState& state() { return *state_; }
    QLineEdit* field() const { return field_; }
    QLabel* hintLabel() const { return hint_; }
    QWidget* content() const { return content_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    FindContactScreenState* state_ = nullptr;
    QLabel* hint_ = nullptr;
    QLineEdit* field_ = nullptr;
    Spinner* spinner_ = nullptr;
    QToolButton* clear_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    bool started_ = false;
};

} // namespace orvello
