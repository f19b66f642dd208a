/*
 * Builds a table of misbehaving HTTP servers, each with the state of the file on disk beforehand
 * and the result a download must reach. Small helpers turn status lines, headers and byte ranges
 * into scripts, which are functions from a request to the steps of the answer. The helpers fails,
 * finishes and webPage wrap a script with its expectations, and hostileCases() collects them. A
 * HostileScene then brings one case to life with a listening server and a partial file, while
 * addHostileCaseRows() offers each case to a Qt test over plain HTTP and over TLS. All content
 * comes from one fixed size and seed, so any piece of it can be recomputed and compared.
 */
#include "tests/transfer/HostileCases.h"

#include "tests/fixtures/TestHttpServer.h"

#include <QFile>
#include <QTest>

namespace {
using Outcome = HostileCase::Outcome;
// The largest 64-bit value, used as a known size that no real file has. It differs from the 0 that
// the rows for new downloads pass.
constexpr quint64 unknown = ~quint64(0);

// Both ends are included, as in an HTTP range: bytes(500, 599) is 100 bytes.
QByteArray bytes(qint64 first, qint64 last)
{
    return hostileBytes(hostileFileSize, hostileSeed, first, last);
}

const QByteArray ok = "HTTP/1.1 200 OK";
const QByteArray octets = "Content-Type: application/octet-stream";
// The literal 1000 here, in the Content-Range fields and in the sizes of the table goes with
// hostileFileSize. A change to one needs a change to all.
const QByteArray length = "Content-Length: 1000";

// The same answer to every request, then the end of the connection.
HostileScript always(QByteArray answer)
{
    // The script keeps its own copy of the answer, since it is called long after this function has
    // returned.
    return [answer](const HostileRequest&) {
        return QList<HostileStep>{HostileStep::write(answer), HostileStep::close()};
    };
}

// The length follows from the range, so 500 to 599 announces 100 bytes. The total is free text,
// which lets a case claim a wrong one such as "600" or the "*" of an unknown one.
QByteArray partHead(qint64 first, qint64 last, const QByteArray& total = "1000")
{
    return hostileHead("HTTP/1.1 206 Partial Content",
                       {octets,
                        "Content-Range: bytes " + QByteArray::number(first) + "-" +
                            QByteArray::number(last) + "/" + total,
                        "Content-Length: " + QByteArray::number(last - first + 1)});
}

// Takes no notice of the range asked for: every request gets this same part, even when the client
// already has it.
HostileScript part(qint64 first, qint64 last, const QByteArray& total = "1000")
{
    return always(partHead(first, last, total) + bytes(first, last));
}

// The first `times` requests get script; the others a correct answer.
HostileScript thenCorrect(int times, HostileScript script)
{
    // The index counts from 0, so with times set to 1 only the first request meets the faulty
    // script.
    return [times, script](const HostileRequest& request) {
        if (request.index < times)
            return script(request);
        return serveCorrectly(request, hostileFile());
    };
}

// The zero length completes the answer without a body, so the client has the status alone to judge
// by and not a cut connection.
HostileScript status(const QByteArray& line, QList<QByteArray> fields = {})
{
    fields.append("Content-Length: 0");
    return always(hostileHead(line, fields));
}

// A correct server that sends its answers in parts of at most 100 bytes.
QList<HostileStep> inParts(const HostileRequest& request)
{
    // A request without a range starts at 0, and the last part is capped at the end of the file.
    // From 500 on the parts are 500-599, 600-699 and so on up to 900-999, which are the 5 requests
    // that its row expects.
    const qint64 first = request.rangeStart().value_or(0);
    const qint64 last = std::min(first + 99, hostileFileSize - 1);
    return {HostileStep::write(partHead(first, last) + bytes(first, last))};
}

QList<HostileStep> resetAtOnce(const HostileRequest&)
{
    // Drops the connection without any answer. Which error the client sees is left open, so the
    // row for it gives -1 as the code.
    return {HostileStep::reset()};
}

QList<HostileStep> silence(const HostileRequest&)
{
    // No steps means no answer and no close: the connection stays open and only the client's own
    // limit can end the wait.
    return {};
}

// Data keeps coming but the head never ends, since no blank line follows its 35 characters. This
// tests a limit on the whole wait for an answer, where silence() tests one with no data at all.
QList<HostileStep> trickledHead(const HostileRequest&)
{
    QList<HostileStep> steps;
    for (const char c : QByteArray("HTTP/1.1 200 OK\r\nX-Slow: abcdefghij")) {
        steps.append(HostileStep::write(QByteArray(1, c)));
        steps.append(HostileStep::wait(300));
    }
    return steps;
}

QList<HostileStep> silentInTheBody(const HostileRequest&)
{
    // Announces 1000 bytes, sends 400 and leaves the connection open, so the client gets neither
    // the rest nor an end.
    return {HostileStep::write(hostileHead(ok, {octets, length}) + hostileFile().left(400))};
}

// A correct server's part from the byte asked for to the end, one byte short of it, then the end
// of the connection; withLength: with the Content-Length of the whole part.
HostileScript partOneByteShort(bool withLength)
{
    // Asked from 500, it announces 500-999 and sends 500-998. The retry then asks from 999, for
    // which there is nothing to send, so the file stays at 999 bytes however often it is tried.
    return [withLength](const HostileRequest& request) {
        const qint64 first = request.rangeStart().value_or(0);
        QList<QByteArray> fields{octets,
                                 "Content-Range: bytes " + QByteArray::number(first) + "-999/1000"};
        // With a length, the shortfall shows in the body itself. Without one, the end of the
        // connection is a regular end of the body, and only the Content-Range reveals the lost
        // byte. The table expects different codes for the two.
        fields.append(withLength ? "Content-Length: " + QByteArray::number(1000 - first)
                                 : QByteArray("Connection: close"));
        return QList<HostileStep>{
            HostileStep::write(hostileHead("HTTP/1.1 206 Partial Content", fields) +
                               bytes(first, 998)),
            HostileStep::close()};
    };
}

// A sign-in page as a server gives it in place of a file, padded to size bytes when asked.
QByteArray signInPage(qsizetype size = 0)
{
    QByteArray page = "<!DOCTYPE html>\n<html><head><title>Sign in</title></head><body>"
                      "<form method=\"post\"><input name=\"user\"></form></body></html>\n";
    // The padding goes in before the closing body tag, so the first bytes still look like a page.
    // A page that is already long enough stays as it is.
    if (page.size() < size)
        page.insert(page.indexOf("</body>"), QByteArray(size - page.size(), ' '));
    return page;
}

// A whole answer that is the page, with this Content-Type; inPieces: a few bytes at a time.
HostileScript pageAnswer(const QByteArray& contentType, const QByteArray& page,
                         bool inPieces = false)
{
    // The length announced is the true one, so the answer is complete and correct as HTTP. Only
    // its type or its first bytes tell that it is not the file.
    return [contentType, page, inPieces](const HostileRequest&) {
        QList<HostileStep> steps{HostileStep::write(
            hostileHead(ok, {"Content-Type: " + contentType,
                             "Content-Length: " + QByteArray::number(page.size())}))};
        // In pieces, the loop moves on by 16 bytes and otherwise by the whole page, so it runs
        // just once. The first piece is exactly the doctype line with its newline, so the html tag
        // is not there yet when the client first looks.
        for (qsizetype at = 0; at < page.size(); at += inPieces ? 16 : page.size()) {
            steps.append(HostileStep::write(page.mid(at, inPieces ? 16 : page.size())));
            if (inPieces)
                steps.append(HostileStep::wait(20));
        }
        steps.append(HostileStep::close());
        return steps;
    };
}

// Expects one request and the partial as it was. The code and the transient flag are fillers,
// since the test of these rows returns before it looks at them.
HostileCase webPage(const char* name, qint64 onDisk, quint64 knownSize, HostileScript script)
{
    return {QString::fromLatin1(name),
            onDisk,
            knownSize,
            std::move(script),
            Outcome::WebPage,
            0,
            false,
            onDisk,
            1,
            10};
}

// The values are set by position, so their order has to follow the fields of HostileCase. The
// argument atLeast is the smallest size the file may be left with, and a code of -1 accepts any
// error.
HostileCase fails(const char* name, qint64 onDisk, quint64 knownSize, HostileScript script,
                  qint64 code, bool transient, qint64 atLeast, int requests, int withinSeconds = 10)
{
    return {QString::fromLatin1(name),
            onDisk,
            knownSize,
            std::move(script),
            Outcome::Failed,
            code,
            transient,
            atLeast,
            requests,
            withinSeconds};
}

// Needs no code and no smallest size, because a finished download is compared with the whole file.
// The number of requests shows how it got there: 0 if the file was complete already, 2 if one
// fault came first.
HostileCase finishes(const char* name, qint64 onDisk, quint64 knownSize, HostileScript script,
                     int requests)
{
    return {QString::fromLatin1(name),
            onDisk,
            knownSize,
            std::move(script),
            Outcome::Finished,
            0,
            false,
            0,
            requests,
            10};
}
} // namespace

