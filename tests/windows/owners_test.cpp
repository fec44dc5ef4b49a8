#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>

#include "platform/win32/gdi_objects_alive.h"
#include "platform/win32/scope_exit.h"
#include "platform/win32/unique_any.h"

using namespace korvel::win32;

namespace {

HGDIOBJ bitmap_in(HDC dc) { return GetCurrentObject(dc, OBJ_BITMAP); }

}  // namespace

// A selection survives moves of its owner and is undone once, by the last owner, in the DC
// it was made in.
TEST(Owners, AMovedSelectionIsUndoneOnceByItsLastOwner) {
    const unique_hdc dc(CreateCompatibleDC(nullptr));
    ASSERT_TRUE(dc);
    const HGDIOBJ own = bitmap_in(dc.get());
    const unique_hbitmap ours(CreateCompatibleBitmap(dc.get(), 4, 4));
    ASSERT_TRUE(ours);
    {
        selected_object last;
        {
            selected_object first(dc.get(), ours.get());
            EXPECT_EQ(bitmap_in(dc.get()), ours.get());
            last = std::move(first);
            EXPECT_FALSE(first);
        }
        EXPECT_EQ(bitmap_in(dc.get()), ours.get()) << "the moved-from owner undid the selection";
    }
    EXPECT_EQ(bitmap_in(dc.get()), own);
}

// State put back by an owner or a scope_exit comes back when the scope is left by an
// exception too; a released scope_exit leaves it, and a put-back that throws stays inside.
TEST(Owners, DcStateComesBackHoweverTheScopeEnds) {
    const unique_hdc dc(CreateCompatibleDC(nullptr));
    ASSERT_TRUE(dc);
    const COLORREF colour = GetTextColor(dc.get());
    const int mode = GetBkMode(dc.get());
    try {
        const unique_saved_dc saved = save_dc(dc.get());
        ASSERT_TRUE(saved);
        (void)SetTextColor(dc.get(), RGB(1, 2, 3));
        const scope_exit put_back([&] { (void)SetBkMode(dc.get(), mode); });
        (void)SetBkMode(dc.get(), mode == TRANSPARENT ? OPAQUE : TRANSPARENT);
        throw std::runtime_error("drawing failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(GetTextColor(dc.get()), colour);
    EXPECT_EQ(GetBkMode(dc.get()), mode);

    {
        scope_exit put_back([&] { (void)SetTextColor(dc.get(), colour); });
        (void)SetTextColor(dc.get(), RGB(4, 5, 6));
        put_back.release();
    }
    EXPECT_EQ(GetTextColor(dc.get()), RGB(4, 5, 6));

    bool ran = false;
    EXPECT_NO_THROW({
        const scope_exit put_back([&] {
            ran = true;
            throw std::runtime_error("could not put back");
        });
    });
    EXPECT_TRUE(ran);
}

// The benchmarks' tally counts the GDI objects that counted owners hold, and only those:
// moved or assigned, an object counts once; released, it counts no more.
TEST(Owners, TheGdiTallyFollowsCountedOwners) {
    const long before = gdi_objects_alive;
    {
        unique_hbrush brush(CreateSolidBrush(RGB(1, 2, 3)));
        ASSERT_TRUE(brush);
        EXPECT_EQ(gdi_objects_alive, before + 1);
        unique_hbrush moved = std::move(brush);
        EXPECT_EQ(gdi_objects_alive, before + 1);
        const unique_hdc_window screen = get_screen_dc();
        EXPECT_EQ(gdi_objects_alive, before + 1);  // the screen's DC is lent, not made

        unique_hbrush assigned;  // empty, then given the first brush
        assigned = std::move(moved);
        EXPECT_EQ(gdi_objects_alive, before + 1);
        EXPECT_FALSE(moved);
        unique_hbrush other(CreateSolidBrush(RGB(4, 5, 6)));
        ASSERT_TRUE(other);
        EXPECT_EQ(gdi_objects_alive, before + 2);
        other = std::move(assigned);  // its own brush goes
        EXPECT_EQ(gdi_objects_alive, before + 1);
        EXPECT_FALSE(assigned);

        const HBRUSH raw = other.release();
        EXPECT_EQ(gdi_objects_alive, before);
        (void)DeleteObject(raw);
    }
    EXPECT_EQ(gdi_objects_alive, before);
}
