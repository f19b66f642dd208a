/*
 * Walks once through the bytes and writes formatted text into the document. Braces push and pop a
 * GroupState, control words change the state on top, and characters gather in m_pending until
 * flush inserts them with that state's format. The order is therefore fixed: whatever changes the
 * character format, ends a group or starts a paragraph must flush first, or earlier text would get
 * the wrong format or place. Text, paragraphs and indents inside skipped groups never reach the
 * document.
 */
#include "app/controller/RtfReader.h"

#include <QList>
#include <QSet>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <array>
#include <cctype>

namespace {
// Windows-1252 characters 0x80 to 0x9F; the rest of the code page is Latin-1. Unassigned bytes
// become the replacement character.
constexpr std::array<char16_t, 32> cp1252High = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// Outside 0x80 to 0x9F a byte equals its code point. Byte 0x93 takes entry 19 of the table,
// 0x201C, the left double quotation mark.
QChar fromCodePage(unsigned char byte)
{
    if (byte >= 0x80 && byte < 0xA0)
        return QChar(cp1252High[byte - 0x80]);
    return QChar(char16_t(byte));
}

// The formatting that a group inherits from the one around it and that is dropped at its closing
// brace.
struct GroupState {
    bool bold = false;
    bool italic = false;
    // 24 half points make 12 points, which is also what \fs means without a number.
    int halfPoints = 24;
    bool skipped = false;
    // Paragraph indents in twips (1/20 point): left edge, and first line against it.
    int leftIndent = 0;
    // Negative for a hanging indent, where the first line begins left of the others.
    int firstLineIndent = 0;
};

// Twips to the text document's pixels at 96 per inch.
qreal fromTwips(int twips)
{
    // An inch has 1440 twips, and 1440 / 96 = 15 twips to a pixel; 720 twips give 48 pixels.
    return twips / 15.0;
}

class Reader {
public:
    Reader(const QByteArray& rtf, QTextDocument& document)
        : m_rtf(rtf)
        , m_cursor(&document)
    {
        document.clear();
        m_cursor = QTextCursor(&document);
    }

    void run()
    {
        while (m_pos < m_rtf.size()) {
            const char c = m_rtf.at(m_pos++);
            switch (c) {
            case '{':
                // The copy includes skipped, so groups nested in a skipped group are skipped as
                // well. Pending text needs no flush here, because the copy has the same format.
                m_groups.append(m_groups.isEmpty() ? GroupState() : m_groups.last());
                m_groupStart = true;
                continue;
            case '}':
                // Must come before the pop, while the group's own format is still on top. A
                // closing brace without a group is ignored.
                flush();
                if (!m_groups.isEmpty())
                    m_groups.removeLast();
                break;
            case '\\':
                controlSequence();
                continue;
            // Line ends in the source are not text; paragraphs come from control words or an
            // escaped line end.
            case '\r':
            case '\n':
                break;
            default:
                text(QChar::fromLatin1(c));
                break;
            }
            m_groupStart = false;
        }
        // Inserts text that follows the last brace or belongs to a group left open at the end of
        // the input.
        flush();
    }

private:
    // Text may stand outside every group, so an empty stack first gets a default state.
    GroupState& state()
    {
        if (m_groups.isEmpty())
            m_groups.append(GroupState());
        return m_groups.last();
    }

    void controlSequence()
    {
        if (m_pos >= m_rtf.size())
            return;
        const char c = m_rtf.at(m_pos);
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            ++m_pos;
            controlSymbol(c);
            return;
        }
        // Splits a control word into name and number: "\fs28 Title" gives the word fs and the
        // parameter 28, and reading goes on at the T. A word without a number has no parameter,
        // which controlWord tells apart from 0.
        const qsizetype start = m_pos;
        while (m_pos < m_rtf.size() && std::isalpha(static_cast<unsigned char>(m_rtf.at(m_pos))))
            ++m_pos;
        const QByteArray word = m_rtf.mid(start, m_pos - start);
        std::optional<int> parameter;
        const qsizetype digits = m_pos;
        if (m_pos < m_rtf.size() && m_rtf.at(m_pos) == '-')
            ++m_pos;
        while (m_pos < m_rtf.size() && std::isdigit(static_cast<unsigned char>(m_rtf.at(m_pos))))
            ++m_pos;
        if (m_pos > digits)
            parameter = m_rtf.mid(digits, m_pos - digits).toInt();
        // One space ends the control word and belongs to it.
        if (m_pos < m_rtf.size() && m_rtf.at(m_pos) == ' ')
            ++m_pos;
        // controlWord still needs to know whether the word opens its group, so the flag is cleared
        // only afterwards.
        controlWord(word, parameter);
        m_groupStart = false;
    }

