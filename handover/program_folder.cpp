#include "handover/program_folder.h"

#include "platform/text.h"

namespace korvel::handover {

std::wstring program_folder_text(platform::FileSystem& files) {
    return trim_trailing(files.short_path(files.current_directory()));
}

}  // namespace korvel::handover
