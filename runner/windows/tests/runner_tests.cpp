// The runner's tests, run under Wine with the stand-in engine next to this program. Windows are
// real; the engine's monitor DPI and the title bar's attribute call are the two seams.

#include "command_line.h"
#include "data_location.h"
#include "debug_console.h"
#include "engine_library.h"
#include "engine_plugins.h"
#include "engine_window.h"
#include "message_loop.h"
#include "resource.h"
#include "stand_in_control.h"
#include "test_harness.h"
#include "win32_window.h"

#include <shellapi.h>
#include <shlobj.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>

namespace {

using namespace calvera;

// Goes through the runner's own toUtf8, so text that is not valid UTF-16 comes out empty here and
// text past 32767 units comes out cut.
std::string narrow(const std::wstring& text) { return toUtf8(text.c_str()); }

// A newline ends a line rather than starting another: "a\nb\n" gives two entries, and empty text
// gives none.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> all;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) all.push_back(line);
    return all;
}

// The brackets keep the borders between parts visible, so two lists can be compared as text: {"a
// b"} gives "[a b]", {"a", "b"} gives "[a][b]", and an empty part still shows as "[]".
std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) text += "[" + part + "]";
    return text;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Runs the thread's messages until done() holds or the time is up; gives done().
bool pumpUntil(const std::function<bool()>& done, int milliseconds = 5000) {
    // The steady clock keeps the deadline right when the system time changes. done() is tested
    // before the clock, so a condition that already holds gives true even with no time left.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        MSG message;
        // PM_REMOVE takes WM_QUIT out like other messages, and dispatching it does nothing, so a
        // quit posted while this runs does not reach a later runMessageLoop.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // Sleeps until a message comes or 20 ms pass. The timeout lets done() and the deadline be
        // looked at while the queue stays empty; without the wait the loop would spin.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return true;
}

// The condition never holds, so messages run for the full 100 ms. This serves checks that
// something does not happen, where there is no event to wait for.
void pumpPending() {
    pumpUntil([] { return false; }, 100);
}

// The path starts from the test program's own folder, so the working folder has no say in which
// data is used.
EngineProject projectNextToTests() { return EngineProject(executableDirectory() + L"\\data"); }

// Ends the whole run with 2 when the engine is missing, since the window tests cannot do without
// it. runAll gives 0 or 1, so the exit code tells the cases apart.
const EngineLibrary& engine() {
    const EngineLibrary* library = EngineLibrary::instance();
    if (!library) {
        std::printf("the stand-in engine cannot be loaded from beside the tests\n");
        std::exit(2);
    }
    return *library;
}

// Records whether the window was ever asked to show itself.
class WatchedWindow : public EngineWindow {
public:
    using EngineWindow::EngineWindow;
    bool showRequested = false;

protected:
    // WM_SHOWWINDOW carries a nonzero wparam when the window is being shown and zero when it is
    // being hidden. Noting it here catches a window that was shown briefly and hidden again, which
    // a later IsWindowVisible would miss.
    LRESULT handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override {
        if (message == WM_SHOWWINDOW && wparam) showRequested = true;
        return EngineWindow::handleMessage(window, message, wparam, lparam);
    }
};

