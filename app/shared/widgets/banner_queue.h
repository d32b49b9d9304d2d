#pragma once

#include <QFrame>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;

namespace orvello {

struct BannerAction {
    QString label;
    std::function<void()> onPressed;
};

struct BannerRequest {
    QString text;
    std::chrono::milliseconds duration{4000};
    std::optional<BannerAction> action;
    // A failure the person should not miss (a failed export or import):
    // drawn in the theme's error colours.
    bool error = false;
    // Stays until its action is pressed or the person closes it (a close
    // button at its end); `duration` does not end it.
    bool persist = false;
    // Work under way ("Saving…"): a small spinner before the text.
    bool busy = false;
    // A notice the person asked for (a timer they set has run out): drawn
    // in the theme's primary colours. `error` wins.
    bool primary = false;
};

// One snack bar: the text and an optional action, painted in the theme's
// banner colours.
class Banner : public QFrame {
    Q_OBJECT
public:
    explicit Banner(const BannerRequest& request, QWidget* parent = nullptr);
    QString text() const;
    QPushButton* actionButton() const { return action_; }
    // Only on a banner that persists.
    QToolButton* closeButton() const { return close_; }
    bool isError() const { return error_; }
    bool isBusy() const { return busy_; }
    bool isPrimary() const { return primary_; }

signals:
    void actionPressed();
    void closePressed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* label_ = nullptr;
    QPushButton* action_ = nullptr;
    QToolButton* close_ = nullptr;
    bool error_ = false;
    bool busy_ = false;
    bool primary_ = false;
};

// The banners at the bottom of the main window: shown one after another,
// each for its own duration. An action closes its banner and then runs.
class BannerQueue : public QObject {
    Q_OBJECT
public:
    static BannerQueue& instance();
    explicit BannerQueue(QObject* parent = nullptr);

    // The window banners appear over; without one they go over the
    // navigator's window.
    void attach(QWidget* host);

    void show(const QString& text, std::chrono::milliseconds duration = std::chrono::milliseconds(4000),
              std::optional<BannerAction> action = std::nullopt);
    void show(BannerRequest request);

    // Closes the banner on screen; the next one follows.
    void hideCurrent();
    // Ends the banner with this text: closes it when it is on screen, drops
    // it when it is still waiting, and leaves every other banner be.
    void dismiss(const QString& text);
    // Closes the banner on screen and drops the waiting ones.
    void clear();

    Banner* current() const { return current_; }
    int waitingCount() const { return static_cast<int>(waiting_.size()); }

signals:
    void shown(const QString& text);
    void hidden(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* host() const;
    void showNext();
    void place();

    QPointer<QWidget> host_;
    QPointer<QWidget> watchedHost_;
    QPointer<Banner> current_;
    std::deque<BannerRequest> waiting_;
    QTimer timer_;
};

} // namespace orvello
