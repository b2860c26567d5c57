#pragma once
// The lasting notices about the shop's own data, at the top of the screen the shop is on:
//   - changes that are not saved yet (AppState::hasUnsavedChanges: a write failed, or the load left
//     something due), with "Save now", which writes what is due (AppState::saveDue) through the
//     guarded runner; it stays while the retry runs and goes once everything is written;
//   - the documents the load read as damaged, each with where its copy is kept
//     (AppState::damagedDocuments), until the shop closes the notice.
// Follows the AppState's notifications and the changes of its due documents (dueChanged, after
// every write's result). Hidden while there is nothing to tell.

#include <QPointer>
#include <QWidget>

class QPushButton;

namespace calvera {

class AppState;
class NoticeBanner;

class StateNotices : public QWidget {
    Q_OBJECT
public:
    explicit StateNotices(AppState& state, QWidget* parent = nullptr);

    // The notice of unsaved changes (object name "unsavedBanner") and its button ("saveDue").
    NoticeBanner* unsavedBanner() const { return unsaved_; }
    QPushButton* saveButton() const { return save_; }
    // The notice of damaged documents ("damagedBanner") and its close button ("closeDamaged").
    NoticeBanner* damagedBanner() const { return damaged_; }
    QPushButton* closeDamagedButton() const { return closeDamaged_; }

private:
    void refresh();
    void saveDue();

    AppState& state_;
    NoticeBanner* unsaved_;
    QPushButton* save_;
    NoticeBanner* damaged_;
    QPushButton* closeDamaged_;
    bool saving_ = false;
};

// The text of the notice of damaged documents for the state's list (empty when it is empty).
QString damagedDocumentsText(const AppState& state);

}  // namespace calvera
