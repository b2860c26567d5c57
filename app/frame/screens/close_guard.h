#pragma once
// The application's say when its window is closed: nothing a shop did is lost by closing.
//
// With nothing due (JsonStore::hasDue) the window closes at once. Otherwise what is due is written
// once more (AppState::saveDue, awaited through the guarded runner while the window stays usable);
// when that succeeds the window closes. When it fails, a question over the window says what would
// be lost (the documents due, with the numbers of the sales and refunds among them that are not on
// the disk) and offers to stay open, the default (its button has the focus; Escape and a click
// outside stay too), or to close anyway.
//
// Both runners close through it: the Linux program's window (a top-level widget) by its close
// event, which the guard holds back until the window may close; the Windows engine through the
// application library's close entry (calveraAppClose, calvera_entry.h), which gives the request to
// the guard of its view.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace calvera {

class AppState;
class Panel;

class CloseGuard : public QObject {
    Q_OBJECT
public:
    // Guards window (its child from now on); holds back the close events of a top-level window.
    CloseGuard(AppState& state, QWidget* window);

    // The guard of window, or null.
    static CloseGuard* of(const QWidget* window);

    // The user asked to close the window: closeNow runs on this thread once it may close (at
    // once when nothing is due, else after the write or the answer), never when the user chose to
    // stay. A request while an earlier one is still being decided is dropped.
    void requestClose(std::function<void()> closeNow);
    // A request is being decided (the write runs or the question is open).
    bool deciding() const { return deciding_; }
    // The question while it is open (object names "closeStay" and "closeAnyway" for its buttons).
    Panel* question() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ask(std::function<void()> closeNow);

    AppState& state_;
    QPointer<QWidget> window_;
    QPointer<Panel> question_;
    bool deciding_ = false;
    bool closing_ = false;  // the guard itself closes the top-level window now
};

// What the question says would be lost: the documents due and, when there are any, the sales and
// refunds among them that the disk lacks. Translated.
QString unsavedLossText(AppState& state);

}  // namespace calvera
