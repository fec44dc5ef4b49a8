// The update installer's file operations that hold a file: the copy that keeps its source
// from changing until it has gone, the hold of a file that is moved rather than copied,
// and the installer's lock.
#include <aclapi.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "platform/win32/system/file_system.h"
#include "platform/win32/unique_any.h"

namespace korvel::win32 {

namespace {

constexpr std::size_t kCopyChunk = 1024 * 1024;

// The source of a copy, or a file to be moved, opened so that nobody else may write it
// (an open for writing fails, and so does this open while a writer still has it) but it
// may be read; the source of a copy may be renamed or deleted, a file to be moved not.
class Win32HeldFile final : public platform::HeldFile {
public:
    Win32HeldFile(Win32FileSystem& files, unique_file file, DWORD attributes, std::wstring path)
        : files_(files), file_(std::move(file)), attributes_(attributes), path_(std::move(path)) {}

    // Writes were refused since the copy, so the file is still what was copied: it goes
    // through its handle, whatever name it bears now.
    bool remove_if_same_as(const std::wstring&) override {
        const bool read_only = (attributes_ & FILE_ATTRIBUTE_READONLY) != 0;
        if (read_only && !set_attributes(attributes_ & ~DWORD{FILE_ATTRIBUTE_READONLY}))
            return failed();
        FILE_DISPOSITION_INFO dispose{};
        dispose.DeleteFile = TRUE;
        if (!SetFileInformationByHandle(file_.get(), FileDispositionInfo, &dispose,
                                        sizeof dispose)) {
            const bool result = failed();
            if (read_only) (void)set_attributes(attributes_);  // it stays: as it was
            return result;
        }
        return CloseHandle(file_.release()) != FALSE || failed();  // the delete happens here
    }

    // Through the handle: the file that was held moves.
    bool rename_no_replace(const std::wstring& to) override { return rename_to(to, false); }
    bool rename_replacing(const std::wstring& to) override { return rename_to(to, true); }

    bool flush_to_disk() override { return FlushFileBuffers(file_.get()) != FALSE || failed(); }

    bool take_folder_permissions() override {
        return files_.reset_to_folder_permissions(file_.get(), path_);
    }

private:
    static bool failed(DWORD error = GetLastError()) { return Win32FileSystem::failed(error); }

    bool rename_to(const std::wstring& to, bool replace) {
        std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + to.size() * sizeof(wchar_t));
        auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
        rename->ReplaceIfExists = replace ? TRUE : FALSE;
        rename->RootDirectory = nullptr;
        rename->FileNameLength = static_cast<DWORD>(to.size() * sizeof(wchar_t));
        std::copy(to.begin(), to.end(), rename->FileName);
        rename->FileName[to.size()] = L'\0';
        if (!SetFileInformationByHandle(file_.get(), FileRenameInfo, rename,
                                        static_cast<DWORD>(buffer.size())))
            return failed();
        path_ = to;
        return true;
    }

    bool set_attributes(DWORD attributes) {
        FILE_BASIC_INFO basic{};  // times of 0 stay as they are
        basic.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
        return SetFileInformationByHandle(file_.get(), FileBasicInfo, &basic, sizeof basic) !=
               FALSE;
    }

    Win32FileSystem& files_;
    unique_file file_;
    DWORD attributes_;
    std::wstring path_;  // the name it bears now
};

// The file's list of permissions as bytes, with a mark of whether it inherits; empty when
// it cannot be read (then nothing is taken for equal).
std::vector<unsigned char> permissions_of(HANDLE file) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR raw = nullptr;
    if (GetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                        nullptr, &raw) != ERROR_SUCCESS)
        return {};
    const unique_local descriptor(raw);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (!dacl || !GetSecurityDescriptorControl(raw, &control, &revision)) return {};
    std::vector<unsigned char> bytes(reinterpret_cast<const unsigned char*>(dacl),
                                     reinterpret_cast<const unsigned char*>(dacl) + dacl->AclSize);
    bytes.push_back((control & SE_DACL_PROTECTED) ? 1 : 0);
    return bytes;
}

// What a folder passes on to the files in it.
enum class Passed { permissions, nothing, no_permissions_kept };

Passed passed_on(HANDLE file, const std::wstring& folder) {
    // A volume without permissions (FAT) has none to keep.
    DWORD flags = 0;
    if (GetVolumeInformationByHandleW(file, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
        !(flags & FILE_PERSISTENT_ACLS))
        return Passed::no_permissions_kept;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR raw = nullptr;
    if (GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &dacl, nullptr, &raw) != ERROR_SUCCESS)
        return Passed::nothing;  // not known: a copy has the folder's, whatever they are
    const unique_local descriptor(raw);
    return passes_on_to_files(dacl) ? Passed::permissions : Passed::nothing;
}

