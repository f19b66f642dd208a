/*
 * Collects each connection's request in pieces until its head is complete, records the head in
 * requests, and only then writes the prepared bytes and closes the connection.
 */
#include "tests/transfer/CannedHttpServer.h"

#include <QTcpSocket>

CannedHttpServer::CannedHttpServer(QByteArray answer)
    : m_answer(std::move(answer))
{
    connect(&m_server, &QTcpServer::newConnection, this, &CannedHttpServer::answer);
}

bool CannedHttpServer::listen()
{
    return m_server.listen(QHostAddress::LocalHost);
}

// Call listen() first: the system picks the port there, and serverPort() is 0 before.
QUrl CannedHttpServer::url(const QString& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
}

void CannedHttpServer::answer()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            // The request's head so far is kept on the socket until its blank line arrives.
            const QByteArray head = socket->property("head").toByteArray() + socket->readAll();
            socket->setProperty("head", head);
            if (!head.contains("\r\n\r\n"))
                return;
            requests.append(head);
            socket->write(m_answer);
            // Closes only after the written bytes have been sent, so the answer is not cut off.
            socket->disconnectFromHost();
        });
    }
}

// extraFields goes in unchanged before "Connection: close", so each field in it must end with its
// own "\r\n".
QByteArray cannedAnswer(const QByteArray& statusLine, const QByteArray& contentType,
                        const QByteArray& body, const QByteArray& extraFields)
{
    return statusLine + "\r\nContent-Type: " + contentType +
           "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n" + extraFields +
           "Connection: close\r\n\r\n" + body;
}
