#pragma once
// The first page of the run, shown until the data folder is loaded: the title bar and, in the
// middle, an indeterminate circular progress indicator. No other content, no navigation.

#include <QWidget>

class QVariantAnimation;

namespace calvera {

class AppHeader;
class UpdateService;

// An indeterminate circular progress indicator: an arc in the palette's highlight (primary)
// colour that grows, shrinks and turns while the widget is visible.
class CircularProgress : public QWidget {
    Q_OBJECT
public:
    explicit CircularProgress(QWidget* parent = nullptr, int diameter = 48, int stroke = 4);

    QSize sizeHint() const override;
    bool isAnimating() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    QVariantAnimation* animation_;
    int diameter_;
    int stroke_;
};

class LoadingScreen : public QWidget {
    Q_OBJECT
public:
    // The title bar shows the update badge of updates (none when it is null).
    explicit LoadingScreen(UpdateService* updates = nullptr, QWidget* parent = nullptr);

    // The title bar, so that the update badge can be put into it.
    AppHeader* header() const { return header_; }
    CircularProgress* progress() const { return progress_; }

private:
    AppHeader* header_;
    CircularProgress* progress_;
};

}  // namespace calvera
