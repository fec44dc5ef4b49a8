#pragma once
// Folder tests on a thread of their own, so that a slow or dead file server never holds
// the window's thread: the caller waits for the answer in a pumping wait, up to the bound.
// A test given up on runs on to its end and its answer is thrown away; it holds only what
// it owns and touches no process-wide state (it never changes the current directory).
#include <windows.h>

#include <functional>
#include <string>

#include "platform/folder_tests.h"
#include "platform/win32/pumping_wait.h"

namespace korvel::win32 {

class Win32FolderTests final : public platform::FolderTests {
public:
    explicit Win32FolderTests(PumpingWait wait) : wait_(std::move(wait)) {}

    platform::FolderAnswer can_enter(const std::wstring& folder,
                                     std::chrono::milliseconds bound) override;
    platform::FolderAnswer exists(const std::wstring& path,
                                  std::chrono::milliseconds bound) override;
    platform::FolderAnswer forms(const std::wstring& folder, std::chrono::milliseconds bound,
                                 platform::FolderForms& forms) override;

    // A test as the worker runs it, on a full path.
    using Test = bool (*)(const std::wstring& full_path);
    // Runs `test` on a worker for `path` made full on this thread (the current directory
    // is this thread's business).
    platform::FolderAnswer run(Test test, const std::wstring& path,
                               std::chrono::milliseconds bound);
    // The same for any work on the full path; what it learns beyond its answer it keeps in
    // what it captured, which the caller reads only after a yes.
    platform::FolderAnswer run(std::function<bool(const std::wstring& full_path)> work,
                               const std::wstring& path, std::chrono::milliseconds bound);

    // What making the folder the current directory would find: it opens the folder for
    // traversal, as the system does to enter it, and checks that it is a folder.
    static bool enterable(const std::wstring& full_path);
    static bool present(const std::wstring& full_path);  // as FileSystem::exists

private:
    PumpingWait wait_;
};

}  // namespace korvel::win32
