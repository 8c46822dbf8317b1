// bwserve: plays the server program of the help-desk for attachments, so that the console's fetch and
// store can be tried on one computer.
//
//   bwserve DIR [--port N] [--listen ADDR] [--rate KB] [--demo]
//
// Answers fetches with the files of DIR and keeps the files it receives there, printing every exchange.
// It listens on 127.0.0.1 port 3051 unless told otherwise (--port 0: any free port; the first line printed
// names it). --rate slows every transfer to about KB kilobytes a second, so that a progress window can be
// watched; --demo first puts the attachments named by the demo database into DIR.

#include "data/Codepage.h"
#include "requests/AttachmentProtocol.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHostAddress>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>
#include <QtEndian>

#include <cstdio>
#include <memory>
#include <optional>

namespace {

QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

void say(const QString &line)
{
    out() << line << Qt::endl;
}

// One connection: the first line decides whether it is a fetch ("LF#") or a store (the file name).
class Session final : public QObject
{
public:
    Session(QTcpSocket *socket, const QString &folder, qint64 rate) : m_socket(socket), m_folder(folder), m_rate(rate)
    {
        m_socket->setParent(this);
        connect(m_socket, &QTcpSocket::readyRead, this, &Session::work);
        connect(m_socket, &QTcpSocket::bytesWritten, this, &Session::work);
        connect(m_socket, &QTcpSocket::disconnected, this, &Session::closed);
        if (m_rate > 0) {
            m_timer.setInterval(50);
            connect(&m_timer, &QTimer::timeout, this, [this] {
                m_allowance = m_rate * 1024 / 20;
                work();
            });
            m_timer.start();
            m_socket->setReadBufferSize(64 * 1024);
        }
    }

private:
    enum class Stage { First, Address, Name, Length, Receive, Send, Done };

    qint64 budget(qint64 wanted)
    {
        if (m_rate <= 0)
            return wanted;
        const qint64 n = std::min(wanted, m_allowance);
        m_allowance -= n;
        return n;
    }

    std::optional<QByteArray> line()
    {
        if (!m_socket->canReadLine())
            return std::nullopt;
        QByteArray l = m_socket->readLine();
        l.chop(1);
        if (l.endsWith('\r'))
            l.chop(1);
        return l;
    }

    QString pathOf(const QString &name) const { return QDir(m_folder).filePath(name); }

    void work()
    {
        if (m_stage == Stage::First) {
            const auto l = line();
            if (!l)
                return;
            if (*l == "LF#") {
                m_stage = Stage::Address;
            } else {
                m_name = bw::fromProtocolText(*l);
                m_stage = Stage::Length;
            }
        }
        if (m_stage == Stage::Address) {
            const auto l = line();
            if (!l)
                return;
            m_address = bw::fromProtocolText(*l);
            m_stage = Stage::Name;
        }
        if (m_stage == Stage::Name) {
            const auto l = line();
            if (!l)
                return;
            m_name = bw::fromProtocolText(*l);
            startSending();
        }
        if (m_stage == Stage::Length) {
            if (m_socket->bytesAvailable() < 4)
                return;
            const QByteArray raw = m_socket->read(4);
            m_total = qFromBigEndian<qint32>(raw.constData());
            const QString safe = bw::safeAttachmentName(m_name);
            if (m_total < 0 || safe.isEmpty()) {
                say(QStringLiteral("store \"%1\" (%2 bytes): refused").arg(m_name).arg(m_total));
                finish();
                return;
            }
            m_file = std::make_unique<QSaveFile>(pathOf(safe));
            if (!m_file->open(QIODevice::WriteOnly)) {
                say(QStringLiteral("store \"%1\": %2").arg(m_name, m_file->errorString()));
                finish();
                return;
            }
            m_stage = Stage::Receive;
        }
        if (m_stage == Stage::Receive) {
            const QByteArray bytes = m_socket->read(budget(std::min(m_total - m_done, m_socket->bytesAvailable())));
            m_file->write(bytes);
            m_done += bytes.size();
            if (m_done == m_total) {
                const bool ok = m_file->commit();
                say(QStringLiteral("store \"%1\": %2 bytes%3")
                        .arg(m_name)
                        .arg(m_total)
                        .arg(ok ? QString() : QStringLiteral(", not saved")));
                finish();
            }
            return;
        }
        if (m_stage == Stage::Send) {
            while (m_done < m_total && m_socket->bytesToWrite() < 256 * 1024) {
                const qint64 n = budget(std::min<qint64>(64 * 1024, m_total - m_done));
                if (n == 0)
                    return;
                const QByteArray chunk = m_source.read(n);
                if (chunk.isEmpty()) {
                    finish();
                    return;
                }
                m_socket->write(chunk);
                m_done += chunk.size();
            }
            if (m_done == m_total && m_socket->bytesToWrite() == 0) {
                say(QStringLiteral("fetch \"%1\" for %2: %3 bytes").arg(m_name, m_address).arg(m_total));
                finish();
            }
        }
    }