// Attributes and times only: the whole BY_HANDLE_FILE_INFORMATION also asks for the
// volume's serial number, which can cost more than the rest of a copy of a small file.
bool basic_info(HANDLE file, FILE_BASIC_INFO& info) {
    return GetFileInformationByHandleEx(file, FileBasicInfo, &info, sizeof info) != FALSE;
}

bool write_all(HANDLE file, const char* data, DWORD size) {
    while (size > 0) {
        DWORD written = 0;
        if (!WriteFile(file, data, size, &written, nullptr) || written == 0) return false;
        data += written;
        size -= written;
    }
    return true;
}

}  // namespace

bool passes_on_to_files(const ACL* dacl) {
    if (!dacl) return false;  // no list at all: a new file gets its creator's default
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (GetAce(const_cast<ACL*>(dacl), i, &ace) &&
            (static_cast<const ACE_HEADER*>(ace)->AceFlags & OBJECT_INHERIT_ACE))
            return true;
    }
    return false;
}

std::unique_ptr<platform::HeldFile> Win32FileSystem::copy_held(const std::wstring& from,
                                                               const std::wstring& to) {
    unique_file source(CreateFileW(from.c_str(), GENERIC_READ | DELETE | FILE_WRITE_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!source) return failed(), nullptr;
    FILE_BASIC_INFO info{};
    FILE_STANDARD_INFO extent{};
    if (!basic_info(source.get(), info) ||
        !GetFileInformationByHandleEx(source.get(), FileStandardInfo, &extent, sizeof extent))
        return failed(), nullptr;
    // A name that is taken is never overwritten: it is not ours.
    unique_file copy(CreateFileW(to.c_str(), GENERIC_WRITE | FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                 CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN,
                                 nullptr));
    if (!copy) return failed(), nullptr;
    const auto give_up = [&] {
        const DWORD error = GetLastError();
        copy.reset();
        (void)DeleteFileW(to.c_str());  // our own half copy
        failed(error);
        return nullptr;
    };
    const auto size = static_cast<ULONGLONG>(extent.EndOfFile.QuadPart);
    copy_buffer_.resize(static_cast<std::size_t>(std::min<ULONGLONG>(size, kCopyChunk)) + 1);
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(source.get(), copy_buffer_.data(), static_cast<DWORD>(copy_buffer_.size()),
                      &got, nullptr))
            return give_up();
        if (got == 0) break;
        if (!write_all(copy.get(), copy_buffer_.data(), got)) return give_up();
    }
    // As the system's copy does: the source's attributes and time of its last write.
    FILE_BASIC_INFO basic{};
    basic.LastWriteTime = info.LastWriteTime;
    basic.FileAttributes = info.FileAttributes;
    if (!SetFileInformationByHandle(copy.get(), FileBasicInfo, &basic, sizeof basic) ||
        !FlushFileBuffers(copy.get()))  // on disk before the old file may go
        return give_up();
    if (!CloseHandle(copy.release())) {
        failed();
        (void)SetFileAttributesW(to.c_str(), FILE_ATTRIBUTE_NORMAL);
        (void)DeleteFileW(to.c_str());
        return nullptr;
    }
    return std::make_unique<Win32HeldFile>(*this, std::move(source), info.FileAttributes, from);
}

