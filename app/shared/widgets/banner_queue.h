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
};

// One snack bar: the text and an optional action, painted in the theme's
// banner colours.
class Banner : public QFrame {
    Q_OBJECT
public:
    explicit Banner(const BannerRequest& request, QWidget* parent = nullptr);
    QString text() const;
    QPushButton* actionButton() const { return action_; }
    bool isError() const { return error_; }

signals:
    void actionPressed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* label_ = nullptr;
    QPushButton* action_ = nullptr;
    bool error_ = false;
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
