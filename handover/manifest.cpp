#include "handover/manifest.h"

#include "config/ini_number.h"
#include "config/keys.h"
#include "platform/file_paths.h"

namespace korvel::handover {

using platform::join;
using platform::program_folder_text;
using platform::remove_file;

namespace {

constexpr wchar_t kSource[] = L"mercatmanifest.xml";
constexpr wchar_t kManifest[] = L"mercat.exe.manifest";
// The copy is made under this name and renamed when whole: an existing manifest is never
// replaced, so a cut-off one (disk full, a killed run) would break every later start of
// the accounting program.
constexpr wchar_t kFreshCopy[] = L"~korvel-new-manifest.tmp";

bool copy_whole(platform::FileSystem& files, const std::wstring& source, const std::wstring& fresh,
                const std::wstring& manifest) {
    if (files.copy(source, fresh) && files.same_contents(source, fresh) &&
        files.rename_no_replace(fresh, manifest))
        return true;
    (void)remove_file(files, fresh);  // a missing source or a failed copy: no manifest
    return false;
}

}  // namespace

ManifestOutcome provide_manifest(platform::FileSystem& files, platform::Profile& profile,
                                 const std::wstring& setup_file) {
    const config::IniKey& key = config::keys::kXPManifest;
    std::int32_t wanted = config::parse_number(config::read_key(profile, setup_file, key));
    if (wanted == 5) {  // the table's default: undecided, which is taken as "provide"
        config::write_key(profile, setup_file, key, L"1");
        wanted = 1;
    }

    // The program folder is the current directory; its full form keeps every name here
    // independent of how the platform resolves a bare name.
    const std::wstring folder = program_folder_text(files);
    const std::wstring manifest = join(folder, kManifest);
    const std::wstring fresh = join(folder, kFreshCopy);
    (void)remove_file(files, fresh);  // left by a run that was killed mid-copy

    using Action = ManifestAction;
    if (wanted != 0) {
        if (files.exists(manifest)) return {wanted, Action::kept};
        const std::wstring source = join(folder, kSource);
        if (copy_whole(files, source, fresh, manifest)) return {wanted, Action::provided};
        return {wanted, files.exists(source) ? Action::not_provided : Action::no_source};
    }
    if (!files.exists(manifest)) return {wanted, Action::none_to_withdraw};
    // A failed deletion is not shown to the user; the support log names it.
    return {wanted, files.remove(manifest) ? Action::withdrawn : Action::not_withdrawn};
}

}  // namespace korvel::handover
