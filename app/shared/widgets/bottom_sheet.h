#pragma once

#include "app/shared/utils/pending_result.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QPropertyAnimation;

namespace orvello {

// A panel that slides up from the bottom of the main window over a dimmed
// page, holding any content. It closes with a value (finishWith) or with
// nothing (dismiss; a click on the dimmed page or Escape when dismissible).
// Content closes its own sheet through BottomSheet::of(this).
class BottomSheet : public QWidget {
    Q_OBJECT
public:
    struct Options {
        bool dismissible = true;
        bool showHandle = true;
        // Of the window's height.
        double maxHeightFraction = 0.9;
        // Of the top corners; the theme's sheet radius when negative.
        int cornerRadius = -1;
        // Above 0: the sheet opens at this share of the window's height
        // whatever its content asks for, and its content scrolls.
        double heightFraction = 0;
        // Above 0 (with heightFraction): the handle drags the sheet between
        // this share and maxHeightFraction; dragged well below it, a
        // dismissible sheet closes.
        double minDragFraction = 0;
    };

    // Opens `content` over `host` (the navigator's window when null). With
    // no window at all the content is deleted and the sheet resolves empty.
    static BottomSheet* open(QWidget* content, Options options, QWidget* host = nullptr);
    static BottomSheet* open(QWidget* content) { return open(content, Options{}); }
    // The sheet holding `widget`, or null.
    static BottomSheet* of(const QWidget* widget);

    QCoro::Task<std::optional<QVariant>> result() const;
    void finishWith(QVariant value);
    void dismiss();

    QWidget* content() const { return content_; }
    QWidget* panel() const { return panel_; }
    bool isDismissible() const { return options_.dismissible; }
    // The share of the window's height a sheet of fixed height now takes.
    double heightFraction() const { return fraction_; }
    // What a drag of the handle to `y` (in the sheet's coordinates) does.
    void dragHandleTo(int y);
    void releaseHandle();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    BottomSheet(QWidget* content, Options options, QWidget* host);
    QRect panelRect() const;
    void finish(std::optional<QVariant> value);

    Options options_;
    QWidget* panel_ = nullptr;
    QPointer<QWidget> content_;
    QPointer<QWidget> host_;
    QPropertyAnimation* slide_ = nullptr;
    PendingResult<QVariant> result_;
    bool closing_ = false;
    double fraction_ = 0;
    bool dragging_ = false;
};

QCoro::Task<std::optional<QVariant>> showBottomSheet(QWidget* content, BottomSheet::Options options = {},
                                                     QWidget* host = nullptr);

} // namespace orvello
