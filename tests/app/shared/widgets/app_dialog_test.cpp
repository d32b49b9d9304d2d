/*
 * Opens the app's dialogs for real and drives them with clicks, keys and direct widget calls. Each
 * show function returns a task, which is started without blocking; the test then finds the dialog
 * among the top-level widgets by object name, acts on it and waits for the answer. An empty answer
 * means the dialog went away without a choice. The last test leaves the tasks aside and checks
 * that a dialog's height follows rows that wrap.
 */
#include "app/shared/utils/navigator.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/date_time_pickers.h"
#include "app/shared/widgets/wrap_row.h"
#include "tests/support/test_support.h"
#include "tests/support/widget_support.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace orvello;
using testing_support::deletedSoon;
using testing_support::waitUntil;

namespace {

// Begins the task and returns at once with a shared outcome. The dialog is on screen when this
// returns, so shownDialog can look for it straight away.
template <typename T>
auto start(QCoro::Task<std::optional<T>> task)
{
    return testing_support::startAwaiting<T>(std::move(task));
}

// The dialog on screen with this object name (dialogs are top-level).
AppDialog* shownDialog(const QString& name)
{
    // The visibility check matters when a test opens two dialogs of the same name: a closed one
    // may still exist for a moment, waiting for its deletion.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<AppDialog*>(w); d && d->isVisible() && d->objectName() == name)
            return d;
    // Callers assert on null before they use the result.
    return nullptr;
}

// Gives each test a fresh window to use as the dialogs' parent. It is never shown, and any dialog
// still left as its child is destroyed with it.
class DialogTest : public ::testing::Test {
protected:
    DialogTest() { window_.resize(800, 600); }
    QWidget window_;
};

// One way to end a confirm dialog and the answer it must give. Cancel is a real "no" (false),
// while Escape and closing the window leave the question unanswered (nullopt).
struct ConfirmCase {
    const char* name;
    std::function<void(AppDialog*)> act;
    std::optional<bool> expected;
};

TEST_F(DialogTest, ConfirmAnswersYesNoOrNothing)
{
    const std::vector<ConfirmCase> cases = {
        {"confirm button",
         [](AppDialog* d) { QTest::mouseClick(d->findChild<QPushButton*>("confirmButton"), Qt::LeftButton); }, true},
        {"cancel button",
         [](AppDialog* d) { QTest::mouseClick(d->findChild<QPushButton*>("cancelButton"), Qt::LeftButton); }, false},
        {"escape", [](AppDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }, std::nullopt},
        {"window closed", [](AppDialog* d) { d->close(); }, std::nullopt},
    };
    for (const ConfirmCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The options are filled in by a lambda that is called on the spot, which keeps them
        // inside the call expression.
        auto answer = start(showConfirmDialog([&] {
            ConfirmDialogOptions o;
            o.title = QStringLiteral("Sign out");
            o.message = QStringLiteral("Are you sure you want to sign out?");
            o.confirmText = QStringLiteral("Sign out");
            o.destructive = true;
            o.parent = &window_;
            return o;
        }()));
        AppDialog* dialog = shownDialog(QStringLiteral("confirmDialog"));
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isModal());
        EXPECT_EQ(dialog->title(), QStringLiteral("Sign out"));
        EXPECT_EQ(dialog->messageLabel()->text(), QStringLiteral("Are you sure you want to sign out?"));
        EXPECT_EQ(dialog->findChild<QPushButton*>("confirmButton")->text(), QStringLiteral("Sign out"));
        // cancelText was not set above, so this is the default label.
        EXPECT_EQ(dialog->findChild<QPushButton*>("cancelButton")->text(), QStringLiteral("Cancel"));
        // Must be taken before the action, which closes the dialog and leads to its deletion.
        QPointer<AppDialog> guard(dialog);
        c.act(dialog);
        ASSERT_TRUE(waitUntil([&] { return answer->done; }));
        EXPECT_EQ(answer->value, c.expected);
        EXPECT_TRUE(deletedSoon(guard)) << "a closed dialog is deleted";
    }
}

