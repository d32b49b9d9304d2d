/*
 * Builds a screen over the recording backend, sizes it before it is shown, and runs the event loop
 * so that tests can look up its rows and read the shared world.
 */
#pragma once

// A members screen shown on the recording fake, at a window's size.

#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/banner_queue.h"
#include "tests/support/list_members_fixture.h"

#include <gtest/gtest.h>

#include <QSize>
#include <QWidget>

#include <memory>

namespace list_members_test {

template <class Screen, class List, class World = ListMembersWorld>
class ListMembersScreenFixture : public ::testing::Test {
protected:
    explicit ListMembersScreenFixture(QSize size)
        : size_(size)
    {
    }
    void TearDown() override
    {
        // The dialog responder and the banner queue outlive the test, so both are reset; the
        // screen goes before the queue is cleared, so that banners left by its destruction go too.
        setAppDialogResponder({});
        screen.reset();
        BannerQueue::instance().clear();
    }
    void open(List list)
    {
        screen = std::make_unique<Screen>(std::move(list), std::make_unique<ListMembersRecordingBackend>(w));
        screen->resize(size_);
        screen->show();
        settleListMembers();
    }
    static void settle() { settleListMembers(); }
    QWidget* row(const char* id) const
    {
        return screen->listWidget()->template findChild<QWidget*>(QStringLiteral("memberRow_") + QString::fromLatin1(id));
    }

    std::shared_ptr<World> w = std::make_shared<World>();
    std::unique_ptr<Screen> screen;

private:
    QSize size_;
};

} // namespace list_members_test
