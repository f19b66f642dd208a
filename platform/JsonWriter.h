#pragma once

#include <QByteArray>
#include <QVariant>

// The JSON text of a value, indented by two spaces, object members in key order. Unsigned and
// signed 64-bit integers are written exactly; doubles in their shortest exact form (NaN and
// infinities, which JSON cannot hold, as null). Written straight from the QVariant, without an
// intermediate document, because the settings hold lists of thousands of downloads.
QByteArray jsonText(const QVariant& value);
