#pragma once
// The splash window's controls, by the numbers every step addresses them with.

namespace korvel::ui {

enum Control : int {
    CLOSE = 1,
    WORLDWIDEPROMPT_2 = 2,
    COPYRIGHTLINE_2 = 3,
    LOADINGPROMPT = 4,
    PERCENTCOMPLETE = 5,
    IMAGE1 = 6,
};

}  // namespace korvel::ui
