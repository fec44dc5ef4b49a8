#pragma once
// State put back when a scope ends, however it ends: the current directory after a test of
// a folder, a DC's text colour after drawing, a file's attributes after a failed delete.
#include <utility>

namespace korvel::win32 {

template <typename F>
class scope_exit {
public:
    explicit scope_exit(F put_back) noexcept(noexcept(F(std::move(put_back))))
        : put_back_(std::move(put_back)) {}
    scope_exit(const scope_exit&) = delete;
    scope_exit& operator=(const scope_exit&) = delete;
    ~scope_exit() noexcept {
        if (!active_) return;
        // Putting back is best effort: a failure must not end the program while unwinding.
        try {
            put_back_();
        } catch (...) {
        }
    }

    // The state is to stay as it is now.
    void release() noexcept { active_ = false; }

private:
    F put_back_;
    bool active_ = true;
};

}  // namespace korvel::win32
