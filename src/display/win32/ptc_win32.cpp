// The Windows display kit: a borderless window over the primary monitor
// (no display mode change), the frame scaled by the largest whole factor
// that fits, centred on black. F11 switches to a 640x480 window with a frame
// of its own and back; that window may be resized, the picture follows.
//
// Each frame is converted (scaled) into a top-down 32-bit DIB section and
// copied to the window with BitBlt: GDI copies it unscaled, so every pixel
// on the screen is the one the shared conversion wrote, whatever the driver's
// stretching would do. The DIB also serves WM_PAINT between frames.
//
// Input is read from the thread's queue in present: every pending message is
// dispatched (so Windows never sees the program as hung), and the window
// procedure records what the user asked for. Escape, Alt+F4 and the close
// button all arrive as a quit; it is acted on after dispatching, outside the
// window procedure.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "ptc.h"
#include "ptc_desktop_layout.h"
#include "ptc_format.h"
#include "ptc_quit.h"

namespace {

const char ptc_class_name[] = "Kelvra";
const DWORD ptc_popup_style = WS_POPUP;
const DWORD ptc_window_style = WS_OVERLAPPEDWINDOW;

struct ptc_win32 {
    HINSTANCE instance;
    HWND window;
    HDC dib_dc;   // a memory DC holding the DIB section
    HBITMAP dib;  // layout.width x layout.height, 32-bit, top-down
    HBITMAP dib_old;
    void *dib_bits;
    int frame_width, frame_height;
    int client_width, client_height;  // as last sized
    RECT monitor;                     // the primary monitor, in screen pixels
    bool fullscreen;
    ptc_desktop_layout layout;  // of the DIB
    bool quit, toggle;          // what the user asked for since the last frame
};

ptc_win32 ptc_state;

// The frame's size as a window's client area, centred on the monitor.
RECT ptc_normal_place() {
    const ptc_win32 &s = ptc_state;
    RECT r;
    r.left = s.monitor.left + (s.monitor.right - s.monitor.left - s.frame_width) / 2;
    r.top = s.monitor.top + (s.monitor.bottom - s.monitor.top - s.frame_height) / 2;
    r.right = r.left + s.frame_width;
    r.bottom = r.top + s.frame_height;
    AdjustWindowRectEx(&r, ptc_window_style, FALSE, 0);
    return r;
}

void ptc_free_dib() {
    ptc_win32 &s = ptc_state;
    if (s.dib_dc && s.dib_old) SelectObject(s.dib_dc, s.dib_old);
    if (s.dib) DeleteObject(s.dib);
    s.dib = nullptr;
    s.dib_old = nullptr;
    s.dib_bits = nullptr;
}

// A DIB section of width x height pixels in the memory DC; false if GDI
// cannot make one.
bool ptc_make_dib(int width, int height) {
    ptc_win32 &s = ptc_state;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // rows from the top, as the frame's
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;  // 0x00RRGGBB words: the frame's own format
    info.bmiHeader.biCompression = BI_RGB;
    s.dib = CreateDIBSection(s.dib_dc, &info, DIB_RGB_COLORS, &s.dib_bits, nullptr, 0);
    if (!s.dib) return false;
    s.dib_old = static_cast<HBITMAP>(SelectObject(s.dib_dc, s.dib));
    return true;
}

// The picture and its black borders onto dc.
void ptc_paint(HDC dc) {
    const ptc_win32 &s = ptc_state;
    const ptc_desktop_layout &l = s.layout;
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    RECT borders[4] = {
        {0, 0, s.client_width, l.y},
        {0, l.y + l.height, s.client_width, s.client_height},
        {0, l.y, l.x, l.y + l.height},
        {l.x + l.width, l.y, s.client_width, l.y + l.height},
    };
    for (const RECT &r : borders)
        if (r.right > r.left && r.bottom > r.top) FillRect(dc, &r, black);
    if (s.dib) BitBlt(dc, l.x, l.y, l.width, l.height, s.dib_dc, 0, 0, SRCCOPY);
}

// The layout for the client area's present size; a new DIB when the
// picture's size changes (its contents are the next frame's). A failure to
// make one mid-run ends the run in one line. False while there is nothing to
// show in (the window minimized).
bool ptc_follow_size() {
    ptc_win32 &s = ptc_state;
    if (s.client_width <= 0 || s.client_height <= 0) return false;
    ptc_desktop_layout l =
        ptc_desktop_layout_for(s.client_width, s.client_height, s.frame_width, s.frame_height);
    const ptc_desktop_layout &o = s.layout;
    if (l.k == o.k && l.x == o.x && l.y == o.y && l.src_x == o.src_x && l.src_y == o.src_y &&
        l.width == o.width && l.height == o.height)
        return true;
    if (l.width != o.width || l.height != o.height) {
        ptc_free_dib();
        if (!ptc_make_dib(l.width, l.height)) {
            fprintf(stderr, "demo_desktop: cannot make a %dx%d picture\n", l.width, l.height);
            exit(1);
        }
    }
    s.layout = l;
    InvalidateRect(s.window, nullptr, FALSE);  // the borders move with the picture
    return true;
}

// F11: between the borderless window over the monitor and a framed window
// of the frame's size at its normal place.
void ptc_toggle_fullscreen() {
    ptc_win32 &s = ptc_state;
    s.fullscreen = !s.fullscreen;
    RECT r = s.fullscreen ? s.monitor : ptc_normal_place();
    SetWindowLongPtrA(
        s.window, GWL_STYLE,
        static_cast<LONG_PTR>((s.fullscreen ? ptc_popup_style : ptc_window_style) | WS_VISIBLE));
    SetWindowPos(s.window, s.fullscreen ? HWND_TOPMOST : HWND_NOTOPMOST, r.left, r.top,
                 r.right - r.left, r.bottom - r.top, SWP_FRAMECHANGED | SWP_SHOWWINDOW);
}

LRESULT CALLBACK ptc_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    ptc_win32 &s = ptc_state;
    switch (message) {
        case WM_KEYDOWN:
            if (wparam == VK_ESCAPE) s.quit = true;
            // Bit 30: the key was already down (auto-repeat): one toggle a press.
            if (wparam == VK_F11 && !(lparam & (1L << 30))) s.toggle = true;
            return 0;
        case WM_CLOSE:  // the close button, Alt+F4, the system menu, another program
            s.quit = true;
            return 0;
        case WM_SYSCOMMAND:
            // Alt or F10 alone would open the window menu's modal loop, in
            // which no frame is drawn until the user leaves it.
            if ((wparam & 0xFFF0) == SC_KEYMENU) return 0;
            break;
        case WM_SIZE:
            s.client_width = LOWORD(lparam);
            s.client_height = HIWORD(lparam);
            return 0;
        case WM_SETCURSOR:
            // No pointer over the picture, as on a screen the demo fills.
            if (LOWORD(lparam) == HTCLIENT) {
                SetCursor(nullptr);
                return TRUE;
            }
            break;
        case WM_ERASEBKGND:
            return 1;  // WM_PAINT paints every pixel
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(window, &ps);
            if (dc) ptc_paint(dc);
            EndPaint(window, &ps);
            return 0;
        }
        default:
            break;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

// The program's icon (its resource 1, the menu icons' picture) at the size
// the system asks for, or null for the default one.
HICON ptc_icon(HINSTANCE instance, int width_metric, int height_metric) {
    return static_cast<HICON>(LoadImageA(instance, MAKEINTRESOURCEA(1), IMAGE_ICON,
                                         GetSystemMetrics(width_metric),
                                         GetSystemMetrics(height_metric), LR_DEFAULTCOLOR));
}

// True if the process has a usable standard handle of this kind (a
// redirection, or a console's).
bool ptc_has_std_handle(DWORD which) {
    HANDLE h = GetStdHandle(which);
    return h && h != INVALID_HANDLE_VALUE;
}

// A GUI program gets no console of its own (none opens when it is
// double-clicked). Started from a console without redirection, it has no
// standard output either: its lines then go to that console. Redirected
// output (a file, a pipe) is inherited as it is. Runs before main, so the
// banner already finds its way.
[[gnu::constructor]] void ptc_attach_console() {
    bool out = ptc_has_std_handle(STD_OUTPUT_HANDLE);
    bool err = ptc_has_std_handle(STD_ERROR_HANDLE);
    if ((out && err) || !AttachConsole(ATTACH_PARENT_PROCESS)) return;
    if (!out) (void)freopen("CONOUT$", "w", stdout);
    if (!err) (void)freopen("CONOUT$", "w", stderr);
}

// Every pending message dispatched, without waiting.
void ptc_pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

}  // namespace

