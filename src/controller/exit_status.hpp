#pragma once

namespace controller {

// Every run ends with this status, a normal end by ESC as much as an error:
// the game, not the status, tells whether the session went well.
inline constexpr int EXIT_STATUS = 1;

} // namespace controller
