#pragma once
// Scratch folders and small file helpers for the platform tests. They use the Win32 calls
// directly, so a fault in the code under test cannot hide in its own fixture.
#include <windows.h>

#include <map>
#include <optional>
#include <string>

namespace korvel::test {

// A fresh folder (by default under the temporary folder), with blanks in its name; removed with all
// it holds at the end. The current directory is put back as it was.
class TempFolder {
public:
    // Under the temporary folder, or under `parent` when given.
    explicit TempFolder(const std::wstring& parent = {});
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::wstring& path() const { return path_; }
    std::wstring operator/(const std::wstring& name) const { return path_ + L"\\" + name; }

private:
    std::wstring path_;
    std::wstring saved_directory_;
};

void write_bytes(const std::wstring& path, const std::string& bytes);
std::optional<std::string> read_bytes(const std::wstring& path);
void remove_tree(const std::wstring& path);
// Every entry below `root` by its relative path: "<dir>" for a folder, else the contents,
// followed by " [read-only]" or " [hidden]" where the file has the flag.
std::map<std::wstring, std::string> tree(const std::wstring& root);

std::wstring current_directory();
// The folder of this test executable.
std::wstring own_folder();
// Waits (bounded) until a file exists; false when it never came.
bool wait_for_file(const std::wstring& path);

std::wstring widen(const std::string& utf8);

}  // namespace korvel::test
