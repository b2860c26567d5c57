#pragma once
// A row of the settings list: a leading icon, the title, the subtitle (at most two lines, cut with
// an ellipsis), and at the end a chevron, a control (the switch) or nothing. A click or Enter on a
// row with a chevron emits clicked.

#include <QFrame>
#include <QString>

class QLabel;

namespace calvera {

class SettingsTile : public QFrame {
    Q_OBJECT
public:
    // trailing: a control shown at the end instead of the chevron (the tile takes it over), or
    // nothing; chevron: whether the row is an action (information rows have neither).
    SettingsTile(const QString& icon, bool chevron, QWidget* trailing = nullptr, QWidget* parent = nullptr);

    // Shows the texts; a subtitle longer than two lines is cut with an ellipsis.
    void setTexts(const QString& title, const QString& subtitle);
    QString title() const;
    // The whole subtitle, as given (the label may show it cut).
    QString subtitle() const { return subtitle_; }
    QLabel* subtitleLabel() const { return subtitleLabel_; }
    bool hasChevron() const { return chevron_ != nullptr; }

Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void showSubtitle();
    void showChevron();

    QLabel* title_;
    QLabel* subtitleLabel_;
    QLabel* chevron_ = nullptr;
    QString subtitle_;
};

}  // namespace calvera
