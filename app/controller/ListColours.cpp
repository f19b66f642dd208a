#include "app/controller/ListColours.h"

#include "app/support/HexColor.h"

#include <array>

std::optional<QColor> stateTextColour(DMFileState state, bool selected)
{
    struct Pair {
        const char* normal;
        const char* selected;
    };
    static constexpr std::array<Pair, 8> colours{{
        {"#CCCCCC", "#CCCCCC"}, // Unknown
        {"#666666", "#D9DADB"}, // Added
        {"#336699", "#99CCCC"}, // Opening
        {"#009933", "#66CC99"}, // Downloading
        {"#666699", "#AEAEE8"}, // Downloaded
        {"#CC9966", "#CC9966"}, // Waiting
        {"#C1272D", "#FF939E"}, // Stopped
        {"#CC3333", "#FF9966"}, // Aborted
    }};
    if (state >= colours.size())
        return std::nullopt;
    const Pair& pair = colours[state];
    return DownloadManager::colorWithHex(
        QString::fromLatin1(selected ? pair.selected : pair.normal));
}
