#include "support/SmtpSink.h"

#include "base/UiThreadPost.h"

#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QStringDecoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <functional>
#include <mutex>

namespace bwtest {

namespace {

// Which kind of input the session expects next: a command line, message text up to the lone dot,
// or the base64 credential lines that follow AUTH.
enum class State
{
    Command,
    Data,
    AuthPlain,
    AuthLoginUser,
    AuthLoginPassword,
};

// Per-connection state captured by the readyRead lambda. It is replaced whole when STARTTLS
// starts, so nothing said in plain text carries over.
struct Session
{
    // Bytes received but not yet consumed as a full line or message.
    QByteArray buffer;
    State state = State::Command;
    SmtpMessage current;
    // Copied into every message finished after a successful AUTH on this session.
    QByteArray authMechanism;
    QByteArray authUser;
    // User name of AUTH LOGIN, kept until the password line arrives.
    QByteArray pendingUser;
    bool authenticated = false;
    bool tls = false;
};

// Reads the test certificate or key from the source tree. A missing file gives an empty array, not
// an error.
QByteArray readSupportFile(const char *name)
{
    QFile f(QStringLiteral(BW_SOURCE_DIR "/tests/support/tls/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every connection is an SSL socket that starts in plain text, so that STARTTLS can turn it.
class StartTlsServer final : public QTcpServer
{
protected:
    // Wrapping every descriptor in a QSslSocket lets answer() cast it and begin encryption on the
    // same connection. A socket that cannot take the descriptor is deleted.
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QSslSocket(this);
        if (socket->setSocketDescriptor(descriptor))
            addPendingConnection(socket);
        else
            delete socket;
    }
};

} // namespace

class SmtpSinkServer final
{
public:
    // The context is moved to the thread before it starts, so everything run() posts executes
    // there. listen() runs through run() and waits, so m_port is set before the constructor
    // returns.
    explicit SmtpSinkServer(const SmtpSink::Options &options) : m_options(options)
    {
        m_context = new bw::ThreadInbox;
        m_context->moveToThread(&m_thread);
        m_thread.start();
        run([this] { listen(); });
    }

    // The listener is deleted on the owning thread, and only then is the thread stopped and
    // joined.
    ~SmtpSinkServer()
    {
        run([this] {
            delete m_server;
            m_server = nullptr;
        });
        m_context->deleteLater(); // on its thread, before the thread's loop ends
        m_thread.quit();
        m_thread.wait();
    }

    quint16 port() const { return m_port; }

    QList<SmtpMessage> messages() const
    {
        std::unique_lock lock(m_mutex);
        return m_messages;
    }
    int connections() const
    {
        std::unique_lock lock(m_mutex);
        return m_connections;
    }
    int failedAuth() const
    {
        std::unique_lock lock(m_mutex);
        return m_failedAuth;
    }
    int clearAuth() const
    {
        std::unique_lock lock(m_mutex);
        return m_clearAuth;
    }

private:
    // Runs call on the thread of its own and waits for it (through locks the thread sanitizer sees).
    void run(const std::function<void()> &call) { m_context->runAndWait(call); }

    // Port 0 lets the system choose a free port. The lambda has m_server as its context, so it
    // runs on this thread.
    void listen()
    {
        m_server = new StartTlsServer;
        m_server->listen(QHostAddress::LocalHost, 0);
        m_port = m_server->serverPort();
        QObject::connect(m_server, &QTcpServer::newConnection, m_server, [this] {
            while (QTcpSocket *socket = m_server->nextPendingConnection())
                accept(socket);
        });
    }

    // The shared_ptr in the lambda keeps the session alive as long as the socket's connection. The
    // socket deletes itself after disconnecting, and the greeting goes out at once.
    void accept(QTcpSocket *socket)
    {
        {
            std::unique_lock lock(m_mutex);
            ++m_connections;
        }
        auto session = std::make_shared<Session>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, session] { read(socket, *session); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        socket->write("220 sink.test ESMTP ready\r\n");
    }

    // Appends what arrived, then consumes complete units in a loop. In Data state a unit is the
    // text up to CRLF.CRLF; otherwise it is one CRLF-ended line. The loop stops on a partial unit
    // or when answer() returns false.
    void read(QTcpSocket *socket, Session &s)
    {
        s.buffer += socket->readAll();
        for (;;) {
            if (s.state == State::Data) {
                // A lone ".\r\n" at the buffer's start is an empty message. For example
                // "Hi\r\n.\r\n" gives end 2, data left(4) = "Hi\r\n", and removes 7 bytes.
                const qsizetype end = s.buffer.startsWith(".\r\n") ? 0 : s.buffer.indexOf("\r\n.\r\n");
                if (end < 0)
                    return;
                QByteArray data = end == 0 ? QByteArray() : s.buffer.left(end + 2);
                s.buffer.remove(0, end == 0 ? 3 : end + 5);
                // Undoes dot-stuffing on every line. The first line is checked separately, since
                // no CRLF precedes it.
                data.replace("\r\n..", "\r\n.");
                if (data.startsWith(".."))
                    data.remove(0, 1);
                s.current.data = data;
                s.current.authMechanism = s.authMechanism;
                s.current.authUser = s.authUser;
                s.current.encrypted = s.tls;
                {
                    std::unique_lock lock(m_mutex);
                    m_messages << s.current;
                }
                // The envelope is cleared after each message, so the next one needs new MAIL FROM
                // and RCPT TO. Authentication stays for the session.
                s.current = SmtpMessage();
                s.state = State::Command;
                socket->write("250 OK queued\r\n");
                continue;
            }
            const qsizetype eol = s.buffer.indexOf("\r\n");
            if (eol < 0)
                return;
            const QByteArray line = s.buffer.left(eol);
            s.buffer.remove(0, eol + 2);
            if (!answer(socket, s, line))
                return;
        }
    }

    void authResult(QTcpSocket *socket, Session &s, const QByteArray &mechanism, const QByteArray &user,
                    const QByteArray &password)
    {
        s.state = State::Command;
        // Both PLAIN and LOGIN end here. The state returns to Command either way, and failures are
        // counted for failedAuthCount.
        if (user == m_options.user && password == m_options.password) {
            s.authenticated = true;
            s.authMechanism = mechanism;
            s.authUser = user;
            socket->write("235 2.7.0 Authentication successful\r\n");
        } else {
            std::unique_lock lock(m_mutex);
            ++m_failedAuth;
            socket->write("535 5.7.8 Authentication credentials invalid\r\n");
        }
    }

    // The decoded PLAIN string must split on NUL into exactly three parts (identity, user,
    // password). Any other count is tried as empty credentials.
    void plainCredentials(QTcpSocket *socket, Session &s, const QByteArray &base64)
    {
        const QList<QByteArray> parts = QByteArray::fromBase64(base64).split('\0');
        if (parts.size() != 3)
            authResult(socket, s, "PLAIN", QByteArray(), QByteArray());
        else
            authResult(socket, s, "PLAIN", parts[1], parts[2]);
    }

    // false when the connection was closed
    bool answer(QTcpSocket *socket, Session &s, const QByteArray &line)
    {
        // A pending AUTH exchange takes the line as credentials before any command parsing.
        switch (s.state) {
        case State::AuthPlain:
            plainCredentials(socket, s, line);
            return true;
        case State::AuthLoginUser:
            s.pendingUser = QByteArray::fromBase64(line);
            s.state = State::AuthLoginPassword;
            socket->write("334 UGFzc3dvcmQ6\r\n");
            return true;
        case State::AuthLoginPassword:
            authResult(socket, s, "LOGIN", s.pendingUser, QByteArray::fromBase64(line));
            return true;
        default:
            break;
        }
        const QByteArray upper = line.toUpper();
        // requireAuth advertises AUTH even without offerAuth.
        const bool authOffered = m_options.offerAuth || m_options.requireAuth;
        if (upper.startsWith("EHLO")) {
            socket->write("250-sink.test\r\n250-8BITMIME\r\n");
            // refuseStartTls also advertises STARTTLS, so a client tries it and meets the 454
            // below. Once encrypted, the session no longer offers it.
            if ((m_options.offerStartTls || m_options.refuseStartTls) && !s.tls)
                socket->write("250-STARTTLS\r\n");
            if (authOffered)
                socket->write("250-AUTH PLAIN LOGIN\r\n");
            socket->write("250 SIZE 10485760\r\n");
        } else if (upper == "STARTTLS" && m_options.offerStartTls && !s.tls) {
            auto *ssl = qobject_cast<QSslSocket *>(socket);
            socket->write("220 2.0.0 Ready to start TLS\r\n");
            socket->flush();
            QSslConfiguration config = QSslConfiguration::defaultConfiguration();
            config.setLocalCertificate(QSslCertificate(readSupportFile("sink-cert.pem")));
            config.setPrivateKey(QSslKey(readSupportFile("sink-key.pem"), QSsl::Rsa));
            config.setPeerVerifyMode(QSslSocket::VerifyNone);
            ssl->setSslConfiguration(config);
            // The session is reset, keeping only the tls flag, which also drops buffered plain
            // bytes. Returning false stops read() from parsing them as commands.
            s = Session();
            s.tls = true;
            ssl->startServerEncryption();
            return false; // what follows arrives encrypted
        } else if (upper == "STARTTLS" && m_options.refuseStartTls) {
            socket->write("454 4.7.0 TLS not available due to temporary reason\r\n");
        } else if (upper.startsWith("HELO")) {
            socket->write("250 sink.test\r\n");
        } else if (upper.startsWith("AUTH ") && authOffered) {
            // Counted whenever AUTH arrives unencrypted, even if the credentials then fail.
            if (!s.tls) {
                std::unique_lock lock(m_mutex);
                ++m_clearAuth;
            }
            // Splits the original line, so base64 keeps its case. "AUTH PLAIN xyz" answers at
            // once; "AUTH PLAIN" first asks with an empty 334.
            const QList<QByteArray> words = line.split(' ');
            const QByteArray mech = words.value(1).toUpper();
            if (mech == "PLAIN") {
                if (words.size() > 2) {
                    plainCredentials(socket, s, words[2]);
                } else {
                    s.state = State::AuthPlain;
                    socket->write("334 \r\n");
                }
            } else if (mech == "LOGIN") {
                if (words.size() > 2) {
                    s.pendingUser = QByteArray::fromBase64(words[2]);
                    s.state = State::AuthLoginPassword;
                    socket->write("334 UGFzc3dvcmQ6\r\n");
                } else {
                    s.state = State::AuthLoginUser;
                    socket->write("334 VXNlcm5hbWU6\r\n");
                }
            } else {
                socket->write("504 5.5.4 Unrecognized authentication type\r\n");
            }
        } else if (upper.startsWith("MAIL FROM:")) {
            // A new MAIL FROM discards any earlier envelope.
            if (m_options.requireAuth && !s.authenticated) {
                socket->write("530 5.7.0 Authentication required\r\n");
            } else {
                s.current = SmtpMessage();
                s.current.mailFrom = address(line.mid(10));
                socket->write("250 OK\r\n");
            }
        } else if (upper.startsWith("RCPT TO:")) {
            const QByteArray rcpt = address(line.mid(8));
            // An empty refuseRecipient refuses nobody.
            if (!m_options.refuseRecipient.isEmpty() && rcpt == m_options.refuseRecipient) {
                socket->write("550 5.1.1 Mailbox unavailable\r\n");
            } else {
                s.current.rcptTo << rcpt;
                socket->write("250 OK\r\n");
            }
        } else if (upper == "DATA") {
            // DATA is refused until at least one recipient was accepted.
            if (s.current.rcptTo.isEmpty()) {
                socket->write("503 5.5.1 No recipients\r\n");
            } else {
                s.state = State::Data;
                socket->write("354 End data with <CR><LF>.<CR><LF>\r\n");
            }
        } else if (upper == "RSET") {
            s.current = SmtpMessage();
            socket->write("250 OK\r\n");
        } else if (upper == "NOOP") {
            socket->write("250 OK\r\n");
        } else if (upper == "QUIT") {
            socket->write("221 Bye\r\n");
            // Returns false so read() stops handling the closing socket.
            socket->disconnectFromHost();
            return false;
        } else {
            socket->write("502 5.5.2 Command not implemented\r\n");
        }
        return true;
    }

    static QByteArray address(QByteArray text)
    {
        text = text.trimmed();
        const qsizetype open = text.indexOf('<');
        const qsizetype close = text.indexOf('>');
        if (open >= 0 && close > open)
            return text.mid(open + 1, close - open - 1);
        return text.split(' ').value(0);
    }

    SmtpSink::Options m_options;
    QThread m_thread;
    bw::ThreadInbox *m_context = nullptr;
    QTcpServer *m_server = nullptr;
    quint16 m_port = 0;
    // Guards the messages and the three counters, which the getters read from other threads.
    mutable std::mutex m_mutex;
    QList<SmtpMessage> m_messages;
    int m_connections = 0;
    int m_failedAuth = 0;
    int m_clearAuth = 0; // AUTH commands over a connection STARTTLS did not encrypt
};

// Searches only the header block. Folded continuation lines are joined with a space first, so a
// header split over lines matches as one.
QByteArray SmtpMessage::header(const QByteArray &name) const
{
    const qsizetype headerEnd = data.indexOf("\r\n\r\n");
    const QByteArray head = headerEnd < 0 ? data : data.left(headerEnd);
    QByteArray unfolded = head;
    unfolded.replace("\r\n ", " ");
    unfolded.replace("\r\n\t", " ");
    const QByteArray wanted = name.toLower() + ':';
    for (const QByteArray &line : unfolded.split('\n')) {
        // Splitting on LF leaves a trailing CR, which is dropped before comparing.
        const QByteArray l = line.endsWith('\r') ? line.chopped(1) : line;
        if (l.toLower().startsWith(wanted))
            return l.mid(wanted.size()).trimmed();
    }
    return QByteArray();
}

QByteArray SmtpMessage::body() const
{
    const qsizetype headerEnd = data.indexOf("\r\n\r\n");
    // Without a blank line there is no body, and the result is empty.
    return headerEnd < 0 ? QByteArray() : data.mid(headerEnd + 4);
}

SmtpSink::SmtpSink() : SmtpSink(Options{}) {}

SmtpSink::SmtpSink(const Options &options) : m_server(std::make_unique<SmtpSinkServer>(options)) {}

SmtpSink::~SmtpSink() = default;

quint16 SmtpSink::port() const
{
    return m_server->port();
}

QList<SmtpMessage> SmtpSink::messages() const
{
    return m_server->messages();
}

int SmtpSink::messageCount() const
{
    return int(m_server->messages().size());
}

int SmtpSink::connectionCount() const
{
    return m_server->connections();
}

int SmtpSink::failedAuthCount() const
{
    return m_server->failedAuth();
}

int SmtpSink::clearAuthCount() const
{
    return m_server->clearAuth();
}

// Binds a free port and closes it at once, so this probe no longer listens there when the caller
// connects.
quint16 SmtpSink::closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

QString SmtpSink::decodeHeader(const QByteArray &raw)
{
    // Captures each encoded word's charset, encoding letter and payload.
    static const QRegularExpression word(QStringLiteral("=\\?([^?]+)\\?([BbQq])\\?([^?]*)\\?="));
    const QString text = QString::fromLatin1(raw);
    QString out;
    qsizetype pos = 0;
    // Lets the whitespace rule below apply only between two encoded words, never before the first.
    bool lastWasWord = false;
    auto it = word.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        const QString between = text.mid(pos, m.capturedStart() - pos);
        // White space between two encoded words is not part of the text.
        if (!(lastWasWord && between.trimmed().isEmpty()))
            out += between;
        QByteArray bytes;
        const QByteArray payload = m.captured(3).toLatin1();
        if (m.captured(2).compare(QLatin1String("B"), Qt::CaseInsensitive) == 0) {
            bytes = QByteArray::fromBase64(payload);
        } else {
            // In Q encoding an underscore means a space and =XX a hex byte, so "a_b=3Dc" becomes
            // "a b=c".
            QByteArray q = payload;
            q.replace('_', ' ');
            bytes = QByteArray::fromPercentEncoding(q, '=');
        }
        // An unknown charset falls back to Latin-1 for that word.
        QStringDecoder decoder(m.captured(1).toLatin1());
        out += decoder.isValid() ? QString(decoder.decode(bytes)) : QString::fromLatin1(bytes);
        pos = m.capturedEnd();
        lastWasWord = true;
    }
    // Text after the last word, or the whole value when nothing matched, is kept as it is.
    out += text.mid(pos);
    return out;
}

} // namespace bwtest
