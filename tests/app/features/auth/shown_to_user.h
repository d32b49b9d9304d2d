#pragma once

#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/banner_queue.h"

#include <QObject>
#include <QStringList>
#include <QWidget>

#include <functional>

// What a person would have seen while it lives: the banners shown (over a
// window of its own) and the dialogs asked for, by object name. Each dialog
// goes to `answer`, or is dismissed when there is none.
class ShownToUser {
public:
    ShownToUser()
    {
        orvello::BannerQueue::instance().attach(&window_);
        window_.show();
        QObject::connect(&orvello::BannerQueue::instance(), &orvello::BannerQueue::shown, &context_,
                         [this](const QString& text) { banners << text; });
        orvello::setAppDialogResponder([this](orvello::AppDialog& dialog) {
            asked << dialog.objectName();
            if (answer)
                answer(dialog);
            else
                dialog.dismiss();
        });
    }
    ~ShownToUser()
    {
        orvello::setAppDialogResponder({});
        orvello::BannerQueue::instance().clear();
    }
    ShownToUser(const ShownToUser&) = delete;
    ShownToUser& operator=(const ShownToUser&) = delete;

    QStringList banners;
    QStringList asked;
    std::function<void(orvello::AppDialog&)> answer;

private:
    QWidget window_;
    QObject context_;
};
