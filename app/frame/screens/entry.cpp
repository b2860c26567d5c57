#include "frame/screens/entry.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace calvera {

void appMain(QWidget* window) {
    auto* layout = new QVBoxLayout(window);
    auto* label = new QLabel(QStringLiteral("Calvera"), window);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}

}  // namespace calvera
