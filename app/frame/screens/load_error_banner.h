#pragma once
// The banner that tells of a failed start-up load: a rounded box tinted in the theme's warning
// colour with an information icon and the text. It shows the text as it is (the load-error text is
// English in every language), has no button and cannot be closed.

#include <QFrame>
#include <QString>

class QLabel;

namespace calvera {

class LoadErrorBanner : public QFrame {
    Q_OBJECT
public:
    explicit LoadErrorBanner(const QString& text, QWidget* parent = nullptr);

    QString text() const;
    QLabel* textLabel() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* text_;
};

}  // namespace calvera
