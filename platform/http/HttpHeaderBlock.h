#pragma once

#include "platform/http/HttpConnection.h"

#include <QByteArrayView>

// The header lines of one HTTP response, fed one at a time as libcurl hands them over
// (status line, fields, blank line). A status line starts a new block, so informational,
// redirect and authentication responses that libcurl handles itself are simply replaced.
class HttpHeaderBlock {
public:
    // One line with its line end; true when the line is the blank one that ends the block.
    bool addLine(QByteArrayView line);

    // The response read so far; complete once addLine() has returned true.
    const HttpResponse& response() const { return m_response; }

private:
    void readStatusLine(QByteArrayView line);
    void finish();

    HttpResponse m_response;
};
