#include "frame/screens/load_error_banner.h"

namespace calvera {

LoadErrorBanner::LoadErrorBanner(const QString& text, QWidget* parent)
    : NoticeBanner(QStringLiteral("loadError"), QStringLiteral("info"), QStringLiteral("warn"), parent) {
    // Deliberately not translated: the text is the same in every language.
    setText(text);
}

}  // namespace calvera
