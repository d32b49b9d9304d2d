#pragma once

#include "app/shared/utils/pending_result.h"

#include <QObject>
#include <QPointer>
#include <QStackedWidget>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace orvello {

// The app's one stack of pages. The root view attaches its QStackedWidget;
// from then on screens and code outside any screen (notification taps,
// links) push and pop pages through instance(). A pushed page belongs to
// the navigator: it is deleted after it pops. Whoever pushed it may
// co_await the result it pops with (an empty optional when it pops without
// one, or when the page is deleted or the stack goes away first).
class Navigator : public QObject {
    Q_OBJECT
public:
    using RouteBuilder = std::function<QWidget*(const QString& route)>;

    static Navigator& instance();
    // The app uses instance(); tests may build their own.
    explicit Navigator(QObject* parent = nullptr);
    ~Navigator() override;

    // The stack's first widget, if any, becomes the root page. Pages pushed
    // on a previous stack are dropped and their pushers get nothing.
    void attach(QStackedWidget* stack);
    QStackedWidget* stack() const { return stack_; }
    // The window that dialogs, sheets and banners open over (null before
    // attach).
    QWidget* hostWindow() const;

    // Replaces the page under all others (the home page); the old one is
    // deleted, pages above it stay.
    void setRoot(QWidget* page);
    QWidget* root() const { return root_; }
    // The page on top: the last pushed, else the root.
    QWidget* top() const;
    // Pushed pages above the root.
    int pushedCount() const { return static_cast<int>(pages_.size()); }
    bool canPop() const { return !pages_.empty(); }
    // The pushed page that is or holds `widget`, or null.
    QWidget* pageOf(const QWidget* widget) const;

    QCoro::Task<std::optional<QVariant>> push(QWidget* page);
    // Builds the route's page with the route builder (by default the route
    // table) and pushes it. An unknown or unbuilt route pushes nothing and
    // resolves empty at once.
    QCoro::Task<std::optional<QVariant>> pushNamed(const QString& route);
    void setRouteBuilder(RouteBuilder builder);

    // Pops the top page with `result`; false when only the root is left.
    bool pop(std::optional<QVariant> result = std::nullopt);
    // Pops the page that is or holds `widget`, wherever it stands; pages
    // above it stay. False when it is not a pushed page.
    bool close(const QWidget* widget, std::optional<QVariant> result = std::nullopt);
    // Pops every pushed page, leaving the root on top.
    void popUntilRoot();

signals:
    void topChanged(QWidget* top);

private:
    struct Page {
        QPointer<QWidget> widget;
        // Kept apart from the QPointer, which is already cleared when the
        // page's destroyed() arrives.
        const QObject* address = nullptr;
        PendingResult<QVariant> result;
        QMetaObject::Connection destroyed;
    };

    void remove(size_t index, std::optional<QVariant> result);
    void pageDestroyed(QObject* object);
    void showTop();
    void dropAll();

    QPointer<QStackedWidget> stack_;
    QMetaObject::Connection stackDestroyed_;
    QPointer<QWidget> root_;
    std::vector<std::unique_ptr<Page>> pages_;
    RouteBuilder routeBuilder_;
};

// Pushes `page` on the app's navigator for a result nobody uses.
QCoro::Task<> pushPage(QWidget* page);

} // namespace orvello
