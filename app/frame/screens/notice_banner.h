#pragma once
// A lasting notice in the window: a rounded box tinted in a status colour of the theme, with an
// icon, a text that wraps, and the notice's own buttons at its end. It stays until its owner hides
// it; it never fades.

#include <QFrame>
#include <QString>

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace calvera {

class NoticeBanner : public QFrame {
    Q_OBJECT
public:
    // name: the object name's stem ("loadError" names the banner "loadErrorBanner", its icon
    // "loadErrorIcon" and its text "loadErrorText"); icon: a ligature of the icon font; status:
    // the StatusColors member that tints it ("warn" or "bad").
    NoticeBanner(const QString& name, const QString& icon, const QString& status, QWidget* parent = nullptr);

    QString text() const;
    // The text, shown as typed (never as rich text).
    void setText(const QString& text);
    QLabel* textLabel() const { return text_; }
    // Puts button at the end of the banner, after those added before.
    void addButton(QPushButton* button);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString status_;
    QHBoxLayout* row_;
    QLabel* text_;
};

}  // namespace calvera
