// The compound file operations built from the simple ones, for file systems that have no
// faster way (the fakes of the tests): the copy is compared with its source afterwards,
// and the source with the installed copy before it goes; a held file is one known by its
// name.
#include "platform/file_system.h"

namespace korvel::platform {

namespace {

class NamedFile final : public HeldFile {
public:
    NamedFile(FileSystem& files, std::wstring path) : files_(files), path_(std::move(path)) {}

    bool remove_if_same_as(const std::wstring& copy) override {
        const auto attributes = files_.attributes(path_);
        if (!attributes || !files_.same_contents(path_, copy)) return true;  // a newer file
        return files_.remove(path_);
    }

    bool move_to(const std::wstring& to) override {
        if (!files_.replace_unflushed(path_, to)) return false;
        path_ = to;
        return true;
    }

private:
    FileSystem& files_;
    std::wstring path_;
};

}  // namespace

std::unique_ptr<HeldFile> FileSystem::copy_held(const std::wstring& from, const std::wstring& to) {
    if (attributes(to)) return nullptr;
    if (!copy(from, to) || !same_contents(from, to)) {
        if (attributes(to)) (void)remove(to);
        return nullptr;
    }
    return std::make_unique<NamedFile>(*this, from);
}

std::unique_ptr<HeldFile> FileSystem::hold(const std::wstring& path) {
    const auto found = attributes(path);
    if (!found || (*found & (attr::directory | attr::reparse_point))) return nullptr;
    return std::make_unique<NamedFile>(*this, path);
}

LockAttempt FileSystem::try_lock(const std::wstring&) {
    LockAttempt refused;
    refused.error = 50;  // the system's "not supported"
    return refused;
}

}  // namespace korvel::platform