// Made anew on each call but the same each time, so the servers, the partial files and the checks
// agree without sharing a buffer.
QByteArray hostileFile()
{
    return TestHttpServer::fileContent(hostileFileSize, hostileSeed);
}

// Each call builds a new list, in which an onDisk of -1 means no file beforehand.
QList<HostileCase> hostileCases()
{
    // The first row shows how to read the numbers: 500 bytes are on disk, the answer 500-599
    // brings them to 600, and the second request gets the same part again, which does not fit.
    // Hence at least 600 bytes and 2 requests. Transient rows expect 3 requests, the first try and
    // two retries, so whoever runs the table has to allow exactly two. In the chunked row, 1f4 is
    // hexadecimal for 500 bytes, against a range of 100.
    QList<HostileCase> cases{
        // Answers that promise less than the file: never a finish with less.
        fails("a resume answered with a part that stops short", 500, 1000, part(500, 599), 405,
              false, 600, 2),
        finishes("a server that sends the rest in parts", 500, 1000, inParts, 5),
        finishes("a 206 from byte 0 to a request without a range, then the rest", -1, 0,
                 thenCorrect(1, part(0, 99)), 2),
        fails("a 206 from byte 0 to a request without a range, always", -1, 0, part(0, 99), 405,
              false, 100, 2),
        fails("a 206 from the middle to a request without a range", -1, 0, part(500, 999), 405,
              false, 0, 1),
        // Parts that do not fit the file on disk are refused before a byte of them is written.
        fails("a 206 whose total differs from the known size", 500, 1000, part(500, 599, "600"),
              406, false, 500, 1),
        fails("a 206 whose total is larger than the known size", 500, 1000, part(500, 999, "1200"),
              406, false, 500, 1),
        fails("a 206 of unknown total beyond the known size", 500, 700, part(500, 999, "*"), 406,
              false, 500, 1),
        fails("a 206 past its own total", 500, 1000, part(500, 1099), 405, false, 500, 1),
        fails("a 206 whose length contradicts its range", 500, 1000,
              always(hostileHead(
                         "HTTP/1.1 206 Partial Content",
                         {octets, "Content-Range: bytes 500-999/1000", "Content-Length: 100"}) +
                     bytes(500, 599)),
              407, false, 500, 1),
        fails("a chunked 206 longer than its range", 500, 1000,
              always(hostileHead("HTTP/1.1 206 Partial Content",
                                 {octets, "Content-Range: bytes 500-599/1000",
                                  "Transfer-Encoding: chunked"}) +
                     "1f4\r\n" + bytes(500, 999) + "\r\n0\r\n\r\n"),
              400, false, 500, 1),
        // A 416 means complete only when its total is the bytes on disk and the known size.
        fails("a 416 whose total contradicts the known size", 500, 1000,
              status("HTTP/1.1 416 Range Not Satisfiable", {"Content-Range: bytes */500"}), 401,
              false, 500, 1),
        fails("a 416 without a total", 500, unknown, status("HTTP/1.1 416 Range Not Satisfiable"),
              401, false, 500, 1),
        finishes("a 416 on a whole file of unknown size", 1000, unknown,
                 status("HTTP/1.1 416 Range Not Satisfiable", {"Content-Range: bytes */1000"}), 1),
        finishes("a whole file of known size on disk is not asked for", 1000, 1000,
                 status("HTTP/1.1 500 Never Asked"), 0),
        // Lengths that contradict each other or the known size.
        fails("two different Content-Length values", -1, 0,
              always(hostileHead(ok, {octets, length, "Content-Length: 500"}) + hostileFile()), 407,
              false, 0, 1),
        finishes("the same Content-Length twice", -1, 0,
                 always(hostileHead(ok, {octets, length, length}) + hostileFile()), 1),
        finishes("a Content-Length list of one value", -1, 0,
                 always(hostileHead(ok, {octets, "Content-Length: 1000, 1000"}) + hostileFile()),
                 1),
        // A whole answer to a resume: the file starts over, but only with its first byte. One
        // of another length than the known size is a new version of the file.
        finishes("a 200 to a resume restarts the file", 500, 1000,
                 always(hostileHead(ok, {octets, length}) + hostileFile()), 1),
        finishes("a 200 shorter than the known size restarts the file", 500, 1200,
                 always(hostileHead(ok, {octets, length}) + hostileFile()), 1),
        finishes("a 200 longer than the known size restarts the file", 500, 800,
                 always(hostileHead(ok, {octets, length}) + hostileFile()), 1),
        // A web page in place of a resume leaves the partial as it was, whatever it announces.
        webPage("a sign-in page in place of a resume", 500, 1000,
                pageAnswer("text/html; charset=utf-8", signInPage())),
        webPage("a page by its first bytes in place of a resume", 500, 1000,
                pageAnswer("application/octet-stream", signInPage())),
        webPage("a page of the known size in place of a resume", 500, 1000,
                pageAnswer("text/html", signInPage(1000))),
        webPage("a page in small pieces in place of a resume", 500, 1000,
                pageAnswer("application/octet-stream", signInPage(), true)),
        // A body one byte short of what its answer announced never finishes.
        fails("a 200 one byte short of its length", -1, 0,
              always(hostileHead(ok, {octets, length}) + hostileFile().left(999)), 18, true, 999,
              3),
        fails("a 206 one byte short of its length", 500, 1000, partOneByteShort(true), 18, true,
              999, 3),
        fails("a 200 without a length one byte short of the known size", -1, 1000,
              always("HTTP/1.0 200 OK\r\n\r\n" + hostileFile().left(999)), 408, true, 999, 3),
        fails("a 206 without a length one byte short of its range", 500, 1000,
              partOneByteShort(false), 408, true, 999, 3),
        fails("an empty HTTP/1.0 answer to a resume keeps the partial", 500, 1000,
              always("HTTP/1.0 200 OK\r\n\r\n"), 408, true, 500, 3),
        fails("a 200 to a resume that ends before its first byte keeps the partial", 500, 1000,
              always(hostileHead(ok, {octets, length})), 18, true, 500, 3),
        fails("a 200 without a length that ends short of the known size", -1, 1000,
              always("HTTP/1.0 200 OK\r\n\r\n" + hostileFile().left(600)), 408, true, 600, 3),
        fails("an empty 200 without a length to a new download", -1, 0,
              always("HTTP/1.0 200 OK\r\n\r\n"), 402, false, 0, 1),
        // Connections that end before the answer or in the body are failures, tried again.
        fails("closed inside the response head", 500, 1000, always("HTTP/1.1 200 OK\r\n"), 52, true,
              500, 3),
        fails("closed after a field of the head", 500, 1000,
              always("HTTP/1.1 200 OK\r\n" + length + "\r\n"), 52, true, 500, 3),
        fails("closed before any answer", 500, 1000, always(""), 52, true, 500, 3),
        fails("reset before any answer", 500, 1000, resetAtOnce, -1, true, 500, 3),
        finishes("closed inside the head, then served", 500, 1000,
                 thenCorrect(1, always("HTTP/1.1 200 OK\r\n")), 2),
        finishes(
            "cut in the body, then served", -1, 0,
            thenCorrect(1, always(hostileHead(ok, {octets, length}) + hostileFile().left(300))), 2),
        // Phases that go silent end within their limits.
        fails("no answer at all", 500, 1000, silence, 28, true, 500, 3, 15),
        fails("a head that trickles in", 500, 1000, trickledHead, 28, true, 500, 3, 15),
        fails("silent in the body", -1, 0, silentInTheBody, 28, true, 400, 3, 15),
        fails("503 always", 500, 1000,
              status("HTTP/1.1 503 Service Unavailable", {"Retry-After: 1"}), 401, true, 500, 3),
    };
    // Busy servers are asked again; other refusals are final at once.
    for (const int busy : {408, 429, 500, 502, 503, 504}) {
        // One busy answer and then the file: the first request gets the status, the second the
        // bytes from 500 on, which makes 2 requests.
        HostileCase busyOnce =
            finishes("", 500, 1000,
                     thenCorrect(1, status("HTTP/1.1 " + QByteArray::number(busy) + " Busy")), 2);
        // The helper takes a fixed string as the name, so a name with the status in it is set
        // afterwards. Without it all these rows would share an empty name.
        busyOnce.name = QStringLiteral("%1 then served").arg(busy);
        cases.append(busyOnce);
    }
    for (const int refused : {400, 403, 404, 410, 501}) {
        // One request and 500 bytes left on disk: the status is final, and the partial has to
        // survive it for a later resume.
        HostileCase final =
            fails("", 500, 1000, status("HTTP/1.1 " + QByteArray::number(refused) + " No"), 401,
                  false, 500, 1);
        final.name = QStringLiteral("%1 gives up at once").arg(refused);
        cases.append(final);
    }
    return cases;
}

