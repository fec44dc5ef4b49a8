#include "platform/win32/system/folder_tests.h"

#include <atomic>
#include <memory>

#include "platform/win32/grow_buffer.h"
#include "platform/win32/system/file_system.h"
#include "platform/win32/unique_any.h"

namespace korvel::win32 {

namespace {

// Shared by the caller and the worker; whichever lets go last frees it, so a worker
// given up on finds its state, and only its own, when it finally returns.
struct Pending {
    std::function<bool(const std::wstring&)> work;
    std::wstring path;
    std::atomic<bool> answer{false};
    unique_handle done{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

DWORD WINAPI worker_main(void* parameter) noexcept {
    const std::unique_ptr<std::shared_ptr<Pending>> own(
        static_cast<std::shared_ptr<Pending>*>(parameter));
    Pending& pending = **own;
    // A drive without its medium, or a server that asks, must not raise the system's own
    // box from this thread, which no window owns: the test just fails.
    (void)SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, nullptr);
    try {
        pending.answer = pending.work(pending.path);
    } catch (...) {
        pending.answer = false;  // nothing may leave a thread; no answer is "no"
    }
    (void)SetEvent(pending.done.get());
    return 0;
}

}  // namespace

platform::FolderAnswer Win32FolderTests::can_enter(const std::wstring& folder,
                                                   std::chrono::milliseconds bound) {
    return run(&enterable, folder, bound);
}

platform::FolderAnswer Win32FolderTests::exists(const std::wstring& path,
                                                std::chrono::milliseconds bound) {
    return run(&present, path, bound);
}

platform::FolderAnswer Win32FolderTests::forms(const std::wstring& folder,
                                               std::chrono::milliseconds bound,
                                               platform::FolderForms& forms) {
    // Owned with the worker: one given up on writes here, not into the caller's.
    auto learned = std::make_shared<platform::FolderForms>();
    const auto answer = run(
        [learned](const std::wstring& full_path) {
            learned->long_form = long_path_name(full_path);
            learned->short_form = short_path_name(learned->long_form);
            return true;
        },
        folder, bound);
    if (answer == platform::FolderAnswer::yes) forms = *learned;
    return answer;
}

platform::FolderAnswer Win32FolderTests::run(Test test, const std::wstring& path,
                                             std::chrono::milliseconds bound) {
    return run(std::function<bool(const std::wstring&)>(test), path, bound);
}

platform::FolderAnswer Win32FolderTests::run(std::function<bool(const std::wstring&)> work,
                                             const std::wstring& path,
                                             std::chrono::milliseconds bound) {
    using platform::FolderAnswer;
    if (path.empty()) return FolderAnswer::no;
    const auto full = grow_buffer([&](wchar_t* buffer, DWORD size) {
        return GetFullPathNameW(path.c_str(), size, buffer, nullptr);
    });
    if (!full) return FolderAnswer::no;

    auto pending = std::make_shared<Pending>();
    pending->work = std::move(work);
    pending->path = *full;
    if (!pending->done) return pending->work(*full) ? FolderAnswer::yes : FolderAnswer::no;

    auto* for_worker = new std::shared_ptr<Pending>(pending);
    // A small stack: the worker makes one system call.
    const unique_handle worker(CreateThread(nullptr, 64 * 1024, &worker_main, for_worker,
                                            STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
    if (!worker) {
        delete for_worker;
        return pending->work(*full) ? FolderAnswer::yes : FolderAnswer::no;  // as before workers
    }
    // The worker is not waited for beyond the bound, and never joined.
    switch (wait_(pending->done.get(), static_cast<DWORD>(bound.count()))) {
        case WaitEnd::signalled:
            return pending->answer ? FolderAnswer::yes : FolderAnswer::no;
        case WaitEnd::closed:
            return FolderAnswer::stopped;
        case WaitEnd::timed_out:
            break;
    }
    return FolderAnswer::no_answer;
}

bool Win32FolderTests::enterable(const std::wstring& full_path) {
    // The access and sharing with which the system opens a folder to make it current.
    const unique_file folder(CreateFileW(full_path.c_str(), FILE_TRAVERSE | SYNCHRONIZE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!folder) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    return GetFileInformationByHandle(folder.get(), &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool Win32FolderTests::present(const std::wstring& full_path) {
    const DWORD a = GetFileAttributesW(full_path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_OFFLINE);
}

}  // namespace korvel::win32