std::unique_ptr<platform::HeldFile> Win32FileSystem::hold_to_move(const std::wstring& path) {
    // The link itself is opened, not what it leads to, so that it can be refused. Nobody
    // may rename or delete the file meanwhile either, so its name stays its own: not every
    // system renames an open file by its handle rather than by the name it was opened by.
    // Writing is for the flush, WRITE_DAC for the folder's permissions: a file that allows
    // neither is refused with access denied, and copied.
    unique_file file(CreateFileW(
        path.c_str(), GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES | WRITE_DAC, FILE_SHARE_READ,
        nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file) return failed(), nullptr;
    FILE_BASIC_INFO info{};
    if (!basic_info(file.get(), info)) return failed(), nullptr;
    if (info.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
        return failed(ERROR_NOT_SUPPORTED), nullptr;
    // Windows refuses to open a read-only file for writing; not every system does (wine
    // as root), so it is refused here alike.
    if (info.FileAttributes & FILE_ATTRIBUTE_READONLY) return failed(ERROR_ACCESS_DENIED), nullptr;
    return std::make_unique<Win32HeldFile>(*this, std::move(file), info.FileAttributes, path);
}

// An empty list of the file's own entries that inherits again: the file then has what its
// folder passes on, as a new file there would. By name, as only that reaches the folder. Not
// where the folder passes nothing on to files (a protected folder, some file servers): the
// file would be left with an empty list that lets nobody open it. A file that has exactly
// what an earlier one got in the same folder (staged in a folder that passes on the same, as
// klUtemp usually does) is left as it is: the reset asks for the folder's permissions every
// time, which costs more than the rest of a move.
bool Win32FileSystem::reset_to_folder_permissions(HANDLE file, const std::wstring& path) {
    const std::wstring folder = path.substr(0, path.find_last_of(L'\\') + 1);
    std::vector<unsigned char>& inherited = inherited_permissions(folder);
    if (!inherited.empty() && permissions_of(file) == inherited) return true;
    const auto [known, first] = passes_permissions_.try_emplace(folder, 0);
    if (first) known->second = static_cast<int>(passed_on(file, folder));
    const auto passed = static_cast<Passed>(known->second);
    if (passed == Passed::no_permissions_kept) return true;
    if (passed == Passed::nothing) return failed(ERROR_NO_INHERITANCE);
    ACL empty{};
    if (!InitializeAcl(&empty, sizeof empty, ACL_REVISION)) return failed();
    std::wstring name = path;
    const DWORD error =
        SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                              DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, &empty, nullptr);
    if (error != ERROR_SUCCESS) return failed(error);
    inherited = permissions_of(file);
    return true;
}

std::uint64_t Win32FileSystem::unique_stamp() {
    // Later than the clock's last reading, and within a process than every earlier stamp.
    static std::atomic<std::uint64_t> last{0};
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const std::uint64_t time = (std::uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
    std::uint64_t before = last.load();
    std::uint64_t stamp = 0;
    do {
        stamp = std::max(time, before + 1);
    } while (!last.compare_exchange_weak(before, stamp));
    return stamp;
}

bool Win32FileSystem::rename_replacing(const std::wstring& from, const std::wstring& to) {
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE || failed();
}

bool Win32FileSystem::link_aside_unused(const std::wstring& target, const std::wstring& aside) {
    // Opened for writing and sharing nothing, the file is refused while anyone reads, writes
    // or deletes it, and while it runs as a program or DLL (Windows refuses to write an
    // image in use); nobody else may open it until the second name is there.
    const unique_file alone(CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                        OPEN_EXISTING, 0, nullptr));
    if (!alone) return failed();
    return CreateHardLinkW(aside.c_str(), target.c_str(), nullptr) != FALSE || failed();
}

std::optional<std::uint64_t> Win32FileSystem::volume_serial(const std::wstring& path) {
    // Opened for its attributes only: that works on a file another process holds unshared.
    const unique_file handle(CreateFileW(
        path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle) return failed(), std::nullopt;
    // All 64 bits where the system has them (ReFS); else the 32 of the older query.
    FILE_ID_INFO id{};
    if (GetFileInformationByHandleEx(handle.get(), FileIdInfo, &id, sizeof id))
        return id.VolumeSerialNumber;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle.get(), &info)) return failed(), std::nullopt;
    return info.dwVolumeSerialNumber;
}

void Win32FileSystem::wait_for_retry(std::chrono::milliseconds pause) {
    Sleep(static_cast<DWORD>(pause.count()));
}

namespace {

class Win32FileLock final : public platform::FileLock {
public:
    explicit Win32FileLock(unique_file file) : file_(std::move(file)) {}

    // A handle the file server closed (its connection dropped) answers an error.
    bool still_held() override {
        FILE_STANDARD_INFO info{};
        return GetFileInformationByHandleEx(file_.get(), FileStandardInfo, &info, sizeof info) !=
               FALSE;
    }

private:
    unique_file file_;
};

platform::LockAttempt held(unique_file file) {
    platform::LockAttempt attempt;
    attempt.lock = std::make_unique<Win32FileLock>(std::move(file));
    return attempt;
}

}  // namespace

platform::LockAttempt Win32FileSystem::try_lock(const std::wstring& path) {
    platform::LockAttempt attempt;
    // Opened with no sharing, the file cannot be opened again until its handle closes,
    // which the system does when the holder dies; a file share holds it for every client.
    // Made for the hold, it goes with it.
    unique_file made(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (made) return held(std::move(made));
    DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ACCESS_DENIED) {
        // Held by another, on its way out, or a file that is not ours (kept as it is).
        unique_file there(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        if (there) return held(std::move(there));
        const DWORD open_error = GetLastError();
        // A file being deleted refuses every open for a moment; one just gone is no file.
        if (open_error == ERROR_SHARING_VIOLATION || open_error == ERROR_ACCESS_DENIED ||
            (error == ERROR_FILE_EXISTS && open_error == ERROR_FILE_NOT_FOUND)) {
            attempt.busy = true;
            return attempt;
        }
        error = open_error == ERROR_FILE_NOT_FOUND ? error : open_error;
    } else if (error == ERROR_SHARING_VIOLATION) {
        attempt.busy = true;
        return attempt;
    }
    attempt.error = error;
    last_error_ = error;
    return attempt;
}

}  // namespace korvel::win32
