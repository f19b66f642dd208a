#pragma once

#include <QByteArray>
#include <QVariant>

enum class JsonLayout {
    Indented, // two spaces per level, one member or element per line, a final line break
    Compact,  // no white space at all
};

// The JSON text of a value, laid out as asked, object members in key order. Unsigned and
// signed 64-bit integers are written exactly; doubles in their shortest exact form (NaN and
// infinities, which JSON cannot hold, as null). Written straight from the QVariant, without an
// intermediate document, because the settings hold lists of thousands of downloads.
QByteArray jsonText(const QVariant& value, JsonLayout layout = JsonLayout::Indented);
