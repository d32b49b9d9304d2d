#pragma once

// The small form pieces every tab of the traveller profile screen is made
// of, so that the four tabs look and behave alike.

#include <QDate>
#include <QFrame>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace orvello {

// The masked form of a value hidden until the traveller unlocks.
inline const QString kMaskedValue = QStringLiteral("\u2022\u2022\u2022\u2022\u2022");
// Shown in place of a stored value this computer could not decrypt.
inline const QString kCouldNotDecryptText = QStringLiteral("Could not decrypt");

// A section title.
class ProfileSectionHeader : public QLabel {
    Q_OBJECT
public:
    explicit ProfileSectionHeader(const QString& title, QWidget* parent = nullptr);
};

// A labelled text field: one line (a QLineEdit) or several (a
// QPlainTextEdit of about that many lines). The kind picks the input hints
// of a one-line field.
class ProfileField : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Text, Phone, Email };
    ProfileField(const QString& label, int lines = 1, Kind kind = Kind::Text, QWidget* parent = nullptr);

    QString text() const;
    // Sets the text without emitting textEdited.
    void setText(const QString& text);
    // Grey hint shown while the field is empty ("Could not decrypt").
    void setPlaceholder(const QString& text);
    QString label() const;
    // The editor itself (a QLineEdit or a QPlainTextEdit), for tests.
    QWidget* editor() const;

signals:
    // Only for changes the person makes.
    void textEdited();

private:
    QLabel* label_ = nullptr;
    QLineEdit* line_ = nullptr;
    QPlainTextEdit* multi_ = nullptr;
    bool settingText_ = false;
};

// Return in any one-line field of `body` presses `confirm`, as a desktop
// form dialog is expected to; the several-line fields keep Return for a new
// line.
void confirmOnReturn(QWidget* body, QPushButton* confirm);

// A labelled box showing a date as "d MMM yyyy", or the muted "Tap to
// select" without one; a click opens a date picker from 1 January 1900 to
// 1 January 2100 at the current value or today. A picked date is handed to
// the owner (datePicked); a cancelled picker changes nothing. It cannot be
// cleared once set.
class ProfileDateField : public QFrame {
    Q_OBJECT
public:
    explicit ProfileDateField(const QString& label, QWidget* parent = nullptr);
    // Shows `date` (none when invalid); never emits datePicked.
    void setDate(const QDate& date);
    QDate date() const;
    // Opens the picker as a click does.
    void pick();

signals:
    void datePicked(QDate date);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* value_ = nullptr;
    QDate date_;
};

// A framed row with a lock icon, a message and the button "Unlock".
class LockBanner : public QFrame {
    Q_OBJECT
public:
    explicit LockBanner(const QString& message, QWidget* parent = nullptr);
    QPushButton* unlockButton() const { return unlock_; }

signals:
    void unlockRequested();

private:
    QPushButton* unlock_ = nullptr;
};

// A small coloured label above a value (the contact view dialog).
class ProfileViewRow : public QWidget {
    Q_OBJECT
public:
    ProfileViewRow(const QString& label, const QString& value, bool muted = false, QWidget* parent = nullptr);
};

} // namespace orvello
