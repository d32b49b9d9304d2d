/*
 * Keeps the list of pushed pages beside the attached QStackedWidget and gives each page a result
 * its pusher can await. push() adds a record and waits; pop(), close() and popUntilRoot() end in
 * remove(), which takes the record out, shows the new top and then resolves the result. A page
 * deleted from outside goes through pageDestroyed(), a lost or replaced stack through dropAll(),
 * so the pusher is answered there too. attach() has to come first: without a stack setRoot()
 * returns at once and push() drops the page.
 */
#include "app/shared/utils/navigator.h"

#include "app/routes.h"
#include "app/shared/utils/log.h"

#include <QStackedWidget>
#include <QWidget>

namespace orvello {

Navigator& Navigator::instance()
{
    // Never deleted, so ~Navigator() does not run for it at program exit, when the widgets may
    // already be gone.
    static Navigator* navigator = new Navigator;
    return *navigator;
}

Navigator::Navigator(QObject* parent)
    : QObject(parent)
    , routeBuilder_([](const QString& route) { return RouteTable::instance().build(route); })
{
}

Navigator::~Navigator()
{
    dropAll();
}

void Navigator::attach(QStackedWidget* stack)
{
    if (stack == stack_)
        return;
    // Has to precede the assignments below, because dropAll() also clears stack_ and root_.
    dropAll();
    stack_ = stack;
    root_ = stack && stack->count() > 0 ? stack->widget(0) : nullptr;
    if (stack_)
        stackDestroyed_ = connect(stack_, &QObject::destroyed, this, [this] { dropAll(); });
    showTop();
}

QWidget* Navigator::hostWindow() const
{
    return stack_ ? stack_->window() : nullptr;
}

void Navigator::setRoot(QWidget* page)
{
    if (!stack_ || page == root_)
        return;
    QWidget* old = root_;
    root_ = page;
    // Slot 0 keeps the root below the pushed pages; showTop() at the end brings the right page to
    // the front.
    if (page)
        stack_->insertWidget(0, page);
    if (old) {
        stack_->removeWidget(old);
        old->deleteLater();
    }
    showTop();
}

QWidget* Navigator::top() const
{
    for (auto it = pages_.rbegin(); it != pages_.rend(); ++it)
        if ((*it)->widget)
            return (*it)->widget;
    return root_;
}

QWidget* Navigator::pageOf(const QWidget* widget) const
{
    for (const QWidget* w = widget; w; w = w->parentWidget())
        for (const auto& page : pages_)
            if (page->widget == w)
                return page->widget;
    return nullptr;
}

QCoro::Task<std::optional<QVariant>> Navigator::push(QWidget* page)
{
    if (!page)
        co_return std::nullopt;
    if (!stack_) {
        log::logFailure(log::ui(), u"Navigator.push", QStringLiteral("no stack is attached; the page is dropped"));
        page->deleteLater();
        co_return std::nullopt;
    }
    auto entry = std::make_unique<Page>();
    entry->widget = page;
    entry->address = page;
    entry->destroyed = connect(page, &QObject::destroyed, this, &Navigator::pageDestroyed);
    // The copy shares its state with the entry's, so the wait outlives the Page that remove()
    // destroys.
    PendingResult<QVariant> result = entry->result;
    pages_.push_back(std::move(entry));
    stack_->addWidget(page);
    showTop();
    co_return co_await result.wait();
}

QCoro::Task<std::optional<QVariant>> Navigator::pushNamed(const QString& route)
{
    QWidget* page = routeBuilder_ ? routeBuilder_(route) : nullptr;
    if (!page) {
        log::logFailure(log::ui(), u"Navigator.pushNamed", QStringLiteral("no page for the route ") + route);
        co_return std::nullopt;
    }
    co_return co_await push(page);
}

void Navigator::setRouteBuilder(RouteBuilder builder)
{
    routeBuilder_ = std::move(builder);
}

bool Navigator::pop(std::optional<QVariant> result)
{
    if (pages_.empty())
        return false;
    remove(pages_.size() - 1, std::move(result));
    return true;
}

bool Navigator::close(const QWidget* widget, std::optional<QVariant> result)
{
    QWidget* page = pageOf(widget);
    if (!page)
        return false;
    for (size_t i = 0; i < pages_.size(); ++i) {
        if (pages_[i]->widget == page) {
            remove(i, std::move(result));
            return true;
        }
    }
    return false;
}

void Navigator::popUntilRoot()
{
    while (!pages_.empty())
        remove(pages_.size() - 1, std::nullopt);
}

// The record leaves pages_ first, so that showTop() no longer counts it. With pages A, B, C,
// closing index 1 leaves A, C, and C stays in front.
void Navigator::remove(size_t index, std::optional<QVariant> result)
{
    std::unique_ptr<Page> page = std::move(pages_[index]);
    pages_.erase(pages_.begin() + static_cast<std::ptrdiff_t>(index));
    disconnect(page->destroyed);
    if (QWidget* w = page->widget) {
        if (stack_)
            stack_->removeWidget(w);
        w->hide();
        // Deferred, since the call may come from a handler inside this very page.
        w->deleteLater();
    }
    showTop();
    page->result.resolve(std::move(result));
}

void Navigator::pageDestroyed(QObject* object)
{
    // Called from the page's QObject destructor: only its address is used.
    for (size_t i = 0; i < pages_.size(); ++i) {
        if (pages_[i]->address == object) {
            std::unique_ptr<Page> page = std::move(pages_[i]);
            pages_.erase(pages_.begin() + static_cast<std::ptrdiff_t>(i));
            showTop();
            page->result.resolve(std::nullopt);
            return;
        }
    }
}

void Navigator::showTop()
{
    QWidget* t = top();
    if (stack_ && t && stack_->indexOf(t) >= 0)
        stack_->setCurrentWidget(t);
    // Sent even when the top is unchanged, as after closing a page further down; null when there
    // is neither a page nor a root.
    emit topChanged(t);
}

void Navigator::dropAll()
{
    // The widgets are not deleted here: they remain children of the old stack.
    std::vector<std::unique_ptr<Page>> pages = std::move(pages_);
    pages_.clear();
    for (auto& page : pages) {
        disconnect(page->destroyed);
        page->result.resolve(std::nullopt);
    }
    disconnect(stackDestroyed_);
    stack_ = nullptr;
    root_ = nullptr;
}

QCoro::Task<> pushPage(QWidget* page)
{
    static_cast<void>(co_await Navigator::instance().push(page));
}

} // namespace orvello
