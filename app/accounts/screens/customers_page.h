#pragma once
// The Customers section of the home shell: a bar with the tabs "Customers" and "Suppliers" and,
// below it, the selected tab. The Customers tab is selected when the page is created; both tabs
// live as long as the page, so the search text survives switching between them.

#include <QTabBar>
#include <QWidget>

class QStackedWidget;

namespace calvera {

class AppState;
class CustomersTab;
class SuppliersTab;

// The tab bar of a section: tabs at the start of the line, the selected one in the primary colour
// with an indicator under it, and a divider across the whole bar.
class SectionTabBar : public QTabBar {
    Q_OBJECT
public:
    explicit SectionTabBar(QWidget* parent = nullptr);

protected:
    QSize tabSizeHint(int index) const override;
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    bool keyboardFocus_ = false;  // the focus ring shows only when the keyboard brought the focus
};

class CustomersPage : public QWidget {
    Q_OBJECT
public:
    explicit CustomersPage(AppState& state, QWidget* parent = nullptr);

    enum Tab { Customers = 0, Suppliers = 1 };

    SectionTabBar* tabBar() const { return tabs_; }
    CustomersTab* customersTab() const { return customers_; }
    SuppliersTab* suppliersTab() const { return suppliers_; }
    void showTab(Tab tab);

private:
    void retranslate();

    AppState& state_;
    SectionTabBar* tabs_;
    QStackedWidget* stack_;
    CustomersTab* customers_;
    SuppliersTab* suppliers_;
};

}  // namespace calvera
