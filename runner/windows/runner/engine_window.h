#pragma once
// The main window: hosts the engine's view, which draws the whole application.

#include "engine_library.h"
#include "win32_window.h"

namespace calvera {

class EngineWindow : public Win32Window {
public:
    EngineWindow(const EngineLibrary& engine, EngineProject project);
    ~EngineWindow() override;

    CalveraViewControllerRef controller() const { return controller_; }

protected:
    LRESULT handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
    // Creates the view controller at the client area's size, registers the plugins, puts the view
    // in the window and shows the window after the first frame; false when no view can be made.
    bool created() override;
    void destroyed() override;

private:
    void freeController();

    const EngineLibrary& engine_;
    EngineProject project_;
    CalveraViewControllerRef controller_ = nullptr;
};

}  // namespace calvera
