/*
 * Chooses between the window's own colours and the system's by the high contrast flag alone, so
 * all three answers switch together.
 */
#include "ui/contrast.h"

namespace korvel::ui {

std::optional<std::uint32_t> window_backing(const Contrast& contrast) {
    if (!contrast.high) return std::nullopt;
    return contrast.system.window;
}

std::uint32_t text_colour(std::uint32_t own, const Contrast& contrast) {
    return contrast.high ? contrast.system.window_text : own;  // on the window's backing
}

Ink close_ink(std::uint32_t own, ButtonLook look, const Contrast& contrast) {
    if (!contrast.high) return {own, std::nullopt};
    // Plain needs no backing of its own: window_text already lies on the window colour from
    // window_backing.
    if (look == ButtonLook::plain) return {contrast.system.window_text, std::nullopt};
    return {contrast.system.highlight_text, contrast.system.highlight};
}

}  // namespace korvel::ui
