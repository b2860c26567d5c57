/*
 * Runs the life of a top-level window and of its window class. open() registers the class and
 * creates the window; while CreateWindowExW is still running, windowProc ties the handle to its
 * object and from then on passes messages to the virtual handleMessage(). close() is reached from
 * open(), the destructor and WM_DESTROY, so its steps must bear being run again. The count of live
 * objects decides when the class may be unregistered.
 */
#include "win32_window.h"

#include "engine_library.h"
#include "resource.h"

#include <dwmapi.h>

namespace calvera {

namespace {

constexpr wchar_t kWindowClass[] = L"CALVERA_MAIN_WINDOW";
// DWMWA_USE_IMMERSIVE_DARK_MODE; older SDK headers do not name it.
constexpr DWORD kImmersiveDarkMode = 20;

// Counts objects, not open windows: a closed window whose object lives on keeps the class
// registered.
int liveWindows = 0;
bool windowClassRegistered = false;
WindowAttributeSetter windowAttributeSetter = &DwmSetWindowAttribute;

void registerWindowClass() {
    if (windowClassRegistered) return;
    WNDCLASSW windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = windowProc;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(IDI_APP_ICON));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // With no brush the system erases nothing; the client area is left to the child that fills it.
    windowClass.hbrBackground = nullptr;
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = kWindowClass;
    RegisterClassW(&windowClass);
    windowClassRegistered = true;  // also when it was still registered from an earlier window
}

void unregisterWindowClassWhenUnused() {
    if (liveWindows > 0 || !windowClassRegistered) return;
    // Fails while a window of the class is still being destroyed; the caller's next check retries.
    if (UnregisterClassW(kWindowClass, GetModuleHandleW(nullptr))) windowClassRegistered = false;
}

// Falls back to 96 when the engine is missing or reports 0, so the scale that open() derives is
// not zero.
UINT dpiNear(POINT point) {
    const HMONITOR monitor = MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST);
    const EngineLibrary* engine = EngineLibrary::instance();
    const UINT dpi = engine ? engine->dpiForMonitor(monitor) : USER_DEFAULT_SCREEN_DPI;
    return dpi == 0 ? USER_DEFAULT_SCREEN_DPI : dpi;
}

// Drops the fraction: 10 at 120 DPI is 10 * 1.25 = 12.5, which gives 12.
int scaled(int value, double scale) { return static_cast<int>(value * scale); }

void enableNonClientDpiScaling(HWND window) {
    // Present from Windows 10 1607 on; older systems go without.
    const HMODULE user32 = LoadLibraryExW(L"User32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!user32) return;
    using EnableFunction = BOOL(WINAPI*)(HWND);
    const auto enable = reinterpret_cast<EnableFunction>(
        reinterpret_cast<void*>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (enable) enable(window);
    FreeLibrary(user32);
}

}  // namespace

Win32Window::Win32Window() { ++liveWindows; }

Win32Window::~Win32Window() {
    // Lowered before close(), whose last step unregisters the class only at a count of zero. The
    // destroyed() that close() calls from here is this class's own, as the derived part is already
    // gone; a derived class must release what it holds in its own destructor.
    --liveWindows;
    close();
}

int Win32Window::liveCount() { return liveWindows; }
bool Win32Window::classRegistered() { return windowClassRegistered; }

bool Win32Window::open(const std::wstring& title, Point origin, Size size) {
    close();
    registerWindowClass();
    const POINT point{origin.x, origin.y};
    // At 144 DPI the scale is 1.5, so a size of 1280 x 720 becomes 1920 x 1080 and an origin of 10
    // becomes 15.
    const double scale = dpiNear(point) / 96.0;
    // `this` travels as the creation parameter to WM_NCCREATE, where window_ is set, so created()
    // below can already use the handle.
    const HWND window = CreateWindowExW(
        0, kWindowClass, title.c_str(), WS_OVERLAPPEDWINDOW, scaled(origin.x, scale),
        scaled(origin.y, scale), scaled(size.width, scale), scaled(size.height, scale), nullptr,
        nullptr, GetModuleHandleW(nullptr), this);
    if (!window) return false;
    applyTitleBarTheme(window);
    return created();
}

void Win32Window::close() {
    // Comes before DestroyWindow, so that a derived class can let go of its view while the parent
    // window still exists.
    destroyed();
    if (window_) {
        const HWND window = window_;
        // Cleared first: DestroyWindow sends WM_DESTROY, whose handler calls close() again, and
        // that inner call must not destroy the window a second time.
        window_ = nullptr;
        DestroyWindow(window);
    }
    unregisterWindowClassWhenUnused();
}

void Win32Window::setContent(HWND child) {
    child_ = child;
    SetParent(child, window_);
    const RECT frame = clientRect();
    MoveWindow(child, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
    SetFocus(child);
}

RECT Win32Window::clientRect() const {
    RECT frame{};
    GetClientRect(window_, &frame);
    return frame;
}

void Win32Window::show() { ShowWindow(window_, SW_SHOWNORMAL); }

bool Win32Window::created() { return true; }

void Win32Window::destroyed() {}

LRESULT Win32Window::handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_DESTROY:
        // The window is already going, so close() must find no handle and only run destroyed() and
        // the class check.
        window_ = nullptr;
        close();
        if (quitOnClose_) PostQuitMessage(0);
        return 0;
    case WM_DPICHANGED: {
        const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
        // The new size brings on WM_SIZE, which refits the child.
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SIZE:
        if (child_) {
            const RECT frame = clientRect();
            MoveWindow(child_, frame.left, frame.top, frame.right - frame.left,
                       frame.bottom - frame.top, TRUE);
        }
        return 0;
    case WM_ACTIVATE:
        if (child_) SetFocus(child_);
        return 0;
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        applyTitleBarTheme(window);
        return 0;
    default:
        // Messages such as WM_NCDESTROY still arrive after WM_DESTROY has cleared window_; the
        // handle passed in serves for them.
        return DefWindowProcW(window_ ? window_ : window, message, wparam, lparam);
    }
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        auto* self = static_cast<Win32Window*>(creation->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        // Has to be called during WM_NCCREATE to take effect.
        enableNonClientDpiScaling(window);
        self->window_ = window;
        return DefWindowProcW(window, message, wparam, lparam);
    }
    // Messages sent ahead of WM_NCCREATE, such as WM_GETMINMAXINFO, find zero here and take the
    // default path.
    if (auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
        return self->handleMessage(window, message, wparam, lparam);
    return DefWindowProcW(window, message, wparam, lparam);
}

void applyTitleBarTheme(HWND window) {
    DWORD light = 0;
    DWORD size = sizeof(light);
    const LSTATUS status = RegGetValueW(
        HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
        L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
    if (status != ERROR_SUCCESS) return;
    // A stored 0 gives TRUE, any other value FALSE.
    const BOOL dark = light == 0 ? TRUE : FALSE;
    windowAttributeSetter(window, kImmersiveDarkMode, &dark, sizeof(dark));
}

WindowAttributeSetter replaceWindowAttributeSetter(WindowAttributeSetter setter) {
    const WindowAttributeSetter previous = windowAttributeSetter;
    windowAttributeSetter = setter;
    return previous;
}

}  // namespace calvera
