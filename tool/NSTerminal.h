#pragma once

#include <QString>

// Writes text to standard output as UTF-8, straight to the descriptor.
class NSTerminal {
public:
    static void printf(const QString& text);
};
