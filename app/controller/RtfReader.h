#pragma once

#include <QByteArray>

class QTextDocument;

// Reads the part of RTF that our rich-text resources use into a text document: groups, bold
// (\b, \b0), italic (\i, \i0), font size (\fsN, in half points), paragraphs (\par, with the
// indents \liN and \fiN in twips, reset by \pard), line breaks (\line), tabs (\tab), bullets
// (\bullet), code-page characters (\'hh, Windows-1252) and the escaped characters \\, \{ and \}.
// Header groups (font and colour tables, style sheet, info) and groups marked \* are skipped; other
// control words are ignored.
namespace RtfReader {
// Replaces the content of document with the text of rtf.
void read(const QByteArray& rtf, QTextDocument& document);
} // namespace RtfReader
