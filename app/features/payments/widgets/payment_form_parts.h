#pragma once

#include "app/shared/models/user.h"

#include <QHash>
#include <QString>
#include <QWidget>

#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace orvello {

struct ReceiptPicture;

// The pieces both payment sheets are made of.
namespace payment_form {

// A field's caption above it.
QLabel* caption(const QString& text, QWidget* parent);
// The message under a field; hidden until set.
QLabel* errorLine(QWidget* parent);
void setError(QLabel* line, const QString& text);
// The messages the lines show now, in order.
QStringList shownErrors(std::initializer_list<const QLabel*> lines);

// A choice of members: an empty first entry, then each member with its id
// as the item's data. `except` is left out.
void fillMembers(QComboBox* box, const std::vector<User>& members, const std::function<QString(const User&)>& label,
    const QString& except = QString());
std::optional<QString> chosenId(const QComboBox* box);
void choose(QComboBox* box, const std::optional<QString>& id);

// The receipt row: an outlined "Attach receipt (optional)" button, or a
// line saying that a receipt is attached with its own buttons.
class ReceiptRow : public QWidget {
    Q_OBJECT
public:
    explicit ReceiptRow(QWidget* parent = nullptr);

    // attachedText: "Receipt attached" or "New receipt attached"; empty
    // shows the attach button.
    void showAttached(const QString& attachedText, bool greenTick, bool withView);
    void showAttachButton();

    QPushButton* attachButton() const { return attach_; }
    QPushButton* viewButton() const { return view_; }
    QPushButton* changeButton() const { return change_; }
    QPushButton* removeButton() const { return remove_; }
    QLabel* attachedLabel() const { return attachedLabel_; }

private:
    QPushButton* attach_ = nullptr;
    QWidget* attached_ = nullptr;
    QLabel* tick_ = nullptr;
    QLabel* attachedLabel_ = nullptr;
    QPushButton* view_ = nullptr;
    QPushButton* change_ = nullptr;
    QPushButton* remove_ = nullptr;
};

// A full-width button that shows a small white spinner instead of its text
// while busy.
void setBusy(QPushButton* button, bool busy);

} // namespace payment_form

} // namespace orvello
