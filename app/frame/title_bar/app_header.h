#pragma once
// The title bar of the home shell and of the loading screen: the brand mark, the product name and
// the maker line at the start, and at the end the update badge (UpdateBadge, in the trailing slot)
// of the update service it is given.
//
// Colours come from the application's palette and style sheet (object name "AppHeader"; the maker
// line has the property role="muted"), except the brand mark's, which is the same in both themes.

#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace calvera {

class UpdateService;

class AppHeader : public QWidget {
    Q_OBJECT
public:
    // With the badge of updates' check in the trailing slot, which this starts when it is the first
    // to ask; null gives no badge.
    explicit AppHeader(UpdateService* updates = nullptr, QWidget* parent = nullptr);

    // Puts widget at the end of the title bar (replacing and deleting any widget already there).
    void setTrailingWidget(QWidget* widget);
    QWidget* trailingWidget() const { return trailing_; }

    QSize sizeHint() const override;

private:
    QHBoxLayout* trailingSlot_ = nullptr;
    QWidget* trailing_ = nullptr;
};

}  // namespace calvera