    void controlSymbol(char c)
    {
        if (c == '*' && m_groupStart) {
            state().skipped = true;
        } else if (c == '\'') {
            // At the end of the input mid returns fewer than two characters, and moving by its
            // size keeps m_pos inside the data. Characters that are not hexadecimal are consumed
            // without giving text.
            const QByteArray hex = m_rtf.mid(m_pos, 2);
            m_pos += hex.size();
            bool ok = false;
            const int byte = hex.toInt(&ok, 16);
            if (ok)
                text(fromCodePage(static_cast<unsigned char>(byte)));
        } else if (c == '~') {
            text(QChar(0x00A0));
        } else if (c == '\\' || c == '{' || c == '}') {
            text(QChar::fromLatin1(c));
        } else if (c == '\n' || c == '\r') {
            paragraph();
        }
        m_groupStart = false;
    }

    void controlWord(const QByteArray& word, std::optional<int> parameter)
    {
        static const QSet<QByteArray> headerGroups = {"fonttbl", "colortbl", "stylesheet", "info"};
        // These words mark a header only directly after the opening brace; elsewhere they are
        // ignored like unknown words.
        if (m_groupStart && headerGroups.contains(word)) {
            state().skipped = true;
            return;
        }
        // A switch without a number is on: \b gives 1 and \b0 gives 0.
        const bool on = parameter.value_or(1) != 0;
        if (word == "b") {
            setFormat([on](GroupState& s) { s.bold = on; });
        } else if (word == "i") {
            setFormat([on](GroupState& s) { s.italic = on; });
        } else if (word == "fs") {
            setFormat([parameter](GroupState& s) { s.halfPoints = parameter.value_or(24); });
        } else if (word == "plain") {
            // skipped must outlast the reset, or \plain inside a style sheet would let the rest of
            // that group into the document.
            setFormat([](GroupState& s) { s = GroupState{.skipped = s.skipped}; });
        } else if (word == "pard") {
            setIndents(0, 0);
        } else if (word == "li") {
            setIndents(parameter.value_or(0), state().firstLineIndent);
        } else if (word == "fi") {
            setIndents(state().leftIndent, parameter.value_or(0));
        } else if (word == "par") {
            paragraph();
        } else if (word == "line") {
            text(QChar(QChar::LineSeparator));
        } else if (word == "tab") {
            text(QChar(u'\t'));
        } else if (word == "bullet") {
            text(QChar(0x2022));
        } else if (word == "emdash") {
            text(QChar(0x2014));
        } else if (word == "endash") {
            text(QChar(0x2013));
        }
    }

    template <typename Change> void setFormat(Change change)
    {
        // Text read so far keeps the old format; only what follows gets the change.
        flush();
        change(state());
    }

    // Paragraph properties hold for the current paragraph and the ones that follow it.
    void setIndents(int left, int firstLine)
    {
        // Style sheets contain indents too, which would otherwise alter the document's current
        // paragraph.
        if (state().skipped)
            return;
        state().leftIndent = left;
        state().firstLineIndent = firstLine;
        QTextBlockFormat format = m_cursor.blockFormat();
        format.setLeftMargin(fromTwips(left));
        format.setTextIndent(fromTwips(firstLine));
        // A hanging first line has a tab stop where the other lines begin.
        QList<QTextOption::Tab> tabs;
        // For \li360 with \fi-360 the margin and the tab stop are 24 pixels and the text indent is
        // -24.
        if (firstLine < 0)
            tabs.append(QTextOption::Tab(fromTwips(left), QTextOption::LeftTab));
        format.setTabPositions(tabs);
        m_cursor.setBlockFormat(format);
    }

    void text(QChar c)
    {
        if (!state().skipped)
            m_pending.append(c);
    }

    void paragraph()
    {
        if (state().skipped)
            return;
        flush();
        // The new block takes over the format of the current one, which carries the indents on to
        // the next paragraph.
        m_cursor.insertBlock();
    }

    void flush()
    {
        if (m_pending.isEmpty())
            return;
        const GroupState& s = state();
        QTextCharFormat format;
        format.setFontWeight(s.bold ? QFont::Bold : QFont::Normal);
        format.setFontItalic(s.italic);
        format.setFontPointSize(s.halfPoints / 2.0);
        m_cursor.insertText(m_pending, format);
        m_pending.clear();
    }

    // Only a reference, so the bytes must outlive the reader; read runs it within a single
    // expression.
    const QByteArray& m_rtf;
    QTextCursor m_cursor;
    qsizetype m_pos = 0;
    QList<GroupState> m_groups;
    QString m_pending;
    // True only from an opening brace to the next item read; \* and the header words depend on it.
    bool m_groupStart = false;
};
} // namespace

void RtfReader::read(const QByteArray& rtf, QTextDocument& document)
{
    Reader(rtf, document).run();
}
