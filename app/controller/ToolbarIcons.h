#pragma once

#include <QIcon>

// The pictures of the downloads window's toolbar commands.
enum class ToolbarGlyph { NewDownload, Start, Pause, Stop, Edit, Remove };

// The desktop theme's icon for the command when the theme has one; otherwise our own drawing,
// sharp at every size and greyed out while its command is disabled.
QIcon toolbarIcon(ToolbarGlyph glyph);
