#pragma once
// What the sell grid shows when it has no tile: "No products yet" with a way to start from the
// example products while the catalogue holds no product at all (hidden ones count), otherwise
// "No matching products".

#include <QWidget>

class QLabel;
class QPushButton;

namespace calvera {

class AppState;

class SellEmptyState : public QWidget {
    Q_OBJECT
public:
    explicit SellEmptyState(AppState& state, QWidget* parent = nullptr);

    // Follows the catalogue: which of the two texts, and whether the example button shows.
    void refresh();

    QLabel* title() const { return title_; }
    QLabel* message() const { return message_; }
    QPushButton* examplesButton() const { return examples_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    AppState& state_;
    QLabel* icon_;
    QLabel* title_;
    QLabel* message_;
    QPushButton* examples_;
};

}  // namespace calvera
