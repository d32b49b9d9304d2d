#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace orvello {

class Spinner;

// The pieces the add and the edit expense forms share.

// A receipt as it is uploaded: its bytes and their real content type.
struct ReceiptFile {
    QByteArray bytes;
    QString contentType;
    friend bool operator==(const ReceiptFile&, const ReceiptFile&) = default;
};

// What became of a chosen file: a receipt to keep, or why it was refused.
struct ReceiptChoice {
    std::optional<ReceiptFile> receipt;
    QString error;
};

namespace receipt_files {
// Pictures wider than this are scaled down to it and stored as JPEG at
// kJpegQuality; narrower ones keep their bytes.
inline constexpr int kMaxWidth = 2000;
inline constexpr int kJpegQuality = 85;
// A receipt larger than the viewer can download again would be stored and
// never shown.
inline constexpr qint64 kMaxBytes = 10485760;
// What the file dialog offers.
inline const QString kFileFilter = QStringLiteral("Receipts (*.jpg *.jpeg *.png *.pdf *.JPG *.JPEG *.PNG *.PDF)");
inline const QString kPictureFilter = QStringLiteral("Pictures (*.jpg *.jpeg *.png *.JPG *.JPEG *.PNG)");

// Decides from the bytes themselves, never from the file name: a PDF is
// "application/pdf", a PNG "image/png", a JPEG "image/jpeg"; anything else
// is refused with a message, as is an empty or oversized file.
ReceiptChoice prepare(const QByteArray& bytes);
// Reads and prepares the file at `path`.
ReceiptChoice prepareFile(const QString& path);
bool isPicture(const QString& contentType);
} // namespace receipt_files

// Where a receipt comes from; the desktop has no camera, so pictures come
// from the picture folders.
enum class ReceiptSource { gallery, file };

// The sheet "Choose from gallery" / "Choose file (PDF or image)"; none when
// closed without a choice.
QCoro::Task<std::optional<ReceiptSource>> showReceiptSourceSheet(QWidget* host);
// The file dialog for `source`, then prepare(); none when cancelled.
std::optional<ReceiptChoice> chooseReceiptFile(QWidget* parent, ReceiptSource source);
// Both in turn for a form: none when either is cancelled or the form closed
// meanwhile.
QCoro::Task<std::optional<ReceiptChoice>> askForReceipt(QPointer<QWidget> form);

// The expense date as the forms show it.
QString expenseDateText(const QDateTime& date);

// The currency choice of the add form: a grey line for one currency,
// segments for two to four, a drop-down for more.
class CurrencySelector : public QWidget {
    Q_OBJECT
public:
    CurrencySelector(QStringList codes, QString selected, QWidget* parent = nullptr);
    void setSelected(const QString& code);
    QString selected() const { return selected_; }
    // "segments", "dropdown" or "label": for tests.
    QString kind() const;
    QLabel* label() const { return label_; }
    QComboBox* dropDown() const { return dropDown_; }
    QList<QPushButton*> segments() const;

signals:
    void currencyChosen(const QString& code);

private:
    void choose(const QString& code);

    QStringList codes_;
    QString selected_;
    QLabel* label_ = nullptr;
    QComboBox* dropDown_ = nullptr;
    QButtonGroup* segments_ = nullptr;
};

// "1 EUR = __ GBP" with the rate's origin tag, and the refresh button that
// turns into a spinner while a lookup runs.
class ExchangeRateRow : public QWidget {
    Q_OBJECT
public:
    explicit ExchangeRateRow(QString refreshToolTip, QWidget* parent = nullptr);
    void setCodes(const QString& from, const QString& to);
    // "BoE", "Group" or empty.
    void setTag(const QString& tag);
    void setRunning(bool running);
    QLineEdit* input() const { return input_; }
    QLabel* caption() const { return caption_; }
    QLabel* tag() const { return tag_; }
    QToolButton* refreshButton() const { return refresh_; }

signals:
    void refreshRequested();

private:
    QLabel* caption_ = nullptr;
    QLineEdit* input_ = nullptr;
    QLabel* tag_ = nullptr;
    QToolButton* refresh_ = nullptr;
    Spinner* spinner_ = nullptr;
};

// The receipt part of the forms: "Attach receipt", a stored receipt with
// "Change" and "Remove" (edit form), or the new file's preview with
// "Change" and "Remove".
class ReceiptSection : public QWidget {
    Q_OBJECT
public:
    explicit ReceiptSection(QWidget* parent = nullptr);
    // `picked`: a new file; `storedContentType`: a stored receipt still kept
    // (its content type may be unknown), none when there is none or it is
    // to be removed.
    void show(const std::optional<ReceiptFile>& picked, const std::optional<std::optional<QString>>& stored);
    QPushButton* attachButton() const { return attach_; }
    QPushButton* changeButton() const { return change_; }
    QPushButton* removeButton() const { return remove_; }
    QLabel* caption() const { return caption_; }
    QLabel* preview() const { return preview_; }

signals:
    void pickRequested();
    void removeRequested();

private:
    QPushButton* attach_ = nullptr;
    QWidget* attached_ = nullptr;
    QLabel* preview_ = nullptr;
    QLabel* fileIcon_ = nullptr;
    QLabel* caption_ = nullptr;
    QPushButton* change_ = nullptr;
    QPushButton* remove_ = nullptr;
};

// "Private expense" with its line and the lock that closes while it is on.
class PrivateExpenseSwitch : public QWidget {
    Q_OBJECT
public:
    explicit PrivateExpenseSwitch(QWidget* parent = nullptr);
    void setOn(bool on);
    bool isOn() const;
    QCheckBox* toggle() const { return toggle_; }

signals:
    void toggled(bool on);

private:
    void updateIcon();
    QLabel* icon_ = nullptr;
    QCheckBox* toggle_ = nullptr;
};

// The full-width save button: its text, or a small spinner and "Saving...".
class SaveButton : public QWidget {
    Q_OBJECT
public:
    explicit SaveButton(QString text, QWidget* parent = nullptr);
    void setSaving(bool saving);
    void setAllowed(bool allowed);
    QPushButton* button() const { return button_; }

signals:
    void clicked();

private:
    void refreshLook();
    QString text_;
    QPushButton* button_ = nullptr;
    Spinner* spinner_ = nullptr;
    bool saving_ = false;
    bool allowed_ = true;
};

} // namespace orvello
