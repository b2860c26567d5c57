#pragma once
// The root of the interface: the loading screen until the AppState has loaded, then the home
// screen. A change of language rebuilds the home screen in the new language and direction. The
// loading screen's title bar follows the update service given by the entry point; the home
// factory hands the same service to the home screen's.

#include <QWidget>

#include <functional>

class QStackedLayout;

namespace calvera {

class AppState;
class UpdateService;

class AppRoot : public QWidget {
    Q_OBJECT
public:
    using HomeFactory = std::function<QWidget*(AppState&, QWidget* parent)>;

    // home builds what shows once the data has loaded; a plain page when it is empty.
    explicit AppRoot(AppState& state, HomeFactory home = {}, QWidget* parent = nullptr);
    // updates: the update check the loading screen's title bar shows (none when it is null).
    AppRoot(AppState& state, HomeFactory home, UpdateService* updates, QWidget* parent);

    QWidget* loadingScreen() const { return loading_; }
    QWidget* home() const { return home_; }

private:
    void refresh();

    AppState& state_;
    const HomeFactory homeFactory_;
    QStackedLayout* stack_;
    QWidget* loading_;
    QWidget* home_ = nullptr;
    QString homeLanguage_;
};

}  // namespace calvera
