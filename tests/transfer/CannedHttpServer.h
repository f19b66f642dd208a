#pragma once

#include <QByteArray>
#include <QList>
#include <QTcpServer>
#include <QUrl>

// A server on 127.0.0.1 that answers every request with the same bytes, written as given (a
// status line, header fields and a body), then closes the connection. For answers that the
// scriptable test server never gives, such as a part of a file that does not fit the request.
class CannedHttpServer : public QObject {
    Q_OBJECT

public:
    explicit CannedHttpServer(QByteArray answer);

    bool listen();
    QUrl url(const QString& path) const;
    // The head of every request received so far.
    QList<QByteArray> requests;

private:
    void answer();

    QTcpServer m_server;
    QByteArray m_answer;
};

// An answer 200 (or another status line) carrying body with its length and type.
QByteArray cannedAnswer(const QByteArray& statusLine, const QByteArray& contentType,
                        const QByteArray& body, const QByteArray& extraFields = {});
