#pragma once
// The banner that tells of a failed start-up load: a notice tinted in the theme's warning colour
// with an information icon and the text. It shows the text as it is (the load-error text is
// English in every language), has no button and cannot be closed.

#include "frame/screens/notice_banner.h"

#include <QString>

namespace calvera {

class LoadErrorBanner : public NoticeBanner {
    Q_OBJECT
public:
    explicit LoadErrorBanner(const QString& text, QWidget* parent = nullptr);
};

}  // namespace calvera
