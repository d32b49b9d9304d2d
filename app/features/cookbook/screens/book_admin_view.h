#pragma once

#include "app/features/cookbook/screens/book_admin_state.h"
#include "app/shared/help/help_section.h"

#include <QWidget>

#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace orvello {

// What tells one book's administration screen from the other's.
struct BookAdminLook {
    QString screenObjectName;
    QString title;
    std::vector<HelpSection> helpSections;
    QString adminsLine;
    QString editorsLine;
    // The information box: the prefix, the menu entry (shown in double
    // quotes) and the rest.
    QString infoPrefix;
    QString infoMenuEntry;
    QString infoSuffix;
};

// The page both administration screens share: the two role lists with
// their add rows, the information box and, for a book with samples, their
// import. A dark layer covers it while a change runs.
class BookAdminView : public QWidget {
    Q_OBJECT
public:
    BookAdminView(BookAdminState* state, BookAdminLook look, QWidget* parent = nullptr);
    ~BookAdminView() override;

    BookAdminState& state() { return *state_; }
    QLineEdit* adminEmailField() const { return adminField_; }
    QLineEdit* editorEmailField() const { return editorField_; }
    QWidget* busyLayer() const { return busyLayer_; }
    // The page shown: the progress ring, the failed load or the lists.
    QWidget* currentBody() const;

    // The question before the samples are imported.
    static QCoro::Task<bool> askToImportSamples(QWidget* parent);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void refresh();
    void rebuildRows(QVBoxLayout* rows, BookAdminState::Role role, QLabel* emptyHint);
    QWidget* roleRow(BookAdminState::Role role, const QString& uid, QWidget* parent);
    QWidget* addRow(BookAdminState::Role role, const QString& hint, QLineEdit** field, QWidget* parent);
    void placeBusyLayer();

    BookAdminState* state_;
    BookAdminLook look_;
    bool started_ = false;
    QStackedLayout* pages_ = nullptr;
    QWidget* progressPage_ = nullptr;
    QWidget* failedPage_ = nullptr;
    QWidget* listPage_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* body_ = nullptr;
    QVBoxLayout* adminRows_ = nullptr;
    QVBoxLayout* editorRows_ = nullptr;
    QLabel* noAdmins_ = nullptr;
    QLabel* noEditors_ = nullptr;
    QLineEdit* adminField_ = nullptr;
    QLineEdit* editorField_ = nullptr;
    QWidget* busyLayer_ = nullptr;
    QString rowsKey_;
};

} // namespace orvello
