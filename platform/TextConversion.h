#pragma once

#include <QStringView>

#include <optional>

// The text-to-boolean rule of the settings store and of the tool's options: after leading
// white space, an optional sign and leading zeros, the text is true when it begins with
// "Y", "y", "T", "t" or a digit from 1 to 9.
bool boolFromText(QStringView text);

// The leading decimal integer of a text (leading white space and a sign allowed), clamped to
// the 64-bit range; absent when the text does not begin with a number.
std::optional<qint64> integerFromText(QStringView text);
