/*
 * Builds one settings row and keeps its subtitle fitted to the space it has. The full subtitle
 * stays in subtitle_, while the label holds a cut copy that showSubtitle works out again from the
 * full text after a new text, a resize of the label or a font change. Whether chevron_ is set
 * decides if the row is an action: without it the row takes no focus of its own and mouse and keys
 * go to QFrame.
 */
#include "settings/screens/settings_tile.h"

#include "frame/title_bar/fonts.h"
#include "frame/screens/controls.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStringList>
#include <QTextLayout>
#include <QTextOption>
#include <QVBoxLayout>

namespace calvera {

namespace {

constexpr int kSubtitleLines = 2;

// text broken into the lines it takes in width, at most lines of them, the last one cut with "…"
// when more would follow; joined by line breaks.
QString cutToLines(const QString& text, const QFont& font, int width, int lines) {
    // Before the first layout there may be no width; the text then stays whole until a resize cuts
    // it.
    if (width <= 0 || text.isEmpty()) return text;
    QString flat = text;
    // QTextLayout does not break at a line feed. One character replaces one, so the positions used
    // below still fit flat.
    flat.replace(u'\n', u' ');
    QTextLayout layout(flat, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList shown;
    int lastStart = 0;
    bool more = false;
    // One line past the limit is asked for, only to learn whether text is left over: with lines =
    // 2, a third valid line sets more and is not shown.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (shown.size() == lines) {
            more = true;
            break;
        }
        lastStart = line.textStart();
        shown.append(flat.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    // Elides from the start of the last shown line through the rest of the text, so that line is
    // filled up to the "…". lines must be at least 1, or shown would be empty here.
    if (more) shown.last() = QFontMetrics(font).elidedText(flat.mid(lastStart), Qt::ElideRight, width);
    return shown.join(u'\n');
}

}  // namespace

SettingsTile::SettingsTile(const QString& icon, bool chevron, QWidget* trailing, QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("settingsTile"));
    // As high as its texts need, also when the page is short of room.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(16);
    QLabel* leading = iconLabel(icon, 24, this);
    leading->setObjectName(QStringLiteral("settingsTileIcon"));
    row->addWidget(leading, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = plainLabel(QString(), this);
    title_->setObjectName(QStringLiteral("settingsTileTitle"));
    texts->addWidget(title_);
    subtitleLabel_ = plainLabel(QString(), this);
    subtitleLabel_->setObjectName(QStringLiteral("settingsTileSubtitle"));
    // The label shows the lines cut here for its width; its width comes from the row, not the text.
    subtitleLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    subtitleLabel_->setMinimumWidth(0);
    // The layout sizes the label, so its own resize events tell when to cut again.
    subtitleLabel_->installEventFilter(this);
    setMuted(subtitleLabel_);
    texts->addWidget(subtitleLabel_);
    row->addLayout(texts, 1);

    // A trailing control wins over chevron: chevron_ then stays null and the row itself emits no
    // clicked.
    if (trailing) {
        trailing->setParent(this);
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    } else if (chevron) {
        chevron_ = iconLabel(QStringLiteral("chevron_right"), 24, this);
        chevron_->setObjectName(QStringLiteral("settingsTileChevron"));
        setMuted(chevron_);
        row->addWidget(chevron_, 0, Qt::AlignVCenter);
        showChevron();
    }
    if (chevron_) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
}

void SettingsTile::setTexts(const QString& title, const QString& subtitle) {
    if (title_->text() != title) title_->setText(title);
    setAccessibleName(title);
    // Compared with the full text, since the label may hold a cut one.
    if (subtitle_ != subtitle) {
        subtitle_ = subtitle;
        setAccessibleDescription(subtitle);
        showSubtitle();
    }
}

QString SettingsTile::title() const { return title_->text(); }

void SettingsTile::showSubtitle() {
    const QString shown = cutToLines(subtitle_, subtitleLabel_->font(), subtitleLabel_->width(), kSubtitleLines);
    // Going from one line to two can resize the label and lead back here; the unchanged width
    // gives the same text, and the round ends.
    if (subtitleLabel_->text() != shown) subtitleLabel_->setText(shown);
}

void SettingsTile::showChevron() {
    // The chevron points to the end of the line.
    if (chevron_) chevron_->setText(isRightToLeft() ? QStringLiteral("chevron_left") : QStringLiteral("chevron_right"));
}

void SettingsTile::mouseReleaseEvent(QMouseEvent* event) {
    // Letting go outside the row cancels the click.
    if (chevron_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Q_EMIT clicked();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

void SettingsTile::keyPressEvent(QKeyEvent* event) {
    if (chevron_ && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        Q_EMIT clicked();
        return;
    }
    QFrame::keyPressEvent(event);
}

bool SettingsTile::eventFilter(QObject* watched, QEvent* event) {
    if (watched == subtitleLabel_ && event->type() == QEvent::Resize) showSubtitle();
    return QFrame::eventFilter(watched, event);
}

void SettingsTile::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) showChevron();
    // Another font breaks lines elsewhere even when the width stays the same.
    if (event->type() == QEvent::FontChange) showSubtitle();
}

}  // namespace calvera
