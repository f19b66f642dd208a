#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// Messages of one kind that come in a burst (the failures of a server gone, the refusals of a
// flood of hand-offs) told in one sheet instead of one sheet each: those that come within
// gatheringMs of the first share it. The sheet names the first namedLines and counts the
// others, so that a burst of thousands costs no more than a few, in memory and to read.
//
// Lives on the main thread, like the list that owns it.
class GatheredSheet : public QObject {
    Q_OBJECT

public:
    static constexpr int gatheringMs = 300;
    static constexpr int namedLines = 10;

    // The sheet's words, as source texts of a translation context (QT_TRANSLATE_NOOP), looked
    // up when a sheet is made: its title when one message came alone (the sheet then shows
    // that message whole); for several, its title, a heading with "%n" for their number and a
    // closing line (none when null).
    struct Wording {
        const char* context;
        const char* singleTitle;
        const char* severalTitle;
        const char* severalHeading;
        const char* closing = nullptr;
    };

    explicit GatheredSheet(Wording wording, QObject* parent = nullptr);

    // One message: in a line, for a sheet of several; whole, for a sheet of its own.
    void add(const QString& line, const QString& whole);

signals:
    // A sheet to show: plain text, whatever it holds.
    void ready(const QString& title, const QString& text);

private:
    void show();

    Wording m_wording;
    qsizetype m_count = 0;
    QStringList m_named;
    QString m_lastWhole;
};