int ptc_open_display(const char *title, int width, int height) {
    ptc_win32 &s = ptc_state;
    if (s.window || width <= 0 || height <= 0) return 0;
    s = ptc_win32{};
    s.frame_width = width;
    s.frame_height = height;
    s.instance = GetModuleHandleA(nullptr);
    // The monitor's real pixels: without this, a scaled desktop (125%, 150%)
    // would report a smaller screen and stretch the window, blurring it.
    SetProcessDPIAware();

    MONITORINFO mi = {};
    mi.cbSize = sizeof(mi);
    HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    if (!monitor || !GetMonitorInfoA(monitor, &mi)) return 0;
    s.monitor = mi.rcMonitor;
    s.fullscreen = true;

    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = ptc_window_proc;
    wc.hInstance = s.instance;
    wc.hIcon = ptc_icon(s.instance, SM_CXICON, SM_CYICON);
    wc.hIconSm = ptc_icon(s.instance, SM_CXSMICON, SM_CYSMICON);
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = ptc_class_name;
    if (!RegisterClassExA(&wc)) return 0;

    s.dib_dc = CreateCompatibleDC(nullptr);
    s.client_width = s.monitor.right - s.monitor.left;
    s.client_height = s.monitor.bottom - s.monitor.top;
    s.layout = ptc_desktop_layout_for(s.client_width, s.client_height, width, height);
    if (!s.dib_dc || !ptc_make_dib(s.layout.width, s.layout.height)) {
        ptc_close_display();
        return 0;
    }
    s.window = CreateWindowExA(WS_EX_APPWINDOW | WS_EX_TOPMOST, ptc_class_name, title,
                               ptc_popup_style, s.monitor.left, s.monitor.top, s.client_width,
                               s.client_height, nullptr, nullptr, s.instance, nullptr);
    if (!s.window) {
        ptc_close_display();
        return 0;
    }
    ShowWindow(s.window, SW_SHOW);
    SetForegroundWindow(s.window);
    UpdateWindow(s.window);
    ptc_pump();
    return 1;
}

