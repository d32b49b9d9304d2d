#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

namespace orvello {

// The initials an avatar shows for `name`: the first letter of the first
// word and of the second, upper-cased; one word gives one; a note in
// brackets, digits and punctuation give none (nameMarks), so a missing or
// blank name, or one without a letter, gives none (empty) and the avatar
// shows a person instead.
QString userInitials(const std::optional<QString>& name);

// A round picture of a person: their photo when `photoUrl` is given (a photo
// that cannot be loaded leaves the plain background), else their initials,
// else a person icon.
class UserAvatar : public QWidget {
    Q_OBJECT
public:
    UserAvatar(std::optional<QString> photoUrl, std::optional<QString> name, double radius, QWidget* parent = nullptr);

    QString initials() const { return initials_; }
    bool hasPhoto() const { return !photo_.isNull(); }
    double radius() const { return radius_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void photoLoaded();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<> loadPhoto(QString address);

    double radius_;
    QString initials_;
    QImage photo_;
};

} // namespace orvello
