#pragma once
// The key and button help over the game, while KeyHelp::shown is set (F1, or "?" on the settings
// panel). Its Close button and F1 put it away.

namespace frontend {

void DrawHelp(int width, int height);

}  // namespace frontend
