#pragma once
// The update badge at the end of the title bar: an orange text button with an update icon that
// shows itself once the check of the run (UpdateService::check) has found a newer version, and
// takes no room before that or when there is none. Clicking it opens the update dialog; the badge
// stays.

#include <QPointer>
#include <QPushButton>
#include <QString>

#include <optional>

namespace calvera {

class UpdateCheck;
class UpdateService;

// The badge's colour in both themes.
inline constexpr unsigned kUpdateBadgeRgb = 0xFF9800;

class UpdateBadge : public QPushButton {
    Q_OBJECT
public:
    // Follows the check of the run of updates, which this starts when it is the first; its texts
    // and its dialog's come from updates.
    explicit UpdateBadge(UpdateService& updates, QWidget* parent = nullptr);

    // The newer version once known; nothing while pending and when there is none.
    const std::optional<QString>& version() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void follow(UpdateCheck* check);
    void takeResult();

    QPointer<UpdateService> updates_;
    QPointer<UpdateCheck> check_;
};

}  // namespace calvera