TEST_F(DialogTest, NotDismissibleDialogIgnoresEscapeAndTheCloseButton)
{
    ConfirmDialogOptions options;
    options.title = QStringLiteral("Timer finished!");
    options.dismissible = false;
    options.parent = &window_;
    auto answer = start(showConfirmDialog(options));
    AppDialog* dialog = shownDialog(QStringLiteral("confirmDialog"));
    ASSERT_NE(dialog, nullptr);
    QTest::keyClick(dialog, Qt::Key_Escape);
    // close() only asks: a widget can refuse the close event, and this dialog has to stay open.
    dialog->close();
    // Gives an answer sent by mistake the chance to arrive, so that the check for "not done" means
    // something.
    QCoreApplication::processEvents();
    EXPECT_FALSE(answer->done);
    EXPECT_TRUE(dialog->isVisible());
    // The buttons remain the way out when the dialog cannot be dismissed.
    dialog->findChild<QPushButton*>("confirmButton")->click();
    ASSERT_TRUE(waitUntil([&] { return answer->done; }));
    EXPECT_EQ(answer->value, true);
}

TEST_F(DialogTest, DialogWhoseWindowGoesAwayResolvesEmpty)
{
    auto* window = new QWidget;
    auto answer = start(showConfirmDialog([&] {
            ConfirmDialogOptions o;
            o.title = QStringLiteral("Delete");
            o.parent = window;
            return o;
        }()));
    ASSERT_NE(shownDialog(QStringLiteral("confirmDialog")), nullptr);
    // The dialog is a child of this window and is destroyed with it, without any button or close
    // event. The waiting task must still finish, or its caller would hang for good.
    delete window;
    ASSERT_TRUE(waitUntil([&] { return answer->done; }));
    EXPECT_FALSE(answer->value.has_value());
}

TEST_F(DialogTest, TextInputReturnsTheTextAsTypedOrNothing)
{
    auto typed = start(showTextInputDialog([&] {
            TextInputDialogOptions o;
            o.title = QStringLiteral("Reset Password");
            o.label = QStringLiteral("Email");
            o.initialText = QStringLiteral("a@b.c");
            o.confirmText = QStringLiteral("Send reset link");
            o.parent = &window_;
            return o;
        }()));
    AppDialog* dialog = shownDialog(QStringLiteral("textInputDialog"));
    ASSERT_NE(dialog, nullptr);
    auto* field = dialog->findChild<QLineEdit*>("dialogField");
    EXPECT_EQ(field->text(), QStringLiteral("a@b.c"));
    // The spaces at both ends must survive, as the dialog returns the text untrimmed.
    field->setText(QStringLiteral("  me@example.org "));
    // Return in the field confirms like the button does, so no click is needed.
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return typed->done; }));
    EXPECT_EQ(typed->value, QStringLiteral("  me@example.org "));

    auto cancelled = start(showTextInputDialog([&] {
            TextInputDialogOptions o;
            o.title = QStringLiteral("Code");
            o.maxLength = 6;
            o.parent = &window_;
            return o;
        }()));
    dialog = shownDialog(QStringLiteral("textInputDialog"));
    ASSERT_NE(dialog, nullptr);
    // The limit is enforced by the line edit itself, which takes no more than six characters.
    EXPECT_EQ(dialog->findChild<QLineEdit*>("dialogField")->maxLength(), 6);
    dialog->findChild<QPushButton*>("cancelButton")->click();
    ASSERT_TRUE(waitUntil([&] { return cancelled->done; }));
    // Cancelling gives no value at all, so it cannot be mistaken for an empty text that was
    // confirmed.
    EXPECT_FALSE(cancelled->value.has_value());
}

