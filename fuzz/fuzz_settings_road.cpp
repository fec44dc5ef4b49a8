// One whole run of the launcher against fakes, with hostile settings: the values of the
// setup file and of korvel.INI, the launcher's own command line, the files staged in
// klUtemp and the user's answers come from the input. The run never fails or hangs (the
// fake window's event limit), loses no file, starts the accounting program with a
// well-formed command line, and the value of P= changes nothing but that command line:
// the same run without it writes the same keys and files and shows the same messages. The
// value, planted anywhere a P= may start, never reaches a line of the support log.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/launcher.h"
#include "config/keys.h"
#include "config/settings_files.h"
#include "fuzz/fuzz_input.h"
#include "handover/command_line.h"
#include "tests/host/fakes.h"

namespace {

using korvel::fuzz::check;
using korvel::fuzz::consume_text;

constexpr const wchar_t* kProgramFolder = L"C:\\Program Files\\Ostrel Korvel";
// What the program folder holds before the run.
constexpr const char* kLauncherBytes = "launcher";
constexpr const char* kProgramBytes = "accounting program";
constexpr const char* kControlBytes = "control";
constexpr const char* kManifestBytes = "<assembly/>";

struct Scenario {
    std::wstring app_data;
    std::wstring switches;  // the launcher's command line after its path, without P=
    std::wstring secret;    // the value of P=
    std::size_t plant_at = 0;  // where P= goes into the switches
    wchar_t before = 0;        // what precedes it; 0: P= starts the whole command line
    // A value for some of the keys the launcher reads.
    std::vector<std::pair<const korvel::config::IniKey*, std::wstring>> keys;
    bool mercat = true;
    bool control_file = false;
    std::map<std::wstring, std::string> program_files;  // name -> contents
    std::map<std::wstring, std::string> staged_files;
    std::vector<int> answers;
    int mutex_after = 0;  // timer events before the accounting program holds the mutex
};

bool usable_name(const std::wstring& name) {
    if (name.empty() || name.back() == L' ' || name.back() == L'.') return false;
    for (const wchar_t c : name)
        if (c < 0x20 || c == L'\\' || c == L'/' || c == L':' || c == L'*' || c == L'?' ||
            c == L'"' || c == L'<' || c == L'>' || c == L'|')
            return false;
    return true;
}

Scenario read_scenario(FuzzedDataProvider& input) {
    Scenario s;
    switch (input.ConsumeIntegralInRange(0, 2)) {
        case 0:
            s.app_data = L"C:\\users\\u\\AppData\\Roaming";
            break;
        case 1:
            s.app_data.clear();
            break;  // the system cannot name it
        default:
            s.app_data = L"C:\\users\\" + std::wstring(200, L'd') + L"\\x";
            break;
    }
    s.switches = consume_text(input, 300);
    s.secret = L"Sec" + std::to_wstring(input.ConsumeIntegral<std::uint32_t>()) + L"ret";
    s.plant_at = input.ConsumeIntegralInRange<std::size_t>(0, s.switches.size());
    s.before = input.PickValueInArray({L' ', L'\t', L'"', L',', L'\0'});
    // Every key of the table that the launcher reads, setup file first.
    for (const korvel::config::IniKey* key : korvel::config::kAllKeys) {
        if (!key->fallback || !input.ConsumeBool()) continue;
        const bool setup = key->file == korvel::config::IniFile::setup;
        s.keys.emplace_back(key, consume_text(input, setup ? 1200 : 100));
    }
    s.mercat = input.ConsumeIntegralInRange(0, 7) != 0;
    s.control_file = input.ConsumeBool();
    for (int n = input.ConsumeIntegralInRange(0, 3); n > 0; --n) {
        const std::wstring name = consume_text(input, 24);
        const std::string staged = input.ConsumeRandomLengthString(16);
        if (!usable_name(name)) continue;
        // Names match regardless of case, as on the disk: the last one given is the file.
        for (auto* files : {&s.staged_files, &s.program_files})
            for (auto it = files->begin(); it != files->end();)
                it = korvel::fake::lower(it->first) == korvel::fake::lower(name) ? files->erase(it)
                                                                                 : std::next(it);
        s.staged_files[name] = staged;
        if (input.ConsumeBool()) s.program_files[name] = "old";
    }
    for (int n = input.ConsumeIntegralInRange(0, 3); n > 0; --n)
        s.answers.push_back(input.PickValueInArray({0, 1, 2, 4}));  // 3 would open the chooser
    // At once, soon, or just past the 150th timer event, when the status is revealed.
    s.mutex_after = input.PickValueInArray({0, 1, 5, 149, 150, 151});
    return s;
}

struct Outcome {
    std::vector<std::wstring> writes;  // every profile write, in order
    std::vector<std::wstring> messages;
    std::map<std::wstring, std::string> files;  // path -> contents and attributes
    std::vector<korvel::fake::ProcessStarter::Start> starts;
    std::vector<std::wstring> log;  // the support log's lines
    int exit_code = -1;  // -1: the run ended through its window
};

Outcome run(const Scenario& s, bool with_secret) {
    korvel::fake::World w;
    for (const wchar_t* folder :
         {L"C:\\", L"C:\\windows", L"C:\\users", L"C:\\users\\u", L"C:\\users\\u\\AppData",
          L"C:\\users\\u\\AppData\\Roaming", L"C:\\Program Files", kProgramFolder})
        w.files.add_folder(folder);
    // The model keeps one name per folder: a short name would be a second, empty folder,
    // and the launcher, which reaches its program files by the short name, would find none
    // of them (nothing installed, no manifest). The folder has none here, as on a volume
    // with short names off.
    const std::wstring in_folder = std::wstring(kProgramFolder) + L"\\";
    w.files.add_file(in_folder + L"Korvel.exe", kLauncherBytes);
    if (s.mercat) w.files.add_file(in_folder + L"mercat.exe", kProgramBytes);
    if (s.control_file) w.files.add_file(in_folder + L"control.dat", kControlBytes);
    w.files.add_file(in_folder + L"mercatmanifest.xml", kManifestBytes);
    for (const auto& [name, contents] : s.program_files)
        w.files.add_file(in_folder + name, contents);
    if (!s.staged_files.empty()) w.files.add_folder(in_folder + L"klUtemp");
    for (const auto& [name, contents] : s.staged_files)
        w.files.add_file(in_folder + L"klUtemp\\" + name, contents);

    w.system.app_data = s.app_data;
    // The run without the secret gets an empty P= in the same place, so that both read
    // the rest of the line alike.
    const std::wstring planted = L"P=" + (with_secret ? s.secret : std::wstring());
    if (s.before == L'\0') {
        w.system.command = planted + L" " + s.switches;  // a caller that gives no path
    } else {
        std::wstring switches = s.switches;
        switches.insert(s.plant_at, s.before + planted);
        w.system.command = L"\"" + in_folder + L"Korvel.exe\" " + switches;
    }

    {
        korvel::fake::FileSystem scratch;
        korvel::fake::System system;
        system.app_data = s.app_data;
        const std::wstring setup =
            korvel::config::setup_file(korvel::config::find_settings_folder(system, scratch));
        for (const auto& [key, value] : s.keys) {
            const bool setup_key = key->file == korvel::config::IniFile::setup;
            w.profile.set(setup_key ? setup : korvel::config::kFontFile, key->section, key->name,
                          value);
        }
    }
    for (const int answer : s.answers) w.dialogs.answers.push_back(answer);
    w.mutexes.answers.assign(static_cast<std::size_t>(s.mutex_after),
                             korvel::platform::ProbeResult::missing);
    w.mutexes.fallback = korvel::platform::ProbeResult::exists;
    w.window.event_limit = 2000;  // far beyond the mutex: a run that reaches it hangs

    Outcome out;
    korvel::ProgramState program;
    try {
        korvel::start_program(w.platform, program);
        korvel::Main(w.platform, program);
    } catch (const korvel::fake::System::Exit& exit) {
        out.exit_code = exit.code;  // the user chose to stop
    } catch (...) {
        check(false);  // a hang (the event limit) or a failure of the launcher's own
    }
    for (const auto& entry : w.profile.log)
        if (entry.rfind(L"write ", 0) == 0) out.writes.push_back(entry);
    for (const auto& message : w.dialogs.shown)
        out.messages.push_back(message.caption + L"|" + message.text);
    for (const auto& path : w.files.paths()) {
        const auto* node = w.files.node(path);
        out.files[korvel::fake::lower(path)] =
            node->directory ? "<dir>" : node->contents + "/" + std::to_string(node->attributes);
    }
    out.starts = w.processes.starts;
    out.log = w.log.lines;
    return out;
}

void check_nothing_lost(const Scenario& s, const Outcome& out) {
    const std::wstring folder = korvel::fake::lower(std::wstring(kProgramFolder) + L"\\");
    const auto contents = [&](const std::wstring& path) -> std::optional<std::string> {
        const auto it = out.files.find(korvel::fake::lower(path));
        if (it == out.files.end() || it->second == "<dir>") return std::nullopt;
        return it->second.substr(0, it->second.rfind('/'));
    };
    // Each staged file is still staged, or installed under its name.
    for (const auto& [name, staged] : s.staged_files) {
        if (korvel::fake::lower(name) == L"korvel.exe") continue;
        check(contents(folder + L"klUtemp\\" + name) == staged ||
              contents(folder + name) == staged);
    }
    // The files no staged file names are as they were: there with the same bytes, or still
    // missing.
    const struct {
        const wchar_t* name;
        bool was_there;
        const char* bytes;
    } program_files[] = {
        {L"korvel.exe", true, kLauncherBytes},
        {L"mercat.exe", s.mercat, kProgramBytes},
        {L"control.dat", s.control_file, kControlBytes},
        {L"mercatmanifest.xml", true, kManifestBytes},
    };
    for (const auto& file : program_files) {
        bool staged = false;
        for (const auto& entry : s.staged_files)
            staged = staged || korvel::fake::lower(entry.first) == file.name;
        if (staged) continue;
        const auto now = contents(folder + file.name);
        check(now.has_value() == file.was_there);
        if (now) check(*now == file.bytes);
    }
    // No working file of the installer's is left in the program folder.
    for (const auto& [path, value] : out.files) {
        if (path.rfind(folder, 0) != 0 || path.find(L'\\', folder.size()) != std::wstring::npos)
            continue;
        const std::wstring name = path.substr(folder.size());
        if (name.rfind(L"~korvel", 0) != 0) continue;
        bool staged = false;
        for (const auto& entry : s.staged_files)
            staged = staged || korvel::fake::lower(entry.first) == name;
        check(staged);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const Scenario s = read_scenario(input);
    const Outcome with = run(s, true);
    const Outcome without = run(s, false);

    check(with.writes == without.writes);
    check(with.messages == without.messages);
    check(with.files == without.files);
    check(with.exit_code == without.exit_code);
    // The support log differs only in its command line, and no line holds the secret
    // (unless the run without it has the same text there: the input spelled it itself).
    check(with.log.size() == without.log.size());
    for (std::size_t i = 0; i < with.log.size() && i < without.log.size(); ++i) {
        check(with.log[i].find(s.secret) == std::wstring::npos ||
              without.log[i].find(s.secret) != std::wstring::npos);
        if (with.log[i] == without.log[i]) continue;
        check(with.log[i].rfind(L"Command line: ", 0) == 0);
    }
    check(with.starts.size() == without.starts.size());
    for (const auto& start : with.starts) {
        check(start.exe == L"Mercat.exe");
        const std::wstring line = start.exe + L" " + start.args;
        check(line.size() <= 149);
        check(line.rfind(korvel::handover::kCommandLineHead, 0) == 0);
    }
    check_nothing_lost(s, with);
    return 0;
}
