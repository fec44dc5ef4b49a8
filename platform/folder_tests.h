#pragma once
// Tests of a folder that may lie on a file server that is slow, asleep or gone. Each runs
// off the window's thread and is bounded, while the window keeps answering its messages.
#include <chrono>
#include <string>

namespace korvel::platform {

enum class FolderAnswer {
    yes,
    no,
    no_answer,  // nothing within the bound; whatever the test finds later is thrown away
    stopped,    // the user closed the window while the test was pending
};

// How the file system names a folder: its full path in long-name form, and in short (8.3)
// form. Each is the path as given where the system has no other.
struct FolderForms {
    std::wstring long_form;
    std::wstring short_form;
};

class FolderTests {
public:
    virtual ~FolderTests() = default;
    // Whether `folder` could be made the current directory: it is there, it is a folder and
    // it can be entered. The current directory is not changed.
    virtual FolderAnswer can_enter(const std::wstring& folder,
                                   std::chrono::milliseconds bound) = 0;
    // The existence test of FileSystem::exists.
    virtual FolderAnswer exists(const std::wstring& path, std::chrono::milliseconds bound) = 0;
    // The forms of `folder`, in `forms` when the answer is yes.
    virtual FolderAnswer forms(const std::wstring& folder, std::chrono::milliseconds bound,
                               FolderForms& forms) = 0;
};

}  // namespace korvel::platform
