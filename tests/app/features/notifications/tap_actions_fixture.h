/*
 * Runs message centre taps against the app's own notification repository and records what follows.
 * deliver() puts a notice in the inbox, tap() hands it to MessageCentreTapActions with a
 * FakeMessageCentre as its host, and the results collect in dialogs_, banners_, opened_ and the
 * host's lists. The dialog responder and the banner queue are shared by the whole process, so
 * SetUp hooks them to this fixture and TearDown unhooks them again. A test sets answer_ before it
 * taps, because the dialog is answered from inside the tap. The records are not emptied between
 * taps in one test.
 */
#pragma once

// The signed-in user ("me") with an inbox, a stand-in for the message
// centre, and what the tap actions showed: dialogs (answered as the test
// says), banners and opened screens.

#include "app/features/notifications/message_centre_host.h"
#include "app/features/notifications/message_centre_tap_actions.h"
#include "app/shared/models/app_notification.h"
#include "app/shared/services/app_notification_repository.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/banner_queue.h"
#include "platform/docstore/errors.h"

#include "tests/support/app_fixture.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <utility>
#include <vector>

// The screen's side of a tap: archiving goes to the store unless it is
// told to fail.
class FakeMessageCentre : public orvello::MessageCentreHost {
public:
    explicit FakeMessageCentre(QWidget* view)
        : view_(view)
    {
    }
    QWidget* view() const override { return view_; }
    QCoro::Task<> archiveItem(QString id) override
    {
        archived << id;
        // The id is recorded first, so a failed attempt still shows up in archived. Thrown inside
        // a coroutine, the error reaches the caller when it awaits the task.
        if (failArchive)
            throw docstore::StoreError::unavailable(QStringLiteral("the store cannot be reached"));
        const orvello::AppNotificationRepository notices;
        co_await notices.archive(id);
    }
    // Records the call and leaves the store alone, so tests check the stored flag separately
    // through isRead().
    void showAsRead(const QString& id) override { shownAsRead << id; }

    QStringList archived;
    QStringList shownAsRead;
    bool failArchive = false;

private:
    // Becomes null when the widget is destroyed, so view() then returns null instead of a dangling
    // pointer.
    QPointer<QWidget> view_;
};

// A dialog as the person saw it.
struct SeenDialog {
    QString name;
    QString title;
    QString message;
    QStringList rows; // "Label: value"
    // The labels that would render their text as markup.
    QStringList markupLabels;
};

class TapActionsTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        owner_ = signUp(QStringLiteral("olive@example.com")).uid;
        other_ = signUp(QStringLiteral("mallory@example.com")).uid;
        me_ = signUp(QStringLiteral("me@example.com")).uid;
        window_.resize(600, 500);
        window_.show();
        host_ = std::make_unique<FakeMessageCentre>(&window_);
        orvello::BannerQueue::instance().attach(&window_);
        QObject::connect(&orvello::BannerQueue::instance(), &orvello::BannerQueue::shown, &window_,
            [this](const QString& text) {
                banners_ << text;
                // Hiding waits for the next turn of the event loop, so the queue is not changed
                // while it is still emitting shown. Without the hide, banners() would wait on a
                // banner that is still up.
                QTimer::singleShot(0, &window_, [] { orvello::BannerQueue::instance().hideCurrent(); });
            });
        // The responder captures this fixture, so it must be replaced before the fixture is
        // destroyed.
        orvello::setAppDialogResponder([this](orvello::AppDialog& dialog) { respond(dialog); });
    }
    // Detaches the banner queue while window_ still exists, since the queue outlives this fixture
    // and its members.
    void TearDown() override
    {
        orvello::setAppDialogResponder({});
        orvello::BannerQueue::instance().clear();
        orvello::BannerQueue::instance().attach(nullptr);
        AppFixture::TearDown();
    }

    // Delivers `notice` into my inbox as `sender` sends it (stamped with the
    // sender's account) and returns it as my inbox reads it.
    orvello::AppNotification deliver(const QString& senderEmail, orvello::AppNotification notice)
    {
        signIn(senderEmail);
        testing_support::await(orvello::AppNotificationRepository().sendTo(me_, notice));
        signIn(QStringLiteral("me@example.com"));
        for (orvello::AppNotification& n : testing_support::await(orvello::AppNotificationRepository().getAll())) {
            if (n.id == notice.id) {
                // The sender does not decide the read state: the notice is sent first and then
                // marked read from my own account.
                if (notice.isRead) {
                    testing_support::await(orvello::AppNotificationRepository().markRead(n.id));
                    // This copy was fetched before markRead ran, so its flag is brought in line by
                    // hand.
                    n.isRead = true;
                }
                return n;
            }
        }
        // ASSERT macros return without a value and cannot be used in a function that returns one,
        // so the failure is added and the notice handed back as it was passed in.
        ADD_FAILURE() << "not delivered";
        return notice;
    }
    static orvello::AppNotification notice(const QString& id, const QString& type, docstore::Map data = {})
    {
        orvello::AppNotification n;
        n.id = id;
        n.type = type;
        n.title = type;
        n.data = std::move(data);
        return n;
    }

    // Makes a new actions object for each tap and waits for onTap to finish, so the checks that
    // follow see the final state.
    void tap(orvello::AppNotification n)
    {
        orvello::MessageCentreTapActions actions(QPointer<orvello::MessageCentreHost>(host_.get()),
            [this](const QString& screen, const QVariantMap& params) { opened_.emplace_back(screen, params); });
        testing_support::await(actions.onTap(std::move(n)));
    }

    // The banners shown so far, once the queue has shown them all.
    QStringList& banners()
    {
        testing_support::waitUntil([] {
            // Both conditions matter: one banner may be up with none waiting, or the next may
            // still be queued.
            return !orvello::BannerQueue::instance().current() && orvello::BannerQueue::instance().waitingCount() == 0;
        }, 1000);
        return banners_;
    }

    // Looks at the stored document, not at a notice object the test holds, which may be out of
    // date.
    bool isRead(const QString& id)
    {
        return read(QStringLiteral("users/") + me_ + QStringLiteral("/notifications/") + id)
            .at(QStringLiteral("isRead"))
            .toBool();
    }
    bool isArchived(const QString& id)
    {
        return read(QStringLiteral("users/") + me_ + QStringLiteral("/notifications/") + id)
            .at(QStringLiteral("isArchived"))
            .toBool();
    }

    // Copies the dialog's texts before answering, because answering closes it. Then it dismisses
    // the dialog or clicks the button whose text equals answer_.
    void respond(orvello::AppDialog& dialog)
    {
        SeenDialog seen;
        seen.name = dialog.objectName();
        seen.title = dialog.title();
        seen.message = dialog.messageLabel()->text();
        const QList<QLabel*> labels = dialog.findChildren<QLabel*>(QStringLiteral("infoLabel"));
        const QList<QLabel*> values = dialog.findChildren<QLabel*>(QStringLiteral("infoValue"));
        // Labels and values are paired by position, stopping at the shorter list.
        for (qsizetype i = 0; i < labels.size() && i < values.size(); ++i)
            seen.rows << labels[i]->text() + QStringLiteral(" ") + values[i]->text();
        // A QLabel left on its default AutoText counts as markup too, since it would render text
        // that looks like rich text. The icon label is exempt.
        for (QLabel* label : dialog.findChildren<QLabel*>())
            if (label->textFormat() != Qt::PlainText && label->objectName() != QStringLiteral("dialogIcon"))
                seen.markupLabels << label->objectName();
        dialogs_.push_back(seen);
        if (answer_.isEmpty()) {
            dialog.dismiss();
            return;
        }
        for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
            if (button->text() == answer_) {
                if (beforeAnswer_)
                    beforeAnswer_();
                button->click();
                if (afterAnswer_)
                    afterAnswer_();
                return;
            }
        }
        ADD_FAILURE() << "no button " << answer_.toStdString();
        // Closes the dialog even on failure, so that the tap waiting for its answer can end.
        dialog.dismiss();
    }

    QString owner_, other_, me_;
    QWidget window_;
    std::unique_ptr<FakeMessageCentre> host_;
    // The button the next dialogs are answered with; empty: closed unanswered.
    QString answer_;
    // Run while the dialog is still open, just before its answer.
    std::function<void()> beforeAnswer_;
    // Runs straight after the click, before the responder returns.
    std::function<void()> afterAnswer_;
    std::vector<SeenDialog> dialogs_;
    QStringList banners_;
    // Screen name and parameters of each screen opened, in order.
    std::vector<std::pair<QString, QVariantMap>> opened_;
};
