#include "dpi_override.h"

#include <gtest/gtest.h>

#include <optional>

namespace korvel::e2e {
namespace {

constexpr wchar_t kDesktopKey[] = L"Control Panel\\Desktop";
constexpr wchar_t kLogPixels[] = L"LogPixels";
constexpr wchar_t kSavedKey[] = L"Software\\Korvel e2e";
constexpr wchar_t kSaved[] = L"LogPixels before the test";  // 0: there was none

std::optional<DWORD> read_dword(const wchar_t* key, const wchar_t* name) {
    DWORD value = 0, size = sizeof(value), type = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_DWORD, &type, &value, &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

bool write_dword(const wchar_t* key, const wchar_t* name, DWORD value) {
    return RegSetKeyValueW(HKEY_CURRENT_USER, key, name, REG_DWORD, &value, sizeof(value)) ==
           ERROR_SUCCESS;
}

// Puts back the DPI that a DpiOverride replaced, if one is still in force.
void restore_dpi() {
    const std::optional<DWORD> saved = read_dword(kSavedKey, kSaved);
    if (!saved) return;
    if (*saved)
        (void)write_dword(kDesktopKey, kLogPixels, *saved);
    else
        (void)RegDeleteKeyValueW(HKEY_CURRENT_USER, kDesktopKey, kLogPixels);
    (void)RegDeleteKeyValueW(HKEY_CURRENT_USER, kSavedKey, kSaved);
    (void)RegDeleteKeyW(HKEY_CURRENT_USER, kSavedKey);  // only when empty
}

// Every test program starts by undoing what a killed DpiOverride left behind.
class LeftoverDpi : public ::testing::Environment {
public:
    void SetUp() override { restore_dpi(); }
};
[[maybe_unused]] ::testing::Environment* const kLeftoverDpi =
    ::testing::AddGlobalTestEnvironment(new LeftoverDpi);

}  // namespace

DpiOverride::DpiOverride(DWORD dpi) {
    restore_dpi();
    ok_ = write_dword(kSavedKey, kSaved, read_dword(kDesktopKey, kLogPixels).value_or(0)) &&
          write_dword(kDesktopKey, kLogPixels, dpi);
}

DpiOverride::~DpiOverride() { restore_dpi(); }

}  // namespace korvel::e2e