int ptc_present_frame(const uint32_t *pixels) {
    ptc_win32 &s = ptc_state;
    if (!s.window) return 1;
    if (ptc_follow_size()) {
        const ptc_desktop_layout &l = s.layout;
        const uint32_t *src =
            pixels + static_cast<size_t>(l.src_y) * static_cast<size_t>(s.frame_width) + l.src_x;
        GdiFlush();  // GDI may still be reading the DIB for a batched call
        ptc_format_convert_scaled(ptc_format_xrgb8888, src, static_cast<size_t>(s.frame_width),
                                  l.width / l.k, l.height / l.k, l.k, s.dib_bits,
                                  static_cast<size_t>(l.width) * 4);
        HDC dc = GetDC(s.window);
        if (dc) {
            BitBlt(dc, l.x, l.y, l.width, l.height, s.dib_dc, 0, 0, SRCCOPY);
            ReleaseDC(s.window, dc);
        }
    }

    ptc_pump();
    if (s.quit) ptc_quit();
    if (s.toggle) {
        s.toggle = false;
        ptc_toggle_fullscreen();
    }
    return 1;
}

void ptc_close_display() {
    ptc_win32 &s = ptc_state;
    if (!s.instance) return;
    if (s.window) DestroyWindow(s.window);
    ptc_free_dib();
    if (s.dib_dc) DeleteDC(s.dib_dc);
    UnregisterClassA(ptc_class_name, s.instance);
    s = ptc_win32{};
}