// Sets up folder, server and partial file before the client starts. The path is made from m_dir,
// so m_dir has to be constructed before it.
HostileScene::HostileScene(const HostileCase& hostile, const TestCertificate* certificate)
    : server(hostile.script)
    , path(m_dir.filePath(QStringLiteral("a.data")))
{
    // A certificate makes the server speak TLS, and a null pointer leaves it at plain HTTP. An
    // invalid folder stops this before the server listens.
    m_listening = m_dir.isValid() && server.listen(certificate);
    // Negative means no file at all, which is not the same as an empty one: an onDisk of 0 would
    // create a file without content.
    if (hostile.onDisk >= 0) {
        QFile file(path);
        // A partial that could not be written in full also clears m_listening, so one flag covers
        // the whole setup. The file closes at the end of this block, which puts its bytes on disk
        // before anyone opens the path.
        m_listening = m_listening && file.open(QIODevice::WriteOnly) &&
                      file.write(hostileFile().left(hostile.onDisk)) == hostile.onDisk;
    }
}

void addHostileCaseRows()
{
    // The column names and types have to match the QFETCH lines of the test that uses these rows.
    QTest::addColumn<bool>("tls");
    QTest::addColumn<HostileCase>("hostile");
    for (const bool tls : {false, true}) {
        // The scheme goes into the row's name, so the same case over HTTP and over TLS can be told
        // apart and run by itself.
        const QString scheme = tls ? QStringLiteral("https: ") : QStringLiteral("http: ");
        for (const HostileCase& hostile : hostileCases())
            QTest::newRow(qPrintable(scheme + hostile.name)) << tls << hostile;
    }
}
