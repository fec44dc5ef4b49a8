#include "app/closing.h"

namespace korvel {

void run_closing_steps(platform::Window& window) {
    window.restore_cursor();
    window.post_event(platform::event::close);
    window.post_event(platform::event::placement);
}

std::wstring copyright_line(int year) {
    wchar_t digits[8] = L"0000";
    for (int k = 3, y = year; k >= 0; --k, y /= 10) digits[k] = static_cast<wchar_t>(L'0' + y % 10);
    return L"Copyright \u00A9 " + std::wstring(digits) + L" Ostrel";
}

}  // namespace korvel
