/*
 * Pairs a widget with the state object that does the work: the state holds the list, the typed
 * text and the backend calls, while this class holds the fields, the card view and the model
 * behind it. Questions that need a person travel the other way, through the callbacks that
 * prompts() returns. A card action comes in as a row number and an action.
 */
#pragma once

#include "app/features/ideas/screens/idea_card_delegate.h"
#include "app/features/ideas/screens/idea_list_detail_state.h"
#include "app/shared/widgets/bounded_view.h"

#include <QListView>
#include <QPointer>
#include <QWidget>

#include <memory>

// Forward declarations are enough because the header holds these types only as pointers. Code that
// calls through an accessor must include the widget's own header.
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace orvello {

class AppHeader;
class Spinner;
class WrapRow;

// One idea list: the capture form on top, the list's ideas as cards below.
class IdeaListDetailScreen : public QWidget {
    Q_OBJECT
public:
    // `complete`: see IdeaListDetailState.
    IdeaListDetailScreen(IdeaList list, bool complete, std::unique_ptr<IdeaListDetailBackend> backend,
        QWidget* parent = nullptr);
    ~IdeaListDetailScreen() override;

    IdeaListDetailState* state() const { return state_; }
    IdeaListModel* model() const { return model_; }
    BoundedListView* listView() const { return list_; }
    IdeaCardDelegate* delegate() const { return delegate_; }
    AppHeader* header() const { return header_; }
    QPlainTextEdit* ideaField() const { return ideaField_; }
    QPlainTextEdit* contextField() const { return contextField_; }
    QLineEdit* tagField() const { return tagField_; }
    QPushButton* saveButton() const { return save_; }
    Spinner* saveSpinner() const { return spinner_; }
    QPushButton* addContextLink() const { return addContext_; }
    WrapRow* suggestionRow() const { return suggestions_; }
    QLabel* emptyLabel() const { return empty_; }

    // The view's answers to the state's questions (dialogs, banners).
    IdeaListDetailPrompts prompts();
    // A card's action on the shown row.
    void runCardAction(int row, IdeaCardAction action);
    QCoro::Task<> openMembers();

protected:
    // Qt calls this each time the widget is shown, not just the first time. The state's start()
    // returns at once on a repeated call.
    void showEvent(QShowEvent* event) override;
    // By Qt's rule, returning true stops the event from reaching the watched object, and false
    // lets it through.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    QWidget* buildForm();
    void updateForm();
    void updateIdeas();
    void fitIdeaField(QPlainTextEdit* field);

    // The pointers below start as null, so they can be tested before the widgets exist.
    IdeaListDetailState* state_ = nullptr;
    IdeaListModel* model_ = nullptr;
    AppHeader* header_ = nullptr;
    QPlainTextEdit* ideaField_ = nullptr;
    QPlainTextEdit* contextField_ = nullptr;
    QLineEdit* tagField_ = nullptr;
    QPushButton* save_ = nullptr;
    Spinner* spinner_ = nullptr;
    QPushButton* addContext_ = nullptr;
    QWidget* extra_ = nullptr;
    WrapRow* suggestions_ = nullptr;
    QStringList shownTags_;
    QStackedWidget* body_ = nullptr;
    QLabel* empty_ = nullptr;
    BoundedListView* list_ = nullptr;
    IdeaCardDelegate* delegate_ = nullptr;
    bool started_ = false;
    bool syncing_ = false;
};

} // namespace orvello
