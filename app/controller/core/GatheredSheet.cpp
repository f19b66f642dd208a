/*
 * Gathers messages that arrive close together into one signal: the first add() of a burst starts a
 * timer, later ones only count and store, and show() empties the store and emits ready() once.
 */
#include "app/controller/core/GatheredSheet.h"

#include <QCoreApplication>
#include <QTimer>

GatheredSheet::GatheredSheet(Wording wording, QObject* parent)
    : QObject(parent)
    , m_wording(wording)
{}

void GatheredSheet::add(const QString& line, const QString& whole)
{
    if (++m_count == 1)
        QTimer::singleShot(gatheringMs, this, &GatheredSheet::show);
    if (m_named.size() < namedLines)
        m_named.append(line);
    m_lastWhole = whole;
}

void GatheredSheet::show()
{
    // Emptied before ready() is emitted, so an add() made by a receiver counts as the first of a
    // new burst and starts its own timer.
    const qsizetype count = std::exchange(m_count, 0);
    const QStringList named = std::exchange(m_named, {});
    const QString whole = std::exchange(m_lastWhole, {});
    const auto translated = [this](const char* text, qsizetype n = -1) {
        return QCoreApplication::translate(m_wording.context, text, nullptr, int(n));
    };
    if (count == 1) {
        emit ready(translated(m_wording.singleTitle), whole);
        return;
    }
    QString text = translated(m_wording.severalHeading, count) + QStringLiteral("\n\n") +
                   named.join(u'\n') + u'\n';
    // With 12 messages, 10 are named and this line counts the other 2.
    if (count > named.size())
        text += tr("…and %n more", nullptr, int(count - named.size())) + u'\n';
    if (m_wording.closing)
        text += u'\n' + translated(m_wording.closing);
    emit ready(translated(m_wording.severalTitle), text);
}
