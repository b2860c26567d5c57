#pragma once
// A top-level window of the class CALVERA_MAIN_WINDOW that hosts one child window filling its
// client area, scales itself to its monitor's DPI and keeps its title bar in the system's app theme.

#include <windows.h>

#include <string>

namespace calvera {

class Win32Window {
public:
    struct Point {
        int x = 0;
        int y = 0;
    };
    struct Size {
        int width = 0;
        int height = 0;
    };

    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    // Creates the window, hidden, at origin and size given at 96 DPI and scaled to the DPI of the
    // monitor nearest to origin; gives whether it exists and created() agreed. A second open
    // replaces the first window.
    bool open(const std::wstring& title, Point origin, Size size);
    // Runs destroyed() and destroys the window; the class goes once no Win32Window is left.
    void close();
    // Makes child fill the client area and gives it the keyboard focus.
    void setContent(HWND child);
    RECT clientRect() const;
    void show();
    // When set, destroying the window ends the thread's message loop.
    void setQuitOnClose(bool quitOnClose) { quitOnClose_ = quitOnClose; }
    bool quitOnClose() const { return quitOnClose_; }

    HWND handle() const { return window_; }
    HWND content() const { return child_; }

    // Objects alive in the process, and whether the window class is registered.
    static int liveCount();
    static bool classRegistered();

protected:
    virtual LRESULT handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    // Called once the window exists; false makes open fail.
    virtual bool created();
    // Called when the window is being destroyed or replaced.
    virtual void destroyed();

private:
    friend LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

    bool quitOnClose_ = false;
    HWND window_ = nullptr;
    HWND child_ = nullptr;
};

// The window procedure of CALVERA_MAIN_WINDOW.
LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Dark title bar when the system's app theme is dark, light when it is light; left alone when the
// theme value cannot be read.
void applyTitleBarTheme(HWND window);

// The call that sets a window's attribute (DwmSetWindowAttribute); tests put their own in its
// place. Gives the one it replaced.
using WindowAttributeSetter = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
WindowAttributeSetter replaceWindowAttributeSetter(WindowAttributeSetter setter);

}  // namespace calvera