// Gives the outer rectangle in screen coordinates, frame included.
RECT windowRect(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

// ---- text and command line ----

TEST_CASE(toUtf8Table) {
    struct Case {
        const char* name;
        // An empty optional stands for a null pointer, a different input from an empty string,
        // though both must give "".
        std::optional<std::wstring> text;
        std::string expected;
    };
    const std::wstring pillPair = L"\xD83D\xDC8A";  // U+1F48A
    const std::vector<Case> cases{
        {"no text", std::nullopt, ""},
        {"empty", std::wstring(), ""},
        {"ascii", L"calvera --x", "calvera --x"},
        {"latin", L"Pharmaci\x00E9 \x00DC", "Pharmaci\xC3\xA9 \xC3\x9C"},
        {"arabic", L"\x062F\x0648\x0627\x0621", "\xD8\xAF\xD9\x88\xD8\xA7\xD8\xA1"},
        {"surrogate pair", pillPair, "\xF0\x9F\x92\x8A"},
        {"unpaired high surrogate", L"a\xD800z", ""},
        {"unpaired low surrogate", std::wstring(L"\xDC00"), ""},
        {"32767 units kept", std::wstring(32767, L'x'), std::string(32767, 'x')},
        {"longer cut to 32767 units", std::wstring(40000, L'x'), std::string(32767, 'x')},
        {"two-byte units cut", std::wstring(33000, L'\x00E9'), [] {
             // The limit counts UTF-16 units and not bytes: 33000 units are cut to 32767, and at
             // two bytes each these give 65534 bytes.
             std::string bytes;
             for (int i = 0; i < 32767; ++i) bytes += "\xC3\xA9";
             return bytes;
         }()},
        // The cut falls between the two halves of a pair: what is left is not valid UTF-16.
        {"cut inside a pair", std::wstring(32766, L'x') + pillPair, ""},
    };
    for (const Case& c : cases) {
        harness::Trace trace(c.name);
        const std::string actual = toUtf8(c.text ? c.text->c_str() : nullptr);
        // The sizes are compared on their own first, so a wrong cut can be told from wrong bytes.
        CHECK_EQ(actual.size(), c.expected.size());
        CHECK(actual == c.expected);
    }
}

// The program's own path is left out of the result. An argument that cannot be converted stays in
// the list as an empty string, so the ones after it keep their places: the last case gives
// "[ok][][next]".
TEST_CASE(commandLineArgsTable) {
    struct Case {
        const char* name;
        std::wstring commandLine;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        {"program only", L"calvera.exe", {}},
        {"quoted program path", L"\"C:\\Program Files\\Norvale\\calvera.exe\" --a b", {"--a", "b"}},
        {"quoted argument with spaces", L"calvera.exe \"two words\" three", {"two words", "three"}},
        {"escaped quote", L"calvera.exe \"a\\\"b\"", {"a\"b"}},
        {"non-ascii", L"calvera.exe \x00E9t\x00E9 \x062F\x0648\x0627\x0621",
         {"\xC3\xA9t\xC3\xA9", "\xD8\xAF\xD9\x88\xD8\xA7\xD8\xA1"}},
        {"unpaired surrogate passed on empty", L"calvera.exe ok \xD800 next", {"ok", "", "next"}},
    };
    for (const Case& c : cases) {
        harness::Trace trace(c.name);
        CHECK_EQ(joined(commandLineArgs(c.commandLine.c_str())), joined(c.expected));
    }
}

// ---- the window ----

TEST_CASE(windowHiddenUntilFirstFrameAtEachDpi) {
    struct Case {
        UINT dpi;
        RECT expected;  // left, top, right, bottom
    };
    // Position and size are both scaled by dpi / 96 with the fraction dropped: at 120 the factor
    // is 1.25, so 1280 x 720 becomes 1600 x 900, and the origin 10 becomes 12.5, kept as 12.
    const std::vector<Case> cases{
        {96, {10, 10, 10 + 1280, 10 + 720}},
        {120, {12, 12, 12 + 1600, 12 + 900}},
        {144, {15, 15, 15 + 1920, 15 + 1080}},
    };
    for (const Case& c : cases) {
        harness::Trace trace("dpi " + std::to_string(c.dpi));
        StandInReset();
        // The DPI has to be set before open, which uses it to scale the position and size it is
        // given.
        StandInSetDpi(c.dpi);
        EngineWindow window(engine(), projectNextToTests());
        CHECK(window.open(L"Calvera", {10, 10}, {1280, 720}));
        const HWND handle = window.handle();
        CHECK(handle != nullptr);
        // open must return with the window still hidden. Showing waits for the first frame, which
        // comes once messages are pumped further down.
        CHECK(!IsWindowVisible(handle));
        wchar_t title[64] = {};
        GetWindowTextW(handle, title, 64);
        CHECK_EQ(narrow(title), std::string("Calvera"));
        const RECT rect = windowRect(handle);
        CHECK_EQ(rect.left, c.expected.left);
        CHECK_EQ(rect.top, c.expected.top);
        CHECK_EQ(rect.right - rect.left, c.expected.right - c.expected.left);
        CHECK_EQ(rect.bottom - rect.top, c.expected.bottom - c.expected.top);
        // The view is made at the client area's size and fills it.
        const RECT client = window.clientRect();
        // A client rectangle starts at 0,0, so its right and bottom are the width and height.
        const std::string controller = "controller " + std::to_string(client.right) + "x" +
                                       std::to_string(client.bottom);
        CHECK(contains(StandInCalls(), controller));
        const HWND view = GetWindow(handle, GW_CHILD);
        CHECK(view != nullptr);
        CHECK(view == window.content());
        CHECK(StandInFrames() == 0);

        CHECK(pumpUntil([&] { return IsWindowVisible(handle) != FALSE; }));
        CHECK_EQ(StandInFrames(), 1);
        // The first frame was drawn while the window was hidden; the window showed itself after it.
        CHECK(contains(StandInCalls(), "frame 1 shown=no\nafter-frame action\nafter-frame action done shown=yes"));
        RECT viewRect{};
        GetClientRect(view, &viewRect);
        CHECK_EQ(viewRect.right, client.right);
        CHECK_EQ(viewRect.bottom, client.bottom);
    }
    StandInReset();
}

TEST_CASE(viewControllerThatCannotBeMadeFailsOpen) {
    for (const char* failure : {"engine", "view"}) {
        harness::Trace trace(failure);
        StandInReset();
        StandInSetFailure(failure);
        {
            WatchedWindow window(engine(), projectNextToTests());
            CHECK(!window.open(L"Calvera", {10, 10}, {1280, 720}));
            // Lets messages that open may have left in the queue run, since a late one could still
            // show the window.
            pumpPending();
            CHECK(!window.showRequested);
            // A failed open may leave a hidden window or none at all; both are accepted.
            CHECK(!window.handle() || !IsWindowVisible(window.handle()));
        }
        // Looked up after the inner block, because the window object's destructor must have
        // removed the window by then.
        CHECK(FindWindowW(L"CALVERA_MAIN_WINDOW", nullptr) == nullptr);
        CHECK_EQ(StandInFrames(), 0);
        CHECK(!contains(StandInCalls(), "registrar"));
    }
    StandInReset();
}

// Compares the whole list of calls that follow the controller's creation, so one that is missing,
// extra or out of place fails the test. The plugins must have their handlers set before the view
// is put into the window and the first redraw is asked for.
TEST_CASE(pluginsRegisteredInOrderBeforeTheContent) {
    StandInReset();
    EngineWindow window(engine(), projectNextToTests());
    CHECK(window.open(L"Calvera", {10, 10}, {1280, 720}));
    std::vector<std::string> afterController;
    bool seen = false;
    for (const std::string& line : lines(StandInCalls())) {
        // The controller line switches the recording on and is itself not kept.
        if (contains(line, "controller ")) seen = true;
        else if (seen) afterController.push_back(line);
    }
    const std::vector<std::string> expected{
        "registrar PrintServicePlugin",
        "handler PrintServicePlugin calvera/print",
        "registrar WebAddressLauncherPlugin",
        "handler WebAddressLauncherPlugin calvera/web_address",
        "view focused parent=CALVERA_MAIN_WINDOW",
        "after-frame action set",
        "redraw",
    };
    CHECK_EQ(joined(afterController), joined(expected));
    // The application reaches each plugin through its channel.
    CHECK(StandInSend("PrintServicePlugin", "calvera/print", "receipt"));
    // This plugin's handler ignores the bytes it gets and replies "opened". The check is about the
    // message and the reply passing through the channel; no address is opened.
    CHECK(StandInSend("WebAddressLauncherPlugin", "calvera/web_address", "https://example.invalid"));
    CHECK(contains(StandInCalls(), "reply PrintServicePlugin calvera/print printed"));
    CHECK(contains(StandInCalls(), "reply WebAddressLauncherPlugin calvera/web_address opened"));
    StandInReset();
}

TEST_CASE(engineSeesMessagesFirstAndReloadsFonts) {
    StandInReset();
    EngineWindow window(engine(), projectNextToTests());
    CHECK(window.open(L"Calvera", {10, 10}, {1280, 720}));
    // SendMessageW returns what the window procedure gave. The engine claims this message, so its
    // result must come back unchanged instead of one from the window's own handling.
    CHECK_EQ(SendMessageW(window.handle(), STAND_IN_HANDLED_MESSAGE, 0, 0), STAND_IN_HANDLED_RESULT);
    CHECK(contains(StandInCalls(), "engine handled message"));
    // Checked before WM_FONTCHANGE is sent, so the reload found afterwards must come from that
    // message.
    CHECK(!contains(StandInCalls(), "fonts reloaded"));
    SendMessageW(window.handle(), WM_FONTCHANGE, 0, 0);
    CHECK(contains(StandInCalls(), "fonts reloaded"));
    StandInReset();
}

TEST_CASE(dpiChangeMovesToTheSuggestedRectangle) {
    StandInReset();
    EngineWindow window(engine(), projectNextToTests());
    CHECK(window.open(L"Calvera", {10, 10}, {1280, 720}));
    // Goes to the window by pointer in lparam. A local is enough, because SendMessageW returns
    // after the message has been handled.
    RECT suggested{40, 50, 40 + 1600, 50 + 900};
    SendMessageW(window.handle(), WM_DPICHANGED, MAKEWPARAM(120, 120), reinterpret_cast<LPARAM>(&suggested));
    const RECT rect = windowRect(window.handle());
    CHECK_EQ(rect.left, 40);
    CHECK_EQ(rect.top, 50);
    // The size must be taken as given. 1600 x 900 is already 1280 x 720 at 120 DPI; scaling it by
    // 1.25 once more would make it 2000 x 1125.
    CHECK_EQ(rect.right - rect.left, 1600);
    CHECK_EQ(rect.bottom - rect.top, 900);
    // The view follows the new client area.
    RECT client = window.clientRect();
    RECT viewRect{};
    GetClientRect(window.content(), &viewRect);
    CHECK_EQ(viewRect.right, client.right);
    CHECK_EQ(viewRect.bottom, client.bottom);
    StandInReset();
}

TEST_CASE(windowClassLivesWhileAnyWindowObjectDoes) {
    StandInReset();
    // These hold if the tests run before this one have destroyed their window objects, since the
    // count and the class are shared by the whole process.
    CHECK_EQ(Win32Window::liveCount(), 0);
    CHECK(!Win32Window::classRegistered());
    {
        Win32Window first;
        Win32Window second;
        // Objects count from their construction, before either has opened a window.
        CHECK_EQ(Win32Window::liveCount(), 2);
        CHECK(first.open(L"one", {0, 0}, {200, 100}));
        const HWND firstHandle = first.handle();
        CHECK(Win32Window::classRegistered());
        // Opening again loses the first window.
        CHECK(first.open(L"one again", {0, 0}, {200, 100}));
        CHECK(!IsWindow(firstHandle));
        CHECK(second.open(L"two", {0, 0}, {200, 100}));
        // Closing destroys the window but not its object. The class must stay, as the second
        // window still uses it.
        first.close();
        CHECK(first.handle() == nullptr);
        CHECK(Win32Window::classRegistered());
    }
    // Both objects are gone at the end of the block, and the class must go with the last of them.
    CHECK_EQ(Win32Window::liveCount(), 0);
    CHECK(!Win32Window::classRegistered());
    // And again from the start.
    Win32Window third;
    // Dropping the class is not final: the next open has to register it again.
    CHECK(third.open(L"three", {0, 0}, {200, 100}));
    CHECK(Win32Window::classRegistered());
}

// ---- title bar ----

struct AttributeCall {
    DWORD attribute;
    BOOL value;
};
// Filled by recordAttribute and emptied by the test before each step it measures. It sits outside
// the function because a plain function pointer carries no context.
std::vector<AttributeCall> attributeCalls;

// The value is read as a BOOL when its size fits; otherwise -1 is stored, which matches neither of
// the expected values 0 and 1. S_OK tells the caller that the attribute was taken.
HRESULT WINAPI recordAttribute(HWND, DWORD attribute, LPCVOID value, DWORD size) {
    attributeCalls.push_back({attribute, size == sizeof(BOOL) ? *static_cast<const BOOL*>(value) : -1});
    return S_OK;
}

constexpr wchar_t kPersonalize[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

enum class Theme { Light, Dark, Missing, NotANumber };

void setSystemTheme(Theme theme) {
    // Removing the old value first lets each theme start from the same state, and Missing then
    // needs nothing more.
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme");
    if (theme == Theme::Missing) return;
    if (theme == Theme::NotANumber) {
        // The text "0" would look like dark to a reader that ignores the value's type. The cases
        // expect it to count as unreadable.
        const wchar_t text[] = L"0";
        RegSetKeyValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme", REG_SZ, text, sizeof(text));
        return;
    }
    // The registry value says whether light is in use, so dark is 0 here, while the title bar's
    // attribute is 1 for dark.
    const DWORD light = theme == Theme::Light ? 1 : 0;
    RegSetKeyValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme", REG_DWORD, &light, sizeof(light));
}

// One call with attribute 20 and value 1 gives "[20=1]". No calls give an empty string, which the
// cases use to say that nothing was set.
std::string describe(const std::vector<AttributeCall>& calls) {
    std::string text;
    for (const AttributeCall& call : calls)
        text += "[" + std::to_string(call.attribute) + "=" + std::to_string(call.value) + "]";
    return text;
}

// Creation and theme change are measured separately. A readable theme must lead to exactly one
// call, and an unreadable one to none, which leaves the title bar as it was.
TEST_CASE(titleBarFollowsTheSystemTheme) {
    // The setter is replaced for the whole process, so the previous one is kept and put back at
    // the end.
    const WindowAttributeSetter previous = replaceWindowAttributeSetter(&recordAttribute);
    struct Case {
        const char* name;
        Theme atCreation;
        std::string expectedAtCreation;
        Theme changedTo;
        std::string expectedOnChange;
    };
    const std::vector<Case> cases{
        {"light, then dark", Theme::Light, "[20=0]", Theme::Dark, "[20=1]"},
        {"dark, then light", Theme::Dark, "[20=1]", Theme::Light, "[20=0]"},
        {"dark, then unreadable", Theme::Dark, "[20=1]", Theme::Missing, ""},
        {"missing, then dark", Theme::Missing, "", Theme::Dark, "[20=1]"},
        {"not a number, then light", Theme::NotANumber, "", Theme::Light, "[20=0]"},
        {"light, then not a number", Theme::Light, "[20=0]", Theme::NotANumber, ""},
    };
    for (const Case& c : cases) {
        harness::Trace trace(c.name);
        StandInReset();
        // Written before the window opens, because creation already applies the theme.
        setSystemTheme(c.atCreation);
        attributeCalls.clear();
        EngineWindow window(engine(), projectNextToTests());
        CHECK(window.open(L"Calvera", {10, 10}, {1280, 720}));
        CHECK_EQ(describe(attributeCalls), c.expectedAtCreation);
        // Drops the calls made at creation, so the next check sees those of the change alone.
        attributeCalls.clear();
        setSystemTheme(c.changedTo);
        // This message is what makes the window read the theme again. SendMessageW returns once it
        // is handled, so the calls can be checked right away.
        SendMessageW(window.handle(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
        CHECK_EQ(describe(attributeCalls), c.expectedOnChange);
    }
    setSystemTheme(Theme::Missing);
    replaceWindowAttributeSetter(previous);
    StandInReset();
}

// ---- message loop ----

std::vector<BOOL> scriptedResults;
// Counts calls past the end of the script too, so the test can tell when the loop read on after it
// should have stopped.
size_t scriptedCalls = 0;

BOOL WINAPI scriptedGetMessage(LPMSG message, HWND, UINT, UINT) {
    // Past the end of the script the answer is 0, meaning quit, so a loop that wrongly reads on
    // still ends and is caught by its count.
    const BOOL result = scriptedCalls < scriptedResults.size() ? scriptedResults[scriptedCalls] : 0;
    ++scriptedCalls;
    *message = MSG{};
    // WM_NULL does nothing when dispatched. The message was zeroed first, so a quit carries exit
    // code 0.
    message->message = result > 0 ? WM_NULL : WM_QUIT;
    return result;
}

TEST_CASE(messageLoopEndsOnQuitOrFailure) {
    struct Case {
        const char* name;
        std::vector<BOOL> results;
        int exitCode;
        size_t calls;
    };
    // GetMessageW gives a positive number for a message, 0 for quit and -1 for failure. As -1 is
    // not zero, a plain truth test would take it for a message. In the last case the loop must
    // stop there after 3 calls and leave the fourth result unread.
    const std::vector<Case> cases{
        {"quit at once", {0}, 0, 1},
        {"messages then quit", {1, 1, 0}, 0, 3},
        {"failure at once", {-1}, 1, 1},
        {"failure after messages", {1, 1, -1, 1}, 1, 3},
    };
    for (const Case& c : cases) {
        harness::Trace trace(c.name);
        scriptedResults = c.results;
        scriptedCalls = 0;
        CHECK_EQ(runMessageLoop(&scriptedGetMessage), c.exitCode);
        CHECK_EQ(scriptedCalls, c.calls);
    }
}

TEST_CASE(closingTheWindowEndsTheLoopWithZero) {
    StandInReset();
    {
        EngineWindow window(engine(), projectNextToTests());
        CHECK(window.open(L"Calvera", {10, 10}, {1280, 720}));
        window.setQuitOnClose(true);
        // Posted before the loop starts, the close message waits in the queue, so the loop itself
        // handles it. Closing then has to bring about the quit that ends the loop.
        PostMessageW(window.handle(), WM_CLOSE, 0, 0);
        CHECK_EQ(runMessageLoop(), 0);
        // The object is still alive here, so the cleared handle and controller come from closing
        // the window and not from the destructor.
        CHECK(window.handle() == nullptr);
        CHECK(window.controller() == nullptr);
        CHECK(contains(StandInCalls(), "controller destroyed"));
    }
    CHECK(FindWindowW(L"CALVERA_MAIN_WINDOW", nullptr) == nullptr);
    StandInReset();
}

// ---- calvera.exe as a program ----

struct TempFolder {
    std::wstring path;
    // The process id keeps test programs running side by side apart, and the serial does the same
    // for several folders within one program.
    TempFolder() {
        wchar_t base[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, base);
        static int serial = 0;
        path = std::wstring(base) + L"calvera-runner-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
               std::to_wstring(++serial);
        CreateDirectoryW(path.c_str(), nullptr);
    }
    ~TempFolder() {
        // SHFileOperationW takes a list of paths closed by an empty one, so two null characters
        // must follow the path.
        std::wstring list = path + L'\0' + L'\0';
        SHFILEOPSTRUCTW operation{};
        operation.wFunc = FO_DELETE;
        operation.pFrom = list.c_str();
        // Without this flag the shell could put up a progress or error window and hold up the
        // tests.
        operation.fFlags = FOF_NO_UI;
        SHFileOperationW(&operation);
    }
};

// A file that does not exist gives an empty string, which is what runProgram returns as the calls
// of a program that logged nothing.
std::string readFile(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Run {
    // Stays when the program could not be started, so such a run matches neither of the expected
    // codes 0 and 1.
    DWORD exitCode = 0xFFFFFFFF;
    std::string calls;
};

// Runs a calvera.exe with the given arguments and stand-in settings, in `workingFolder`; the program
// is ended after 30 seconds.
Run runProgram(const std::wstring& program, const std::wstring& arguments, const std::wstring& workingFolder,
               const std::vector<std::pair<const wchar_t*, std::wstring>>& environment) {
    // A fresh folder lets the log of this run begin empty. It is removed on return, after the log
    // has been read into the result.
    TempFolder logFolder;
    const std::wstring log = logFolder.path + L"\\calls.txt";
    // CreateProcessW is given no environment below, so the child gets a copy of this process's
    // variables as they are at that moment. They must be set before it starts.
    SetEnvironmentVariableW(L"CALVERA_STAND_IN_LOG", log.c_str());
    for (const auto& [name, value] : environment) SetEnvironmentVariableW(name, value.c_str());
    // The program's path comes first because the child takes the first word as its own name; the
    // quotes hold a path with spaces together.
    std::wstring commandLine = L"\"" + program + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    Run run;
    // CreateProcessW may write into the command line, so it needs a buffer that can be changed,
    // not the constant text of c_str().
    if (CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                       workingFolder.c_str(), &startup, &process)) {
        if (WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0) {
            std::printf("  %s did not end in time\n", narrow(program).c_str());
            // TerminateProcess can return before the process has ended, hence the second wait.
            // Code 99 marks a run that was cut off.
            TerminateProcess(process.hProcess, 99);
            WaitForSingleObject(process.hProcess, 5000);
        }
        GetExitCodeProcess(process.hProcess, &run.exitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    SetEnvironmentVariableW(L"CALVERA_STAND_IN_LOG", nullptr);
    // The variables are removed, not put back to an earlier value. A caller that passes one
    // already in use, such as PATH, has to restore it itself.
    for (const auto& [name, value] : environment) SetEnvironmentVariableW(name, nullptr);
    run.calls = readFile(log);
    return run;
}

std::wstring calveraExe() { return executableDirectory() + L"\\calvera.exe"; }

TEST_CASE(programShowsAfterFirstFrameAndEndsWithZeroWhenClosed) {
    TempFolder elsewhere;  // started from another folder: everything is still found beside the program
    // The last argument is an unpaired surrogate. It must reach the engine as an empty argument,
    // the "[]" that closes the args list below.
    const Run run = runProgram(calveraExe(), L"--flag \x00E9t\x00E9 \"two words\" \xD800", elsewhere.path,
                               {{L"CALVERA_STAND_IN_CLOSE", L"1"}, {L"CALVERA_STAND_IN_FONTS", L"1"}});
    CHECK_EQ(run.exitCode, 0u);
    const std::string folder = narrow(executableDirectory());
    CHECK(contains(run.calls, "engine assets=" + folder + "\\data\\assets icu=" + folder +
                                  "\\data\\icudtl.dat app=" + folder + "\\data\\app.so entry=(default) "
                                  "args=[--flag][\xC3\xA9t\xC3\xA9][two words][]\n"));
    // The view has the client area of a 1280 x 720 window at 96 DPI.
    RECT frame{0, 0, 1280, 720};
    // Growing an empty rectangle gives the thickness of the frame alone. If it became {-8, -31, 8,
    // 8}, 16 would come off the width and 39 off the height, leaving a view of 1264 x 681.
    RECT none{0, 0, 0, 0};
    AdjustWindowRectEx(&none, WS_OVERLAPPEDWINDOW, FALSE, 0);
    frame.right -= none.right - none.left;
    frame.bottom -= none.bottom - none.top;
    // The window may become visible no sooner than the after-frame action that follows frame 1,
    // and the controller must be destroyed before the program ends.
    const std::vector<std::string> expected{
        "dpi asked",
        "controller " + std::to_string(frame.right) + "x" + std::to_string(frame.bottom),
        "registrar PrintServicePlugin",
        "handler PrintServicePlugin calvera/print",
        "registrar WebAddressLauncherPlugin",
        "handler WebAddressLauncherPlugin calvera/web_address",
        "view focused parent=CALVERA_MAIN_WINDOW",
        "after-frame action set",
        "redraw",
        "frame 1 shown=no",
        "after-frame action",
        "after-frame action done shown=yes",
        "fonts reloaded",
        "controller destroyed",
    };
    std::vector<std::string> actual;
    // The engine line has been checked above. Lines about a view without a parent and about output
    // streams are no part of the order compared here.
    for (const std::string& line : lines(run.calls))
        if (!contains(line, "engine assets=") && !contains(line, "view focused parent=(none)") &&
            !contains(line, "output streams"))
            actual.push_back(line);
    // Focus may come back to the view when the window activates; only the first counts here.
    std::vector<std::string> firstFocus;
    bool focused = false;
    for (const std::string& line : actual) {
        if (contains(line, "view focused")) {
            if (focused) continue;
            focused = true;
        }
        firstFocus.push_back(line);
    }
    CHECK_EQ(joined(firstFocus), joined(expected));
}

TEST_CASE(programEndsWithOneWhenNoViewCanBeMade) {
    for (const wchar_t* failure : {L"engine", L"view"}) {
        harness::Trace trace(narrow(failure));
        const Run run = runProgram(calveraExe(), L"", executableDirectory(), {{L"CALVERA_STAND_IN_FAIL", failure}});
        CHECK_EQ(run.exitCode, 1u);
        // The search looks for part of a line, so "frame" also rules out an after-frame action
        // being set, not just a drawn frame.
        CHECK(!contains(run.calls, "frame"));
        CHECK(!contains(run.calls, "registrar"));
    }
}

TEST_CASE(librariesAndDataComeOnlyFromBesideTheProgram) {
    // A calvera.exe alone in its folder, started from the folder that holds the engine, its plugins
    // and a data folder, with that folder on the search path too: nothing is loaded from there.
    TempFolder lone;
    const std::wstring program = lone.path + L"\\calvera.exe";
    CHECK(CopyFileW(calveraExe().c_str(), program.c_str(), FALSE));
    wchar_t path[32768] = {};
    GetEnvironmentVariableW(L"PATH", path, 32768);
    // The engine's folder goes in front of the search path and is the working folder as well, so a
    // library search using either would find the engine there.
    const std::wstring searchPath = executableDirectory() + L";" + path;
    const Run run = runProgram(program, L"", executableDirectory(),
                               {{L"PATH", searchPath}, {L"CALVERA_STAND_IN_CLOSE", L"1"}});
    // runProgram removed PATH on its way out, so the saved one is put back before the next run.
    SetEnvironmentVariableW(L"PATH", path);
    CHECK_EQ(run.exitCode, 1u);
    CHECK_EQ(run.calls, std::string());

    // With the engine beside it but no data folder, the data folder of the working folder is not used.
    for (const wchar_t* library : {L"calvera_engine.dll", L"print_service_plugin.dll", L"web_address_launcher_plugin.dll"})
        CHECK(CopyFileW((executableDirectory() + L"\\" + library).c_str(), (lone.path + L"\\" + library).c_str(), FALSE));
    const Run withEngine = runProgram(program, L"", executableDirectory(), {{L"CALVERA_STAND_IN_CLOSE", L"1"}});
    CHECK_EQ(withEngine.exitCode, 1u);
    // The engine loads this time and is handed a path in the program's own folder, though no data
    // is there. Its creation must fail rather than fall back to the working folder.
    CHECK(contains(withEngine.calls, "app=" + narrow(lone.path) + "\\data\\app.so"));
    CHECK(contains(withEngine.calls, "-> failed"));
}

// Started as a child with --debug-console: leaves the inherited console, then checks that
// attachDebugConsole gives the program a console that standard output and standard error write to,
// and has the engine resynchronise its streams. The exit code tells which step failed.
int debugConsoleChild() {
    // A process can have one console at a time, so the inherited one must go before another can be
    // attached.
    FreeConsole();
    attachDebugConsole();
    // The steps' codes start at 3, which keeps them apart from the 2 that engine() ends with and
    // the 1 of a failed run.
    if (!GetConsoleWindow()) return 3;
    std::fputs("out-marker ", stdout);
    // Text still in the C library's buffer would not be on the screen when it is read back.
    // Flushing in turn also fixes the order of the two markers.
    std::fflush(stdout);
    std::fputs("err-marker", stderr);
    std::fflush(stderr);
    // CONOUT$ opens the console's screen directly, wherever the standard handles point, so the
    // reading does not depend on the streams under test.
    const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    wchar_t text[32] = {};
    DWORD read = 0;
    // The markers take 11 characters, space included, and 10, so 21 cells from the top left corner
    // hold both. This needs a new console in which nothing was printed before them.
    if (!ReadConsoleOutputCharacterW(console, text, 21, COORD{0, 0}, &read)) return 4;
    if (std::wstring(text, read) != L"out-marker err-marker") return 5;
    if (!contains(StandInCalls(), "output streams resynced")) return 6;
    return 0;
}

// The test program starts itself, and the argument makes wmain call debugConsoleChild. A separate
// process is needed because leaving the console here would cut off the output of the tests.
TEST_CASE(debugConsoleTakesStandardOutputAndError) {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const Run run = runProgram(self, L"--debug-console", executableDirectory(), {});
    CHECK_EQ(run.exitCode, 0u);
    CHECK(contains(run.calls, "output streams resynced"));
}

// ---- resources and data folder ----

std::vector<BYTE> resourceBytes(HMODULE module, LPCWSTR type, LPCWSTR name) {
    const HRSRC found = FindResourceW(module, name, type);
    // A missing resource gives an empty vector, which the callers' size and text checks then
    // report.
    if (!found) return {};
    const HGLOBAL loaded = LoadResource(module, found);
    const auto* bytes = static_cast<const BYTE*>(LockResource(loaded));
    // Copied, because the resource's memory belongs to the module and goes with it at FreeLibrary.
    return std::vector<BYTE>(bytes, bytes + SizeofResource(module, found));
}

TEST_CASE(programResources) {
    // Loaded as a data file for its resources alone, so none of the program's code runs.
    const HMODULE program = LoadLibraryExW(calveraExe().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    CHECK(program != nullptr);
    if (!program) return;

    // The icon group 101: seven sizes at 32 bits a pixel (256 is written as 0).
    const std::vector<BYTE> group = resourceBytes(program, RT_GROUP_ICON, MAKEINTRESOURCEW(IDI_APP_ICON));
    CHECK(group.size() >= 6);
    if (group.size() >= 6) {
        // The group starts with 6 bytes, of which the last two are the count, low byte first.
        // Entries of 14 bytes follow, with the width in byte 0 and the bits a pixel in bytes 6 and
        // 7.
        const int count = group[4] | group[5] << 8;
        CHECK_EQ(count, 7);
        std::string sizes;
        // The second condition stops before an entry that would run past the end: seven entries
        // need 6 + 14 * 7 = 104 bytes.
        for (int i = 0; i < count && 6 + 14 * (i + 1) <= static_cast<int>(group.size()); ++i) {
            const BYTE* entry = group.data() + 6 + 14 * i;
            const int edge = entry[0] == 0 ? 256 : entry[0];
            const int bits = entry[6] | entry[7] << 8;
            sizes += std::to_string(edge) + "/" + std::to_string(bits) + " ";
        }
        CHECK_EQ(sizes, std::string("16/32 24/32 32/32 48/32 64/32 128/32 256/32 "));
    }

    // Windows looks for an executable's manifest under resource number 1.
    const std::vector<BYTE> manifest = resourceBytes(program, RT_MANIFEST, MAKEINTRESOURCEW(1));
    const std::string manifestText(manifest.begin(), manifest.end());
    CHECK(contains(manifestText, ">PerMonitorV2<"));
    CHECK(contains(manifestText, "level=\"asInvoker\" uiAccess=\"false\""));
    CHECK(contains(manifestText, "8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a"));
    FreeLibrary(program);

    DWORD ignored = 0;
    // A program without a version block gives size 0 and so an empty vector, which ends the test
    // below.
    std::vector<BYTE> block(GetFileVersionInfoSizeW(calveraExe().c_str(), &ignored));
    CHECK(!block.empty());
    if (block.empty()) return;
    CHECK(GetFileVersionInfoW(calveraExe().c_str(), 0, static_cast<DWORD>(block.size()), block.data()));
    // Will point into block, so it is not freed by itself and must not be used after block is
    // gone.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    CHECK(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    if (fixed) {
        // Each half holds two 16-bit numbers: 0x00010000 is 1.0 and 0x00020003 is 2.3, together
        // 1.0.2.3. The text fields below write the same numbers as "1.0.2+3".
        CHECK_EQ(fixed->dwFileVersionMS, 0x00010000u);
        CHECK_EQ(fixed->dwFileVersionLS, 0x00020003u);
        CHECK_EQ(fixed->dwProductVersionMS, 0x00010000u);
        CHECK_EQ(fixed->dwProductVersionLS, 0x00020003u);
    }
    struct Field {
        const wchar_t* name;
        std::string expected;
    };
    for (const Field& field : std::vector<Field>{{L"FileVersion", "1.0.2+3"},
                                                 {L"ProductVersion", "1.0.2+3"},
                                                 {L"ProductName", "Calvera"},
                                                 {L"CompanyName", "Norvale"},
                                                 {L"FileDescription", "Calvera by Norvale"},
                                                 {L"InternalName", "calvera"},
                                                 {L"OriginalFilename", "calvera.exe"}}) {
        harness::Trace trace(narrow(field.name));
        CHECK_EQ(narrow(versionText(calveraExe(), field.name)), field.expected);
    }
    // Matches the layout of the entry, two 16-bit numbers with the language first, so it can be
    // read in place from block.
    struct Translation {
        WORD language;
        WORD codePage;
    }* translation = nullptr;
    CHECK(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length));
    if (translation) {
        CHECK_EQ(translation->language, 0x409);
        CHECK_EQ(translation->codePage, 1252);
    }
}

TEST_CASE(dataFolderFromTheKnownFolderAndTheVersionBlock) {
    PWSTR roaming = nullptr;
    CHECK(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &roaming)));
    // The last two parts are the company and product names that programResources finds in the
    // version block.
    const std::wstring expected = std::wstring(roaming ? roaming : L"") + L"\\Norvale\\Calvera";
    // Called whether or not the lookup worked, as the shell asks for; a null pointer is allowed.
    CoTaskMemFree(roaming);
    // An environment variable pointing elsewhere changes nothing.
    wchar_t saved[32768] = {};
    // Remembers whether the variable existed, so that one that was unset is removed again
    // afterwards instead of being left empty.
    const bool hadAppData = GetEnvironmentVariableW(L"APPDATA", saved, 32768) != 0;
    SetEnvironmentVariableW(L"APPDATA", L"C:\\planted");
    CHECK_EQ(narrow(applicationDataFolder(calveraExe())), narrow(expected));
    SetEnvironmentVariableW(L"APPDATA", hadAppData ? saved : nullptr);
    // A program without the version block gives no folder.
    wchar_t self[MAX_PATH] = {};
    // The test program itself serves as the one without a version block.
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    CHECK_EQ(narrow(applicationDataFolder(self)), std::string());
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // Handled before the harness is set up, since the child is there for one check and runs no
    // tests. Another first argument is a filter on test names.
    if (argc > 1 && std::wstring(argv[1]) == L"--debug-console") return debugConsoleChild();
    // Without buffering, what a test printed is still there if the program then crashes.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    // Limits later library searches to the program's folder and System32, so neither the working
    // folder nor PATH can supply a library.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const int result = harness::runAll(argc > 1 ? argv[1] : L"");
    CoUninitialize();
    return result;
}
