#pragma once

#include "app/download/DMFileState.h"

#include <QColor>

#include <optional>

// The text colour of a download row: its state at a glance, lighter in the selected row for
// all states but Unknown and Waiting. None for a state the application does not know.
std::optional<QColor> stateTextColour(DMFileState state, bool selected);
