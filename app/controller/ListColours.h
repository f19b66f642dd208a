#pragma once

#include "app/download/DMFileState.h"

#include <QColor>
#include <QList>

#include <optional>

// The text colour of a download row: its state at a glance, lighter in the selected row for
// all states but Unknown and Waiting. None for a state the application does not know.
std::optional<QColor> stateTextColour(DMFileState state, bool selected);

// The contrast ratio of two colours as the web's accessibility guidelines define it, from 1 (the
// same) to 21 (black on white); 4.5 is the usual least for text.
double contrastRatio(const QColor& a, const QColor& b);

// A background on which the state colours, made for light ones, would be hard to read.
bool isDarkBackground(const QColor& background);

// text at the nearest lightness (same hue and saturation) that reads with at least a 4.5
// contrast on each background; unchanged when it already does.
QColor readableOn(const QColor& text, const QList<QColor>& backgrounds);