TEST_F(DialogTest, DialogsOpenOverTheNavigatorWindowByDefault)
{
    // The stack is a child of window_, so the dialog's parent below must be the window around the
    // stack, not the stack itself.
    QStackedWidget* stack = new QStackedWidget(&window_);
    Navigator::instance().attach(stack);
    auto answer = start(showConfirmDialog([&] {
            ConfirmDialogOptions o;
            o.title = QStringLiteral("Default parent");
            return o;
        }()));
    AppDialog* dialog = shownDialog(QStringLiteral("confirmDialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->parentWidget(), &window_);
    dialog->dismiss();
    ASSERT_TRUE(waitUntil([&] { return answer->done; }));
    // The navigator is shared by the whole process, while this stack dies with window_ when the
    // test ends. Detaching it keeps later tests from starting with this one's stack.
    Navigator::instance().attach(nullptr);
}

TEST_F(DialogTest, DatePickerKeepsItsLimitsAndReturnsTheChosenDay)
{
    auto picked = start(showAppDatePicker([&] {
            DatePickerOptions o;
            o.initial = QDate(2026, 3, 10);
            o.first = QDate(2026, 1, 1);
            o.last = QDate(2026, 12, 31);
            o.parent = &window_;
            return o;
        }()));
    AppDialog* dialog = shownDialog(QStringLiteral("datePickerDialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title(), QStringLiteral("Select date"));
    auto* calendar = dialog->findChild<QCalendarWidget*>("datePickerCalendar");
    EXPECT_EQ(calendar->selectedDate(), QDate(2026, 3, 10));
    // Beyond the limit on purpose: the calendar moves 1 May 2027 back to the last allowed day, 31
    // December 2026.
    calendar->setSelectedDate(QDate(2027, 5, 1));
    EXPECT_EQ(calendar->selectedDate(), QDate(2026, 12, 31)) << "no day past the last";
    // A day within the limits replaces the clamped one, so the answer shows the final selection
    // and not the initial date.
    calendar->setSelectedDate(QDate(2026, 7, 4));
    dialog->findChild<QPushButton*>("confirmButton")->click();
    ASSERT_TRUE(waitUntil([&] { return picked->done; }));
    EXPECT_EQ(picked->value, QDate(2026, 7, 4));

    // No dates are set this time: the picker must open on its defaults too, and Cancel must return
    // nothing.
    auto cancelled = start(showAppDatePicker([&] {
            DatePickerOptions o;
            o.parent = &window_;
            return o;
        }()));
    dialog = shownDialog(QStringLiteral("datePickerDialog"));
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QPushButton*>("cancelButton")->click();
    ASSERT_TRUE(waitUntil([&] { return cancelled->done; }));
    EXPECT_FALSE(cancelled->value.has_value());
}

TEST_F(DialogTest, TimePickerReturnsWholeMinutes)
{
    auto picked = start(showAppTimePicker([&] {
            TimePickerOptions o;
            o.initial = QTime(9, 30, 45);
            o.parent = &window_;
            return o;
        }()));
    AppDialog* dialog = shownDialog(QStringLiteral("timePickerDialog"));
    ASSERT_NE(dialog, nullptr);
    auto* edit = dialog->findChild<QTimeEdit*>("timePickerEdit");
    // The 45 seconds of the initial time are already gone when the dialog opens, not only in the
    // answer.
    EXPECT_EQ(edit->time(), QTime(9, 30));
    edit->setTime(QTime(18, 5));
    dialog->findChild<QPushButton*>("confirmButton")->click();
    ASSERT_TRUE(waitUntil([&] { return picked->done; }));
    EXPECT_EQ(picked->value, QTime(18, 5));
}

} // namespace

namespace app_dialog_fit_test {

// Has a fixed size hint of 60 by 20, so the rows needed do not depend on fonts or style. Six chips
// ask for 360 pixels before any gaps; the eighteen present at the end ask for 1080 and must wrap
// in a dialog about 400 wide.
class Chip : public QWidget {
public:
    QSize sizeHint() const override { return QSize(60, 20); }
};

} // namespace app_dialog_fit_test

TEST_F(DialogTest, ADialogFollowsTheHeightItsWrappedRowsNeedAtItsWidth)
{
    // Built directly rather than through a show function, so there is no task to wait for and
    // window_ is the owner.
    auto* dialog = new AppDialog(QStringLiteral("Chips"), &window_);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    auto* row = new WrapRow(6);
    for (int i = 0; i < 6; ++i)
        row->add(new app_dialog_fit_test::Chip);
    column->addWidget(row);
    dialog->setBody(body);
    // A height of 50 is deliberately too small: the dialog has to correct it by itself when it
    // opens.
    dialog->resize(400, 50);
    dialog->show();
    // Layout changes travel as posted events. They are delivered before the heights are read,
    // otherwise the old geometry would be measured.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();

    // Reads the live sizes at each call, so it can also serve as the condition for waitUntil. The
    // dialog must match its layout's height for the current width exactly, neither cut nor with
    // spare space, and the row must get at least the height it needs.
    const auto fits = [&] {
        return dialog->height() == dialog->layout()->totalHeightForWidth(dialog->width())
            && row->height() >= row->heightForWidth(row->width());
    };
    EXPECT_TRUE(fits()) << "opened " << dialog->height() << " high, the rows " << row->height();

    // Chips that arrive later (a country chosen) add their rows, not a cut.
    for (int i = 0; i < 12; ++i)
        row->add(new app_dialog_fit_test::Chip);
    // The dialog is already open here, so its growth comes through later layout events and has to
    // be waited for.
    EXPECT_TRUE(waitUntil(fits)) << dialog->height() << " high, the rows " << row->height() << " of "
                                 << row->heightForWidth(row->width());
    dialog->dismiss();
}
