#pragma once

#include "app/features/cookbook/services/book_roles.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace orvello {

class LiveReload;

// What a book's administration reaches: its service's operations, the
// signed-in user and, for the cocktail book, the import of the samples.
// Functions, so that tests give their own.
struct BookAdminBackend {
    std::function<QCoro::Task<BookRoles>()> loadRoles;
    std::function<QCoro::Task<QString>(QString uid)> displayName;
    std::function<QCoro::Task<std::optional<QString>>(QString email)> findUidByEmail;
    std::function<QCoro::Task<>(QString callerUid, QString uid)> addAdmin;
    std::function<QCoro::Task<>(QString callerUid, QString uid)> removeAdmin;
    std::function<QCoro::Task<>(QString callerUid, QString uid)> addEditor;
    std::function<QCoro::Task<>(QString callerUid, QString uid)> removeEditor;
    // Empty for a book without samples; the number of cocktails stored.
    std::function<QCoro::Task<int>()> importSamples;
    std::function<QString()> currentUid;
    // The book's role document, followed while the screen is open so that
    // another admin's change shows; empty where nothing is followed.
    QString rolesPath;
};

// The running app's: the cookbook's and the cocktail book's services.
BookAdminBackend cookbookAdminBackend();
BookAdminBackend cocktailbookAdminBackend();

// What the state asks of its view.
struct BookAdminPrompts {
    std::function<void(QString text)> showBanner;
    // True only when the person chose "Import".
    std::function<QCoro::Task<bool>()> confirmImport;
};

// The roles of one recipe book as its administration screen shows and
// changes them. Every change is followed by a reload of the stored
// document, so the lists always show what was written.
class BookAdminState : public QObject {
    Q_OBJECT
public:
    enum class Role { admin, editor };

    explicit BookAdminState(BookAdminBackend backend, QObject* parent = nullptr);

    void setPrompts(BookAdminPrompts prompts) { prompts_ = std::move(prompts); }

    // The opening load.
    void start();

    const QStringList& admins() const { return admins_; }
    const QStringList& editors() const { return editors_; }
    // The known name of `uid`, else the id itself.
    QString nameOf(const QString& uid) const;
    bool isLoading() const { return loading_; }
    // No load has finished yet: the screen shows only its progress ring.
    bool isFirstLoad() const { return !loadedOnce_; }
    // The last load failed: "Could not load roles" with a retry.
    bool loadFailed() const { return loadFailed_; }
    bool isBusy() const { return busy_; }
    bool hasSampleImport() const { return bool(backend_.importSamples); }
    QString currentUid() const;

    // The signed-in user's own admin row shows "You" instead of a remove
    // button; every editor row has the button, theirs included.
    bool showsYouChip(Role role, const QString& uid) const;

    // Reloads the lists; a failure shows the retry.
    QCoro::Task<> load();
    // Finds the account of the typed address and grants it the role. A
    // blank address, or a change still running, does nothing.
    QCoro::Task<> add(Role role, QString emailText);
    QCoro::Task<> remove(Role role, QString uid);
    QCoro::Task<> importSamples();

    static QString selfRemovalMessage() { return QStringLiteral("You cannot remove yourself as admin."); }

signals:
    void changed();
    // The add of `role` succeeded: its e-mail field empties.
    void fieldCleared(Role role);

private:
    // The loading sequence; throws what failed, after showing the retry.
    QCoro::Task<> reload();
    void setBusy(bool busy);
    void banner(const QString& text) const;

    BookAdminBackend backend_;
    BookAdminPrompts prompts_;
    QStringList admins_;
    QStringList editors_;
    QHash<QString, QString> names_;
    bool loading_ = true;
    bool loadedOnce_ = false;
    bool loadFailed_ = false;
    bool busy_ = false;
    bool started_ = false;
    LiveReload* live_ = nullptr;
};

} // namespace orvello
