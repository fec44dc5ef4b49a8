// The floor for the start-up benchmark: a Win32 program that opens one window, paints it
// once in a solid colour and closes when asked.
#include <windows.h>

// The benchmark's breakdown builds a second copy with marks at the same points as the
// launcher's (see platform/win32/system/startup_marks.h).
#ifdef KORVEL_BENCH_MARKS
#include "platform/win32/system/startup_marks.h"
#define MARK(step) korvel::win32::startup_mark(step)
#else
#define MARK(step)
#endif

namespace {

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM w, LPARAM l) {
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint;
            const HDC dc = BeginPaint(window, &paint);
            const HBRUSH brush = CreateSolidBrush(RGB(20, 40, 120));
            FillRect(dc, &paint.rcPaint, brush);
            DeleteObject(brush);
            EndPaint(window, &paint);
            MARK("first WM_PAINT");
            return 0;
        }
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window, message, w, l);
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    MARK("process start to wWinMain");
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = window_proc;
    window_class.hInstance = instance;
    window_class.lpszClassName = L"KorvelBenchFloor";
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    RegisterClassW(&window_class);
    const HWND window = CreateWindowExW(0, window_class.lpszClassName, L"", WS_POPUP | WS_BORDER,
                                        400, 200, 452, 571, nullptr, nullptr, instance, nullptr);
    MARK("window created");
    ShowWindow(window, show);
    MARK("shown");
    UpdateWindow(window);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
