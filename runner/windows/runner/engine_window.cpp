/*
 * Ties the engine's view controller to the life of the window. created() makes the engine, the
 * controller and the view in turn, and handleMessage() offers messages to the engine before the
 * base class. The controller is freed by destroyed(), the destructor or a repeated created(),
 * whichever comes first.
 */
#include "engine_window.h"

#include "engine_plugins.h"

namespace calvera {

EngineWindow::EngineWindow(const EngineLibrary& engine, EngineProject project)
    : engine_(engine), project_(std::move(project)) {}

// The base destructor cannot reach this class's destroyed(), so the controller is freed here.
EngineWindow::~EngineWindow() { freeController(); }

void EngineWindow::freeController() {
    if (!controller_) return;
    const CalveraViewControllerRef controller = controller_;
    // Cleared before the destroy call, so messages arriving during it skip the engine and a nested
    // call returns at once.
    controller_ = nullptr;
    engine_.controllerDestroy(controller);
}

bool EngineWindow::created() {
    if (!Win32Window::created()) return false;
    const RECT frame = clientRect();
    freeController();
    const CalveraEngineRef engine = project_.createEngine(engine_);
    if (!engine) return false;
    controller_ = engine_.controllerCreate(frame.right - frame.left, frame.bottom - frame.top, engine);
    if (!controller_) {
        // Without a controller the engine is still ours to destroy; otherwise it goes with the
        // controller.
        engine_.engineDestroy(engine);
        return false;
    }
    const CalveraEngineRef running = engine_.controllerEngine(controller_);
    const CalveraViewRef view = engine_.controllerView(controller_);
    const HWND viewWindow = view ? engine_.viewHwnd(view) : nullptr;
    if (!running || !viewWindow) return false;
    registerEnginePlugins(engine_, running);
    setContent(viewWindow);
    // Set before the redraw, so that the frame asked for below shows the window.
    engine_.setNextFrameCallback(
        running, [](void* self) { static_cast<EngineWindow*>(self)->show(); }, this);
    engine_.forceRedraw(controller_);
    return true;
}

LRESULT EngineWindow::handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (controller_) {
        LRESULT result = 0;
        if (engine_.handleTopLevelWindowProc(controller_, window, message, wparam, lparam, &result))
            return result;
    }
    if (message == WM_FONTCHANGE && controller_)
        engine_.reloadSystemFonts(engine_.controllerEngine(controller_));
    return Win32Window::handleMessage(window, message, wparam, lparam);
}

void EngineWindow::destroyed() {
    freeController();
    Win32Window::destroyed();
}

}  // namespace calvera
