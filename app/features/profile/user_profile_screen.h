#pragma once

#include "app/shared/models/social_handle.h"

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;

namespace orvello {

class Spinner;
class UserProfileState;

// The round picture at the top of the profile: progress while a photo
// uploads, else the photo of this run, else the stored photo, else the
// name's initial; a camera badge unless uploading. A click asks for a new
// photo.
class ProfileAvatar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDiameter = 88;

    explicit ProfileAvatar(QWidget* parent = nullptr);

    void setPhoto(std::optional<QString> address, std::optional<QByteArray> bytes);
    void setInitial(const QString& initial);
    void setUploading(bool uploading);
    bool isUploading() const { return uploading_; }
    QString initial() const { return initial_; }
    // What the disc shows now: "progress", "photo" or "initial".
    QString shows() const;
    QSize sizeHint() const override { return QSize(kDiameter, kDiameter); }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QCoro::Task<> fetch(QString address);

    std::optional<QString> address_;
    std::optional<QByteArray> bytes_;
    QImage fetched_;
    QImage bytesImage_;
    QString initial_ = QStringLiteral("?");
    bool uploading_ = false;
    Spinner* spinner_ = nullptr;
};

// The signed-in user's own profile: name, contact numbers, social handles,
// PayPal address, default currency, sharing and privacy settings, photo,
// and the way to the traveller profile, two-factor set-up, password change,
// sign-out and account deletion.
class UserProfileScreen : public QWidget {
    Q_OBJECT
public:
    explicit UserProfileScreen(QWidget* parent = nullptr);
    ~UserProfileScreen() override;

    UserProfileState* state() const { return state_; }

    // The flows behind the controls, for the view's buttons and for tests.
    QCoro::Task<> editFieldVisibility();
    QCoro::Task<> editDoNotContact();
    QCoro::Task<> addHandle();
    QCoro::Task<> changePhoto();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void refresh();
    void rebuildHandles();
    QWidget* buildHeader();
    QWidget* buildBody();

    UserProfileState* state_ = nullptr;
    bool started_ = false;
    bool built_ = false;
    QStackedLayout* pages_ = nullptr;
    QWidget* page_ = nullptr;
    ProfileAvatar* avatar_ = nullptr;
    QLabel* email_ = nullptr;
    QLineEdit* nameField_ = nullptr;
    QLineEdit* emailField_ = nullptr;
    QLineEdit* phoneField_ = nullptr;
    QLineEdit* whatsappField_ = nullptr;
    QLineEdit* paypalField_ = nullptr;
    QWidget* handles_ = nullptr;
    QVBoxLayout* handlesLayout_ = nullptr;
    QComboBox* currencyBox_ = nullptr;
    QComboBox* sharingBox_ = nullptr;
    QLabel* visibilitySubtitle_ = nullptr;
    QLabel* doNotContactSubtitle_ = nullptr;
    QPushButton* save_ = nullptr;
    Spinner* saveSpinner_ = nullptr;
    // The list last drawn, so that a redraw for anything else keeps the rows.
    std::optional<std::vector<SocialHandle>> drawnHandles_;
};

} // namespace orvello
