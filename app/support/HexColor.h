#pragma once

#include "platform/NamedException.h"

#include <QColor>
#include <QString>

namespace DownloadManager {

// A colour text whose length, once every "#" is removed, is neither three nor six.
class InvalidHexException : public NamedException {
public:
    InvalidHexException()
        : NamedException(QStringLiteral("InvalidHexException"),
                         QStringLiteral("Hex color not three or six characters excluding hash"))
    {}
};

// The opaque RGB colour written as hexadecimal text: "#CC3333", "CC3333", "#c33". Every "#" is
// ignored wherever it stands. The text is read in pairs of digits (each digit doubled for three
// digits); a pair that does not begin with a hexadecimal digit yields no component, so the
// later ones move up a place, and missing components are 0. Reading stops at a NUL character.
// Raises InvalidHexException when the length is wrong.
QColor colorWithHex(const QString& hex);

} // namespace DownloadManager
