#include "update/locked_files.h"

namespace korvel::update {

namespace {

// A held file's steps change the folder through its handle: checked alike.
class LockedHeldFile final : public platform::HeldFile {
public:
    LockedHeldFile(LockedFiles& files, std::unique_ptr<platform::HeldFile> held)
        : files_(files), held_(std::move(held)) {}

    bool remove_if_same_as(const std::wstring& copy) override {
        return files_.held() && held_->remove_if_same_as(copy);
    }
    bool rename_no_replace(const std::wstring& to) override {
        return files_.held() && held_->rename_no_replace(to);
    }
    bool rename_replacing(const std::wstring& to) override {
        return files_.held() && held_->rename_replacing(to);
    }
    bool flush_to_disk() override { return held_->flush_to_disk(); }
    bool take_folder_permissions() override {
        return files_.held() && held_->take_folder_permissions();
    }

private:
    LockedFiles& files_;
    std::unique_ptr<platform::HeldFile> held_;
};

}  // namespace

bool LockedFiles::held() {
    refused_ = false;
    if (!lost_ && !lock_.still_held()) lost_ = true;
    refused_ = lost_;
    return !lost_;
}

bool LockedFiles::set_attributes(const std::wstring& path, std::uint32_t attributes) {
    return held() && files_.set_attributes(path, attributes);
}

bool LockedFiles::copy(const std::wstring& from, const std::wstring& to) {
    return held() && files_.copy(from, to);
}

bool LockedFiles::remove(const std::wstring& path) { return held() && files_.remove(path); }

platform::LookUp LockedFiles::look_up_by_making(const std::wstring& path) {
    if (!held()) return {platform::LookUp::Answer::no_answer, 0, platform::error::lock_lost};
    return files_.look_up_by_making(path);
}

bool LockedFiles::rename_no_replace(const std::wstring& from, const std::wstring& to) {
    return held() && files_.rename_no_replace(from, to);
}

bool LockedFiles::rename_replacing(const std::wstring& from, const std::wstring& to) {
    return held() && files_.rename_replacing(from, to);
}

bool LockedFiles::link_aside_unused(const std::wstring& target, const std::wstring& aside) {
    return held() && files_.link_aside_unused(target, aside);
}

std::unique_ptr<platform::HeldFile> LockedFiles::copy_held(const std::wstring& from,
                                                           const std::wstring& to) {
    if (!held()) return nullptr;
    auto copy = files_.copy_held(from, to);
    return copy ? std::make_unique<LockedHeldFile>(*this, std::move(copy)) : nullptr;
}

std::unique_ptr<platform::HeldFile> LockedFiles::hold_to_move(const std::wstring& path) {
    if (!held()) return nullptr;
    auto hold = files_.hold_to_move(path);
    return hold ? std::make_unique<LockedHeldFile>(*this, std::move(hold)) : nullptr;
}

bool LockedFiles::write_file(const std::wstring& path, const std::string& contents) {
    return held() && files_.write_file(path, contents);
}

bool LockedFiles::create_directory(const std::wstring& path) {
    return held() && files_.create_directory(path);
}

bool LockedFiles::remove_directory(const std::wstring& path) {
    return held() && files_.remove_directory(path);
}

void LockedFiles::create_directories(const std::wstring& path) {
    if (held()) files_.create_directories(path);
}

}  // namespace korvel::update
