#pragma once
// The cash-drawer card: whether a shift is open (since when, and the cash the drawer should hold)
// and the buttons that open, pay in or out of and close a shift through their panels. It follows
// the AppState's notifications; onChanged runs after each of its panels has closed, whatever the
// outcome (the page that holds the card rebuilds).

#include <QFrame>

#include <functional>

class QLabel;
class QPushButton;

namespace calvera {

class AppState;
class ShiftIconBox;

class ShiftCard : public QFrame {
    Q_OBJECT
public:
    ShiftCard(AppState& state, std::function<void()> onChanged, QWidget* parent = nullptr);

private:
    // Reads the current shift and its summary again.
    void refresh();
    void openShift();
    void payInOut();
    void closeShift();

    AppState& state_;
    std::function<void()> onChanged_;
    ShiftIconBox* icon_;
    QLabel* title_;
    QLabel* subtitle_;
    QPushButton* open_;
    QPushButton* pay_;
    QPushButton* close_;
};

}  // namespace calvera