    void startSending()
    {
        const QString safe = bw::safeAttachmentName(m_name);
        m_source.setFileName(pathOf(safe));
        if (safe.isEmpty() || !QFileInfo(m_source.fileName()).isFile() || !m_source.open(QIODevice::ReadOnly) ||
            m_source.size() > bw::kLargestTransfer) {
            say(QStringLiteral("fetch \"%1\" for %2: no such file").arg(m_name, m_address));
            finish();
            return;
        }
        m_total = m_source.size();
        m_socket->write(bw::protocolLine(bw::protocolText(safe)) + bw::protocolLength(qint32(m_total)));
        m_stage = Stage::Send;
    }

    void finish()
    {
        m_stage = Stage::Done;
        m_timer.stop();
        m_socket->disconnectFromHost();
    }

    void closed()
    {
        // What the console sent before closing its side is still to be read, whatever the rate.
        m_rate = 0;
        if (m_stage != Stage::Send && m_stage != Stage::Done)
            work();
        if (m_stage == Stage::Receive || m_stage == Stage::Send)
            say(QStringLiteral("\"%1\": connection closed after %2 of %3 bytes").arg(m_name).arg(m_done).arg(m_total));
        m_file.reset(); // an unfinished file is discarded
        deleteLater();
    }

    QTcpSocket *m_socket;
    QString m_folder;
    qint64 m_rate;
    qint64 m_allowance = 0;
    QTimer m_timer;
    Stage m_stage = Stage::First;
    QString m_address;
    QString m_name;
    qint64 m_total = 0;
    qint64 m_done = 0;
    std::unique_ptr<QSaveFile> m_file;
    QFile m_source;
};

// The attachments the demo database names.
void writeDemoFiles(const QString &folder)
{
    auto picture = [&](const QString &name, const QColor &colour, const QString &text) {
        const QString path = QDir(folder).filePath(name);
        if (QFileInfo::exists(path))
            return;
        QImage image(640, 400, QImage::Format_RGB32);
        image.fill(colour);
        QPainter p(&image);
        p.setPen(Qt::white);
        QFont f = p.font();
        f.setPixelSize(28);
        p.setFont(f);
        p.drawText(image.rect(), Qt::AlignCenter | Qt::TextWordWrap, text);
        p.end();
        image.save(path);
        say(QStringLiteral("demo file %1").arg(name));
    };
    picture(QStringLiteral("screenshot.png"), QColor(0x1f, 0x4e, 0x79),
            QStringLiteral("Ошибка 0x80070005\nОтказано в доступе"));
    picture(QStringLiteral("ошибка.jpg"), QColor(0x80, 0x20, 0x20),
            QStringLiteral("1С:Предприятие\nНе удалось подключиться к базе"));
    picture(QStringLiteral("IMG_2041.jpg"), QColor(0x30, 0x60, 0x30),
            QStringLiteral("Принтер HP LaserJet\nзамятие бумаги"));
    auto text = [&](const QString &name, const QByteArray &content) {
        const QString path = QDir(folder).filePath(name);
        if (QFileInfo::exists(path))
            return;
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(content);
        say(QStringLiteral("demo file %1").arg(name));
    };
    text(QStringLiteral("error_1c.txt"),
         QStringLiteral("Ошибка при выполнении операции над данными:\nНедостаточно прав для записи в каталог\n")
             .toUtf8());
    text(QStringLiteral("report.docx"), QByteArray()); // replaced below by a readable document
    QFile docx(QDir(folder).filePath(QStringLiteral("report.docx")));
    if (docx.size() == 0 && docx.open(QIODevice::WriteOnly)) {
        // The smallest word-processing document: three parts in an uncompressed zip archive.
        struct Part
        {
            QByteArray name, data;
        };
        const QList<Part> parts{
            {"[Content_Types].xml",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
             "content-types\"><Default Extension=\"rels\" ContentType=\"application/"
             "vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" ContentType=\"application/"
             "xml\"/><Override PartName=\"/word/document.xml\" ContentType=\"application/"
             "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>"},
            {"_rels/.rels",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/"
             "package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
             "officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>"},
            {"word/document.xml",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document xmlns:w=\"http://schemas.openxmlformats.org/"
             "wordprocessingml/2006/main\"><w:body><w:p><w:r><w:t>" +
                 QStringLiteral("Отчёт об ошибке: программа закрывается при печати.").toUtf8() +
                 "</w:t></w:r></w:p></w:body></w:document>"},
        };
        auto crc32 = [](const QByteArray &d) {
            quint32 c = 0xFFFFFFFFu;
            for (const char ch : d) {
                c ^= quint8(ch);
                for (int k = 0; k < 8; ++k)
                    c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
            }
            return ~c;
        };
        auto le16 = [](QByteArray &b, quint16 v) { b.append(char(v & 0xFF)).append(char(v >> 8)); };
        auto le32 = [&](QByteArray &b, quint32 v) {
            le16(b, quint16(v & 0xFFFF));
            le16(b, quint16(v >> 16));
        };
        QByteArray zip, central;
        for (const Part &p : parts) {
            const quint32 offset = quint32(zip.size());
            const quint32 crc = crc32(p.data);
            QByteArray common;
            le16(common, 20), le16(common, 0), le16(common, 0), le16(common, 0), le16(common, 0x21);
            le32(common, crc), le32(common, quint32(p.data.size())), le32(common, quint32(p.data.size()));
            le16(common, quint16(p.name.size()));
            le32(zip, 0x04034b50);
            zip += common;
            le16(zip, 0);
            zip += p.name + p.data;
            le32(central, 0x02014b50);
            le16(central, 20);
            central += common;
            le16(central, 0), le16(central, 0), le16(central, 0), le16(central, 0);
            le32(central, 0), le32(central, offset);
            central += p.name;
        }
        const quint32 centralAt = quint32(zip.size());
        zip += central;
        le32(zip, 0x06054b50), le16(zip, 0), le16(zip, 0), le16(zip, quint16(parts.size())),
            le16(zip, quint16(parts.size()));
        le32(zip, quint32(central.size())), le32(zip, centralAt), le16(zip, 0);
        docx.write(zip);
    }
}

int usage(const QString &why)
{
    QTextStream err(stderr);
    if (!why.isEmpty())
        err << "bwserve: " << why << "\n\n";
    err << "usage: bwserve DIR [--port N] [--listen ADDR] [--rate KB] [--demo]\n"
           "  answers the console's fetches with the files of DIR and keeps the files it is sent there\n";
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    // Pictures for --demo need the painting engine, not a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString folder;
    quint16 port = bw::kAttachmentPort;
    QHostAddress listen(QHostAddress::LocalHost);
    qint64 rate = 0;
    bool demo = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        auto value = [&]() -> QString { return i + 1 < args.size() ? args.at(++i) : QString(); };
        bool ok = true;
        if (a == u"--port") {
            const uint p = value().toUInt(&ok);
            ok = ok && p <= 65535;
            port = quint16(p);
        } else if (a == u"--listen") {
            ok = listen.setAddress(value());
        } else if (a == u"--rate") {
            rate = value().toLongLong(&ok);
            ok = ok && rate > 0;
        } else if (a == u"--demo") {
            demo = true;
        } else if (a == u"--help" || a == u"-h") {
            usage(QString());
            return 0;
        } else if (a.startsWith(u'-') || !folder.isEmpty()) {
            return usage(QStringLiteral("unexpected argument \"%1\"").arg(a));
        } else {
            folder = a;
        }
        if (!ok)
            return usage(QStringLiteral("bad value for %1").arg(a));
    }
    if (folder.isEmpty())
        return usage(QStringLiteral("DIR is missing"));
    if (!QDir().mkpath(folder))
        return usage(QStringLiteral("cannot create %1").arg(folder));
    folder = QFileInfo(folder).absoluteFilePath();
    bw::setLegacyCodepage("windows-1251");
    if (demo)
        writeDemoFiles(folder);

    QTcpServer server;
    if (!server.listen(listen, port)) {
        QTextStream(stderr) << "bwserve: " << server.errorString() << "\n";
        return 1;
    }
    say(QStringLiteral("bwserve: serving %1 on %2:%3")
            .arg(folder, server.serverAddress().toString())
            .arg(server.serverPort()));
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        while (QTcpSocket *s = server.nextPendingConnection())
            new Session(s, folder, rate);
    });
    return app.exec();
}
