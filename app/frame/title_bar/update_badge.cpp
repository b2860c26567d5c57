#include "frame/title_bar/update_badge.h"

#include "frame/title_bar/fonts.h"
#include "frame/title_bar/update_check.h"
#include "frame/title_bar/update_dialog.h"
#include "frame/title_bar/update_service.h"

#include <QEvent>
#include <QIcon>

namespace calvera {

namespace {

constexpr int kIconSize = 20;

}  // namespace

UpdateBadge::UpdateBadge(UpdateService& updates, QWidget* parent) : QPushButton(parent), updates_(&updates) {
    setObjectName(QStringLiteral("updateBadge"));
    setProperty("variant", QStringLiteral("text"));
    setCursor(Qt::PointingHandCursor);
    const QColor orange = QColor::fromRgb(kUpdateBadgeRgb);
    const auto tint = [orange](double opacity) {
        return QStringLiteral("rgba(%1, %2, %3, %4)")
            .arg(orange.red()).arg(orange.green()).arg(orange.blue()).arg(opacity);
    };
    // The same orange in both themes, for the label, the icon and the hover and focus tints.
    setStyleSheet(QStringLiteral("QPushButton#updateBadge { color: %1; }\n"
                                 "QPushButton#updateBadge:hover { background: %2; }\n"
                                 "QPushButton#updateBadge:pressed { background: %3; }\n"
                                 "QPushButton#updateBadge:focus { border-color: %4; }\n")
                      .arg(orange.name(), tint(0.08), tint(0.12), tint(0.5)));
    setIcon(glyphIcon(QStringLiteral("system_update_alt"), orange, kIconSize));
    setIconSize(QSize(kIconSize, kIconSize));
    setText(updates.text(QStringLiteral("Update")));
    // No room taken until a newer version is known.
    hide();
    connect(this, &QPushButton::clicked, this, [this] {
        if (version() && updates_) showUpdateDialog(this, *version(), *updates_);
    });
    follow(updates.check());
}

const std::optional<QString>& UpdateBadge::version() const {
    static const std::optional<QString> none;
    return check_ ? check_->version() : none;
}

void UpdateBadge::follow(UpdateCheck* check) {
    check_ = check;
    if (!check) return;
    if (check->isFinished()) {
        takeResult();
    } else {
        connect(check, &UpdateCheck::finished, this, &UpdateBadge::takeResult);
    }
}

void UpdateBadge::takeResult() {
    if (!check_) return;
    // Without a parent, showing would open the badge as a window of its own; it shows once placed.
    if (!isWindow()) setVisible(version().has_value());
}

void UpdateBadge::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::ParentChange && !isWindow()) setVisible(version().has_value());
}

}  // namespace calvera
