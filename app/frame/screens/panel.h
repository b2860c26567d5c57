#pragma once
// The form container of the program (showPanel): a dialog over the window when the window is at
// least 720 wide, a full page over it otherwise; and the yes/no question (confirm).
//
// Panels are overlays inside the top-level window of the place that opens them. showPanel and
// confirm wait for the answer in a local event loop (as QDialog::exec does): widgets of the caller
// may be gone when they return, so hold them in QPointer where that matters. openPanel opens the
// same panel without waiting.

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <any>
#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QPushButton;

namespace calvera {

// Windows at least this wide show panels as dialogs (the home shell uses the same threshold).
inline constexpr int kWideWindowWidth = 720;
inline constexpr int kDefaultPanelWidth = 520;

// Builds the content from the panel's own place: controls inside can close the panel
// (closePanel, dismissPanel) and show messages (showSnack).
using PanelContent = std::function<QWidget*(QWidget* place)>;
using PanelActions = std::function<QList<QWidget*>(QWidget* place)>;

class Panel : public QWidget {
    Q_OBJECT
public:
    enum class Mode { Dialog, Page };

    // Opens a panel in the given form over the window of place (nothing when place is null).
    // openPanel chooses the form from the window's width.
    static Panel* open(QWidget* place, Mode mode, const QString& title, const PanelContent& content,
                       const PanelActions& actions, int maxWidth, bool closeButton = true);

    // The open panel that holds place, or nothing.
    static Panel* of(const QWidget* place);
    // The panel on top in the window of place, or nothing.
    static Panel* topmost(const QWidget* place);

    Mode mode() const { return mode_; }
    bool isOpen() const { return open_; }
    QString title() const;
    // The dialog's card, or the page.
    QWidget* box() const { return box_; }
    QWidget* content() const { return content_; }
    QList<QWidget*> actions() const { return actions_; }
    QPushButton* closeButton() const { return closeButton_; }
    QScrollArea* scrollArea() const { return scroll_; }

    // Closes the panel with a value; later closes are ignored.
    void closeWith(std::any value);
    // Closes the panel with nothing.
    void dismiss();
    // The value the panel was closed with; nothing while open or when closed without one.
    const std::optional<std::any>& result() const { return result_; }

    ~Panel() override;

Q_SIGNALS:
    // Emitted once, when the panel closes (result() holds the outcome); the panel is then deleted.
    void finished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Panel(QWidget* window, Mode mode, int maxWidth);
    void build(const QString& title, const PanelContent& content, const PanelActions& actions,
               bool closeButton);
    void finish(std::optional<std::any> value);
    void relayout();
    void keepFocusInside(QWidget* old, QWidget* now);
    void giveFocusBack();

    QPointer<QWidget> window_;
    // The widget that had the focus when the panel opened; it gets it back when the panel closes.
    QPointer<QWidget> focusBefore_;
    // The dialog's top edge, kept while the panel is open so that the dialog grows and shrinks at
    // its foot; placed afresh when the window is resized.
    std::optional<int> top_;
    Mode mode_;
    int maxWidth_;
    bool open_ = true;
    bool pressedOutside_ = false;
    std::optional<std::any> result_;
    QWidget* box_ = nullptr;
    QLabel* title_ = nullptr;
    QPushButton* closeButton_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* body_ = nullptr;
    QWidget* actionRow_ = nullptr;
    QWidget* content_ = nullptr;
    QList<QWidget*> actions_;
};

// Opens a panel over the window of place and returns it at once (nothing when place is null);
// listen to Panel::finished for the outcome.
Panel* openPanel(QWidget* place, const QString& title, const PanelContent& content,
                 const PanelActions& actions = {}, int maxWidth = kDefaultPanelWidth);

// Waits until panel closes and gives the value it was closed with, or nothing.
std::optional<std::any> execPanel(Panel* panel);

// Waits until panel closes: the value of type T it was closed with (closePanel with a T), or
// nothing when it was closed in any other way (nothing at once for a null panel).
template <class T>
std::optional<T> execPanelFor(Panel* panel) {
    const std::optional<std::any> result = execPanel(panel);
    if (result) {
        if (const T* value = std::any_cast<T>(&*result)) return *value;
    }
    return std::nullopt;
}

// Opens a panel and waits for it (execPanelFor).
template <class T>
std::optional<T> showPanel(QWidget* place, const QString& title, const PanelContent& content,
                           const PanelActions& actions = {}, int maxWidth = kDefaultPanelWidth) {
    return execPanelFor<T>(openPanel(place, title, content, actions, maxWidth));
}

// Closes the panel that holds place with value (store the type the caller of showPanel expects:
// QString(...) rather than a string literal).
void closePanel(QWidget* place, std::any value);
// Closes the panel that holds place with nothing.
void dismissPanel(QWidget* place);

// Asks a yes/no question in a dialog: "Cancel" gives false, the confirm button (in the bad colour
// when destructive) true, and any other way of closing false. The texts come translated.
bool confirm(QWidget* place, const QString& title, const QString& message,
             const QString& confirmLabel, bool destructive = false);
// The same dialog without waiting; its result holds a bool when a button closed it.
Panel* openConfirm(QWidget* place, const QString& title, const QString& message,
                   const QString& confirmLabel, bool destructive = false);

}  // namespace calvera
