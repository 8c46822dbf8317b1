/*
 * Tests the e-mail notices end to end: how executor and requester notices become body lines,
 * subjects and headers, how text is recoded for KOI8-R, which notices the queue accepts, and how
 * delivery to a local SmtpSink behaves on success, refusal, login, STARTTLS and repeated failure.
 * The tests share global state: settings, message texts, both mail queues and their timers. init
 * resets that state before each test, and cleanup waits for both senders and timers to go idle
 * before clearing the queues, so no send spills into the next test. The observer installed once in
 * initTestCase records the recipient of every unsent mail into m_failures, and the delivery tests
 * count failures through it.
 */
#include "base/AppState.h"
#include "base/Shell.h"
#include "base/Catalogue.h"
#include "notify/MailComposer.h"
#include "notify/MailQueue.h"
#include "notify/MailSender.h"
#include "settings/Settings.h"
#include "support/SmtpSink.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace bw;
using bwtest::SmtpSink;

namespace {

// Upper bound for every QTRY wait on the sink or the failure list; a send that never finishes
// fails the check instead of hanging the run.
constexpr int kDeliveryTimeoutMs = 30000;

// Every field holds fixed text, so the expected lines in executorBody_data can be written out
// literally; the default recipient is what headers() expects in To, and an empty one gives the
// notice that queueRules expects enqueue to refuse.
MailNotice sampleNotice(int id, const QString &recipient = QStringLiteral("exec@example.test"))
{
    MailNotice n;
    n.requestNumber = id;
    n.arrivalTime = QStringLiteral("01.02.2024 10:15:00");
    n.importance = 2;
    n.topic = QStringLiteral("Не печатает принтер");
    n.refinement = QStringLiteral("HP LaserJet");
    n.details = QStringLiteral("Замятие бумаги");
    n.contact = QStringLiteral("Иванов И.И.");
    n.groupLine = QStringLiteral("Отдел/группа: Бухгалтерия");
    n.startTime = QStringLiteral("сегодня");
    n.computerLine = QStringLiteral("Инфо о ПК: OS:Windows, CPU:x86, RAM:4096, ID:127.0.0.7");
    n.recipient = recipient;
    return n;
}

// Expected bytes come from Qt's own encoder, so toKoi8r checks ToKoi8r against an independent
// encoding of the same text.
QByteArray koi8r(const QString &s)
{
    return QByteArray(QStringEncoder("KOI8-R").encode(s));
}

// Bodies are compared in Windows-1251 throughout, since the body keeps that charset whatever the
// header encoding.
QByteArray win1251(const QString &s)
{
    return QByteArray(QStringEncoder("windows-1251").encode(s));
}

// Recipients of failed sends, appended by the observer under the mutex; count() takes the same
// lock so the QTRY loops read a consistent size.
struct Failures
{
    std::mutex mutex;
    QList<QByteArray> recipients;
    int count()
    {
        std::unique_lock lock(mutex);
        return int(recipients.size());
    }
};

} // namespace

class TestMail : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void executorBody_data();
    void executorBody();
    void subjects_data();
    void subjects();
    void requesterNotice();
    void toKoi8r_data();
    void toKoi8r();
    void headers_data();
    void headers();
    void headerInjectionIsRefused();
    void queueRules();

    void threeNoticesArriveInOrder();
    void refusedConnectionDropsNoticeAndQueueGoesOn();
    void failedNoticeInTheMiddleIsSkipped();
    void bothQueuesDeliver();
    void authentication_data();
    void authentication();
    void badPortIsNotSent();
    void startTls_data();
    void startTls();
    void passwordNeverInClear_data();
    void passwordNeverInClear();
    void failuresAreLoggedAndAnnouncedOncePerStreak();

private:
    void waitIdle();
    void pointAt(quint16 port);
    // Cleared in init, so in each test the count starts at zero and grows by one for each failed
    // send.
    Failures m_failures;
};

void TestMail::initTestCase()
{
    // Senders are installed once for the whole run; the observer captures this and stays in place
    // until the process ends.
    installMailSenders();
    setMailSendObserver([this](const ComposedMail &mail, const SendResult &result) {
        if (!result.sent) {
            std::unique_lock lock(m_failures.mutex);
            m_failures.recipients << mail.rcptTo;
        }
    });
}

void TestMail::init()
{
    // Settings, state and messages go back to their defaults first, so the explicit texts set next
    // are the only ones the body labels depend on.
    resetSettings();
    resetAppState();
    resetMessages();
    applyBuiltinMessages();
    // These message numbers supply the label texts, so the expected lines in executorBody_data and
    // requesterNotice match exactly.
    setMessage(86, QStringLiteral("№ заявки:"));
    setMessage(87, QStringLiteral("Поступила:"));
    setMessage(88, QStringLiteral("Важность:"));
    setMessage(89, QStringLiteral("Наименование:"));
    setMessage(90, QStringLiteral("Уточнение:"));
    setMessage(91, QStringLiteral("Подробности:"));
    setMessage(92, QStringLiteral("Контактное лицо:"));
    setMessage(94, QStringLiteral("Время начала:"));
    setMessage(530, QStringLiteral("Заявка №"));
    // queueRules shows that enqueue refuses every notice while CB7 is off, so each test starts
    // with queueing allowed.
    settings().CB7 = true;
    // Loopback is where SmtpSink listens; each delivery test sets only the port, through pointAt.
    mailSettings().ED1 = QStringLiteral("127.0.0.1");
    mailSettings().ED6 = QStringLiteral("helpdesk@example.test");
    // The lock is needed because the observer appends to the same list under this mutex.
    std::unique_lock lock(m_failures.mutex);
    m_failures.recipients.clear();
}

void TestMail::cleanup()
{
    // The wait comes first: a send still running would otherwise reach the next test's sink or
    // failure count.
    waitIdle();
    MailQueue().clear();
    ClientMailQueue().clear();
    mainTimers().emailT->stop();
    mainTimers().emailT_CLIENT->stop();
}

void TestMail::waitIdle()
{
    // Idle means neither queue's sender is busy and neither timer is pending, because a pending
    // timer would start another send later.
    QTRY_VERIFY_WITH_TIMEOUT(!MailQueue().senderBusy() && !ClientMailQueue().senderBusy()
                                 && !mainTimers().emailT->isActive() && !mainTimers().emailT_CLIENT->isActive(),
                             kDeliveryTimeoutMs);
}

void TestMail::pointAt(quint16 port)
{
    // The port is stored as text; badPortIsNotSent shows that text which is not a number, such as
    // "25x", stops sendMail before it connects.
    mailSettings().ED2 = QString::number(port);
}

void TestMail::executorBody_data()
{
    QTest::addColumn<QString>("options"); // CB1..CB10 as "1"/"0"
    QTest::addColumn<int>("importance");
    QTest::addColumn<QString>("groupLine");
    QTest::addColumn<QStringList>("expected");

    // Even with every option off, the list ends with the group line, empty here.
    QTest::addRow("all off: only the group line") << "0000000000" << 2 << "" << QStringList{""};
    QTest::addRow("all off, group stored") << "0000000000" << 2 << "Отдел/группа: ИТ"
                                           << QStringList{"Отдел/группа: ИТ"};
    QTest::addRow("importance 2") << "0000000010" << 2 << ""
                                  << QStringList{"Важность: Необходимо рассмотреть в течении дня", ""};
    QTest::addRow("importance 1") << "0000000010" << 1 << ""
                                  << QStringList{"Важность: Необходимо рассмотреть в ближайший час", ""};
    // Importance 7 has no text, so no importance line appears even though its option is on.
    QTest::addRow("importance out of range: no line") << "0000000010" << 7 << "" << QStringList{""};
    // The composer fixes the order of the lines, not the option string.
    QTest::addRow("all on, in order")
        << "1111111111" << 3 << "Отдел/группа: Бухгалтерия"
        << QStringList{"№ заявки: 125",
                       "Поступила: 01.02.2024 10:15:00",
                       "Важность: Необходимо рассмотреть по возможности",
                       "Наименование: Не печатает принтер",
                       "Уточнение: HP LaserJet",
                       "Подробности: Замятие бумаги",
                       "Контактное лицо: Иванов И.И.",
                       "Отдел/группа: Бухгалтерия",
                       "Время начала: сегодня",
                       "Инфо о ПК: OS:Windows, CPU:x86, RAM:4096, ID:127.0.0.7"};
}

void TestMail::executorBody()
{
    QFETCH(QString, options);
    QFETCH(int, importance);
    QFETCH(QString, groupLine);
    QFETCH(QStringList, expected);

    MailSettings m;
    // Character i of options sets CB(i+1), so "0000000010" turns on CB9 alone.
    bool *boxes[] = {&m.CB1, &m.CB2, &m.CB3, &m.CB4, &m.CB5, &m.CB6, &m.CB7, &m.CB8, &m.CB9, &m.CB10};
    for (int i = 0; i < 10; ++i)
        *boxes[i] = options.at(i) == QLatin1Char('1');
    MailNotice n = sampleNotice(125);
    n.importance = importance;
    n.groupLine = groupLine;
    QCOMPARE(executorBodyLines(n, m), expected);

    // The same lines make the Windows-1251 body of the message, CRLF after each.
    MailSendContext c;
    c.mail = m;
    const ComposedMail mail = composeExecutorMail(n, c);
    // The body is everything after the blank line that ends the headers; the +4 skips that CRLF
    // CRLF.
    const QByteArray body = mail.message.mid(mail.message.indexOf("\r\n\r\n") + 4);
    // Every line, the last included, is followed by CRLF, so the expected lines {""} give a body
    // of just "\r\n".
    QCOMPARE(body, win1251(expected.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
    QVERIFY(mail.message.contains("\r\nContent-Type: text/plain; charset=windows-1251\r\n"));
}

void TestMail::subjects_data()
{
    QTest::addColumn<QString>("ed7");
    QTest::addColumn<bool>("numberInSubject");
    QTest::addColumn<QString>("expected");
    QTest::addRow("number in subject") << "Новая заявка" << true << "Новая заявка #125";
    QTest::addRow("without number") << "Новая заявка" << false << "Новая заявка";
    // The number is still appended with its leading space when the subject text is empty.
    QTest::addRow("empty subject") << "" << true << " #125";
}

void TestMail::subjects()
{
    QFETCH(QString, ed7);
    QFETCH(bool, numberInSubject);
    QFETCH(QString, expected);
    MailSettings m;
    m.ED7 = ed7;
    m.CB12 = numberInSubject;
    QCOMPARE(executorSubject(sampleNotice(125), m), expected);
}

void TestMail::requesterNotice()
{
    ClientMailNotice n;
    n.requestNumber = 125;
    n.topic = QStringLiteral("Нет сети");
    n.refinement = QStringLiteral("Кабель");
    n.executorLine = QString(); // no executor
    n.currentInfo = QStringLiteral("Заменили кабель");
    n.status = 1;
    n.recipient = QStringLiteral("user@example.test");

    const QStringList lines = requesterBodyLines(n);
    // The empty fourth line is the executor line's place; bothQueuesDeliver shows it filled
    // between CRLFs.
    QCOMPARE(lines, (QStringList{"№ заявки: 125", "Наименование: Нет сети", "Уточнение: Кабель", "",
                                 "Подробности: Заменили кабель"}));
    // Status 1 reads "Принята к рассмотрению" here, and status 2 reads "Успешно решено" in
    // bothQueuesDeliver.
    QCOMPARE(requesterSubject(n), QStringLiteral("Заявка №125 - Принята к рассмотрению"));

    // Options of executor notices do not apply: all options off changes nothing.
    MailSendContext c;
    c.mail.CB1 = c.mail.CB2 = c.mail.CB3 = c.mail.CB4 = c.mail.CB12 = false;
    const ComposedMail mail = composeRequesterMail(n, c);
    QCOMPARE(mail.bodyLines, lines);
    QCOMPARE(mail.rcptTo, QByteArray("user@example.test"));

    n.status = 9; // no status text, still a subject
    // A status without text leaves the subject ending right after " - ".
    QCOMPARE(requesterSubject(n), QStringLiteral("Заявка №125 - "));
}

void TestMail::toKoi8r_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("languageFile");
    QTest::addColumn<QByteArray>("expected");

    const QString phrase = QStringLiteral("Новая заявка");
    QTest::addRow("Cyrillic") << phrase << "russian.ini" << koi8r(phrase);
    QTest::addRow("whole alphabet")
        << QStringLiteral("АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмнопрстуфхцчшщъыьэюяё") << "russian.ini"
        << koi8r(QStringLiteral("АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмнопрстуфхцчшщъыьэюяё"));
    QTest::addRow("digits, Latin, punctuation") << "Abc xyz 0123456789 #-.,!?" << "russian.ini"
                                                << QByteArray("Abc xyz 0123456789 #-.,!?");
    // These two rows expect fixed bytes rather than Qt's encoding, so Ё and № follow ToKoi8r's own
    // rule.
    QTest::addRow("capital Yo unchanged") << "Ё" << "russian.ini" << QByteArray("\xA8");
    QTest::addRow("number sign") << "№5" << "russian.ini" << QByteArray("\x97" "5");
    // Under english.ini the text comes back in Windows-1251, unrecoded.
    QTest::addRow("english.ini: nothing recoded") << phrase << "english.ini" << win1251(phrase);
    // An empty language file name still recodes; in these rows only english.ini turns recoding
    // off.
    QTest::addRow("no language file: recoded") << "Я" << "" << QByteArray("\xF1");
}

void TestMail::toKoi8r()
{
    QFETCH(QString, text);
    QFETCH(QString, languageFile);
    QFETCH(QByteArray, expected);
    QCOMPARE(ToKoi8r(text, languageFile), expected);
}

void TestMail::headers_data()
{
    QTest::addColumn<bool>("koi8");
    QTest::addColumn<QString>("languageFile");
    QTest::addColumn<QByteArray>("charset");

    QTest::addRow("ANSI") << false << "russian.ini" << QByteArray("windows-1251");
    QTest::addRow("KOI-8R") << true << "russian.ini" << QByteArray("koi8-r");
    // Even with KOI-8R chosen, english.ini keeps the header charset at windows-1251.
    QTest::addRow("KOI-8R under english.ini") << true << "english.ini" << QByteArray("windows-1251");
}

void TestMail::headers()
{
    QFETCH(bool, koi8);
    QFETCH(QString, languageFile);
    QFETCH(QByteArray, charset);

    MailSendContext c;
    // The two options are set as opposites, so exactly one encoding is chosen in each row.
    c.mail.setCB14(koi8);
    c.mail.setCB13(!koi8);
    c.mail.ED5 = QStringLiteral("Уведомление от TOVEX");
    c.mail.ED6 = QStringLiteral("helpdesk@example.test");
    c.mail.ED7 = QStringLiteral("Новая заявка, очень длинная тема письма для проверки переноса строк заголовка");
    c.languageFile = languageFile;
    const ComposedMail mail = composeExecutorMail(sampleNotice(125), c);
    QCOMPARE(mail.headerCharset, charset);

    bwtest::SmtpMessage parsed;
    parsed.data = mail.message;
    const QByteArray subject = parsed.header("Subject");
    // The subject must be a Base64 encoded word in the charset the composer reported.
    QVERIFY2(subject.startsWith("=?" + charset + "?B?"), subject.constData());
    // The decoded subject is ED7 with " #125" after it.
    QCOMPARE(SmtpSink::decodeHeader(subject), c.mail.ED7 + QStringLiteral(" #125"));
    const QByteArray from = parsed.header("From");
    QCOMPARE(SmtpSink::decodeHeader(from), QStringLiteral("Уведомление от TOVEX <helpdesk@example.test>"));
    QCOMPARE(parsed.header("To"), QByteArray("<exec@example.test>"));
    // Folded encoded words keep every line of these headers within 76 characters.
    const QByteArray head = mail.message.left(mail.message.indexOf("\r\n\r\n"));
    // Splitting on LF and trimming drops the CR; the long ED7 forces folding, and every folded
    // line must stay within 76 characters.
    for (const QByteArray &line : head.split('\n'))
        QVERIFY2(line.trimmed().size() <= 76, line.constData());
    // The body stays Windows-1251 whatever the header encoding.
    QVERIFY(parsed.body().contains(win1251(QStringLiteral("Наименование: Не печатает принтер"))));
}

void TestMail::headerInjectionIsRefused()
{
    MailSendContext c;
    // CR LF in the subject or the recipient must not start a header of its own, and rcptTo must
    // not carry a line break into the SMTP envelope.
    c.mail.ED7 = QStringLiteral("Subject\r\nBcc: spy@example.test");
    MailNotice n = sampleNotice(1, QStringLiteral("exec@example.test\r\nBcc: other@example.test"));
    const ComposedMail mail = composeExecutorMail(n, c);
    const QByteArray head = mail.message.left(mail.message.indexOf("\r\n\r\n"));
    QVERIFY(!head.contains("\r\nBcc:"));
    QVERIFY(!mail.rcptTo.contains('\n'));
}

void TestMail::queueRules()
{
    // Texts are cut to their stored length; no recipient or e-mail off: nothing is queued.
    MailNotice n = sampleNotice(1);
    // 60 and 300 characters go in; the checks below expect them cut to 40 and 250.
    n.arrivalTime = QString(60, QLatin1Char('x'));
    n.topic = QString(300, QLatin1Char('y'));
    QVERIFY(MailQueue().enqueue(n));
    // Enqueue starts emailT; stopping it lets the test take the notice itself before a sender
    // does.
    QVERIFY(mainTimers().emailT->isActive());
    mainTimers().emailT->stop();
    const auto taken = MailQueue().takeFirst();
    QVERIFY(taken);
    QCOMPARE(taken->arrivalTime.size(), 40);
    QCOMPARE(taken->topic.size(), 250);
    QVERIFY(MailQueue().isEmpty());

    // An empty recipient is refused, and so is any notice while CB7 is off; neither starts the
    // timer.
    QVERIFY(!MailQueue().enqueue(sampleNotice(2, QString())));
    settings().CB7 = false;
    QVERIFY(!MailQueue().enqueue(sampleNotice(3)));
    QVERIFY(MailQueue().isEmpty());
    QVERIFY(!mainTimers().emailT->isActive());

    // A notice queued while a sender is busy waits for it: the timer is not started.
    settings().CB7 = true;
    QVERIFY(MailQueue().enqueue(sampleNotice(4)));
    mainTimers().emailT->stop();
    // While beginSending holds the sender, enqueue leaves the timer alone; finishSending starts it
    // again because notice 5 still waits, so QTRY allows for it starting later.
    QVERIFY(MailQueue().beginSending());
    QVERIFY(MailQueue().enqueue(sampleNotice(5)));
    QVERIFY(!mainTimers().emailT->isActive());
    MailQueue().finishSending();
    QTRY_VERIFY(mainTimers().emailT->isActive());
    // Stopping the timer and clearing the queue keeps notice 5 from being sent during cleanup's
    // wait.
    mainTimers().emailT->stop();
    MailQueue().clear();
}

void TestMail::threeNoticesArriveInOrder()
{
    SmtpSink sink;
    pointAt(sink.port());
    // Distinct recipients let the loop below tie each message to the notice that made it.
    for (int id = 1; id <= 3; ++id)
        QVERIFY(MailQueue().enqueue(sampleNotice(id, QStringLiteral("exec%1@example.test").arg(id))));
    QTRY_COMPARE_WITH_TIMEOUT(sink.messageCount(), 3, kDeliveryTimeoutMs);
    waitIdle();
    const auto messages = sink.messages();
    QCOMPARE(messages.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const auto &m = messages.at(i);
        QCOMPARE(m.mailFrom, QByteArray("helpdesk@example.test"));
        // Messages arrive in queue order: the i-th goes to exec(i+1).
        QCOMPARE(m.rcptTo, QList<QByteArray>{QStringLiteral("exec%1@example.test").arg(i + 1).toLatin1()});
        QCOMPARE(SmtpSink::decodeHeader(m.header("Subject")), QStringLiteral("Новая заявка #%1").arg(i + 1));
        QVERIFY(m.body().startsWith(win1251(QStringLiteral("№ заявки: %1\r\n").arg(i + 1))));
        // With the settings as init left them, no AUTH is attempted.
        QVERIFY(m.authMechanism.isEmpty());
    }
    QVERIFY(MailQueue().isEmpty());
}

void TestMail::refusedConnectionDropsNoticeAndQueueGoesOn()
{
    // Nothing listens on this port: the failure is observed once, the notice is dropped, and the
    // queue ends empty instead of retrying.
    pointAt(SmtpSink::closedPort());
    QVERIFY(MailQueue().enqueue(sampleNotice(1, QStringLiteral("lost@example.test"))));
    QTRY_COMPARE_WITH_TIMEOUT(m_failures.count(), 1, kDeliveryTimeoutMs);
    waitIdle();
    QVERIFY(MailQueue().isEmpty());

    SmtpSink sink;
    pointAt(sink.port());
    QVERIFY(MailQueue().enqueue(sampleNotice(2, QStringLiteral("next@example.test"))));
    QTRY_COMPARE_WITH_TIMEOUT(sink.messageCount(), 1, kDeliveryTimeoutMs);
    QCOMPARE(sink.messages().at(0).rcptTo.value(0), QByteArray("next@example.test"));
}

void TestMail::failedNoticeInTheMiddleIsSkipped()
{
    SmtpSink::Options o;
    // The sink refuses only the middle recipient, so exactly one failure is counted and the other
    // two notices arrive in order around it.
    o.refuseRecipient = "refused@example.test";
    SmtpSink sink(o);
    pointAt(sink.port());
    QVERIFY(MailQueue().enqueue(sampleNotice(1, QStringLiteral("a@example.test"))));
    QVERIFY(MailQueue().enqueue(sampleNotice(2, QStringLiteral("refused@example.test"))));
    QVERIFY(MailQueue().enqueue(sampleNotice(3, QStringLiteral("c@example.test"))));
    QTRY_COMPARE_WITH_TIMEOUT(sink.messageCount(), 2, kDeliveryTimeoutMs);
    waitIdle();
    const auto messages = sink.messages();
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages.at(0).rcptTo.value(0), QByteArray("a@example.test"));
    QCOMPARE(messages.at(1).rcptTo.value(0), QByteArray("c@example.test"));
    QCOMPARE(m_failures.count(), 1);
}

void TestMail::bothQueuesDeliver()
{
    SmtpSink sink;
    pointAt(sink.port());
    ClientMailNotice c;
    c.requestNumber = 7;
    c.status = 2;
    c.executorLine = QStringLiteral("Исполнитель: Петров");
    c.recipient = QStringLiteral("user@example.test");
    // Both queues run at the same time; the requester's message is picked out by its recipient.
    QVERIFY(ClientMailQueue().enqueue(c));
    QVERIFY(MailQueue().enqueue(sampleNotice(8)));
    QTRY_COMPARE_WITH_TIMEOUT(sink.messageCount(), 2, kDeliveryTimeoutMs);
    waitIdle();
    bool sawRequester = false;
    for (const auto &m : sink.messages()) {
        if (m.rcptTo.value(0) == "user@example.test") {
            sawRequester = true;
            QCOMPARE(SmtpSink::decodeHeader(m.header("Subject")), QStringLiteral("Заявка №7 - Успешно решено"));
            QVERIFY(m.body().contains(win1251(QStringLiteral("\r\nИсполнитель: Петров\r\n"))));
        }
    }
    QVERIFY(sawRequester);
}

void TestMail::authentication_data()
{
    QTest::addColumn<bool>("cb11");
    QTest::addColumn<bool>("requireAuth");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("delivered");
    QTest::addColumn<QByteArray>("authUser");

    QTest::addRow("offered, CB11 off: no AUTH") << false << false << "secret" << true << QByteArray();
    QTest::addRow("offered, CB11 on: AUTH") << true << false << "secret" << true << QByteArray("user");
    QTest::addRow("required, wrong password") << true << true << "wrong" << false << QByteArray();
    QTest::addRow("required, CB11 off") << false << true << "secret" << false << QByteArray();
}

void TestMail::authentication()
{
    QFETCH(bool, cb11);
    QFETCH(bool, requireAuth);
    QFETCH(QString, password);
    QFETCH(bool, delivered);
    QFETCH(QByteArray, authUser);

    SmtpSink::Options o;
    o.offerAuth = true;
    o.requireAuth = requireAuth;
    // With the sink offering STARTTLS in every row, the login rows check AUTH itself rather than
    // the clear-text rule.
    o.offerStartTls = true; // a login goes only over an encrypted connection
    SmtpSink sink(o);
    pointAt(sink.port());
    mailSettings().CB11 = cb11;
    mailSettings().ED3 = QStringLiteral("user");
    mailSettings().ED4 = password;

    MailSendContext c;
    c.mail = mailSettings();
    // sendMail is called directly, without the queue, so the result is known when it returns.
    const SendResult result = sendMail(composeExecutorMail(sampleNotice(1), c), SmtpServer::fromSettings(c.mail));
    QCOMPARE(result.sent, delivered);
    QCOMPARE(sink.messageCount(), delivered ? 1 : 0);
    // The login name is checked only for delivered rows; when nothing is delivered the sink holds
    // no message to inspect.
    if (delivered)
        QCOMPARE(sink.messages().at(0).authUser, authUser);
}

void TestMail::badPortIsNotSent()
{
    SmtpSink sink;
    // A sink is running, yet its connection count stays zero: the bad port stops the send before
    // any connection is made.
    mailSettings().ED2 = QStringLiteral("25x");
    MailSendContext c;
    c.mail = mailSettings();
    const SendResult result = sendMail(composeExecutorMail(sampleNotice(1), c), SmtpServer::fromSettings(c.mail));
    QVERIFY(!result.sent);
    QCOMPARE(sink.connectionCount(), 0);
}

// Mail servers of a LAN often have self-signed or internal certificates: STARTTLS encrypts whenever it is
// offered and the certificate is checked only when the e-mail settings ask for it.
void TestMail::startTls_data()
{
    QTest::addColumn<bool>("offered");
    QTest::addColumn<bool>("verify");
    QTest::addColumn<bool>("sent");
    QTest::addRow("offered, not verified: encrypted") << true << false << true;
    QTest::addRow("offered, verification asked: refused") << true << true << false;
    QTest::addRow("not offered: plain") << false << false << true;
    QTest::addRow("not offered, verification asked: plain") << false << true << true;
}

void TestMail::startTls()
{
    QFETCH(bool, offered);
    QFETCH(bool, verify);
    QFETCH(bool, sent);
    SmtpSink::Options o;
    o.offerStartTls = offered;
    SmtpSink sink(o);
    pointAt(sink.port());
    mailSettings().CB15 = verify;
    QVERIFY(MailQueue().enqueue(sampleNotice(1)));
    if (sent) {
        QTRY_COMPARE_WITH_TIMEOUT(sink.messageCount(), 1, kDeliveryTimeoutMs);
        // The connection is encrypted exactly when the sink offered STARTTLS.
        QCOMPARE(sink.messages().at(0).encrypted, offered);
    } else {
        // Sent through the queue, so a refusal shows up only in the failure count.
        QTRY_COMPARE_WITH_TIMEOUT(m_failures.count(), 1, kDeliveryTimeoutMs);
        QCOMPARE(sink.messageCount(), 0);
    }
    waitIdle();
}

// A password never travels in clear: a server that does not offer STARTTLS, or refuses it, gets no AUTH and no
// message, and the reason names TLS; "TLS required" holds every message back the same way.
void TestMail::passwordNeverInClear_data()
{
    QTest::addColumn<bool>("offered");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("login");      // CB11
    QTest::addColumn<bool>("requireTls"); // CB16
    QTest::addColumn<bool>("sent");
    QTest::addRow("login, STARTTLS not offered") << false << false << true << false << false;
    QTest::addRow("login, STARTTLS refused with 454") << false << true << true << false << false;
    QTest::addRow("login, certificate checked, not offered") << false << false << true << false << false;
    QTest::addRow("TLS required, no login, not offered") << false << false << false << true << false;
    QTest::addRow("TLS required, no login, refused") << false << true << false << true << false;
    QTest::addRow("no login, not required: plain") << false << false << false << false << true;
    QTest::addRow("login, STARTTLS offered") << true << false << true << false << true;
}

void TestMail::passwordNeverInClear()
{
    QFETCH(bool, offered);
    QFETCH(bool, refused);
    QFETCH(bool, login);
    QFETCH(bool, requireTls);
    QFETCH(bool, sent);
    SmtpSink::Options o;
    o.offerAuth = true;
    o.offerStartTls = offered;
    o.refuseStartTls = refused;
    SmtpSink sink(o);
    pointAt(sink.port());
    mailSettings().CB11 = login;
    mailSettings().CB16 = requireTls;
    // Only the row whose tag mentions a certificate asks for verification, through CB15.
    mailSettings().CB15 = QByteArray(QTest::currentDataTag()).contains("certificate");
    mailSettings().ED3 = QStringLiteral("user");
    mailSettings().ED4 = QStringLiteral("secret");
    MailSendContext c;
    c.mail = mailSettings();
    const SendResult result = sendMail(composeExecutorMail(sampleNotice(1), c), SmtpServer::fromSettings(c.mail));
    QCOMPARE(result.sent, sent);
    QCOMPARE(sink.messageCount(), sent ? 1 : 0);
    // In every row the sink sees no AUTH over an unencrypted connection.
    QCOMPARE(sink.clearAuthCount(), 0);
    if (sent) {
        QCOMPARE(sink.messages().at(0).encrypted, offered);
        QCOMPARE(sink.messages().at(0).authUser, login ? QByteArray("user") : QByteArray());
    } else {
        // Every refused row gives the console's MailNoTls text as its reason.
        QCOMPARE(result.reason, consoleText("MailNoTls"));
    }
}

// Every failed send is a line of mail.log in the program folder; the tray tells once per run of failures.
void TestMail::failuresAreLoggedAndAnnouncedOncePerStreak()
{
    QTemporaryDir dir;
    // mail.log is written in the program folder, so pointing that folder at a temporary directory
    // isolates the log.
    appState().ProgramDir = dir.path();
    // Failures from earlier tests must not count toward this test's first streak.
    resetMailFailureStreak();
    QStringList balloons;
    // Balloons are recorded instead of shown; the hook captures balloons by reference, so it is
    // reset at the end before that list goes out of scope.
    shell().showTrayBalloon = [&balloons](const QString &, const QString &text) { balloons << text; };
    auto logLines = [&dir] {
        QFile f(dir.filePath(QStringLiteral("mail.log")));
        // Counts the lines that end in a newline (split parts minus one); a missing file counts as
        // zero.
        return f.open(QIODevice::ReadOnly) ? f.readAll().split('\n').size() - 1 : 0;
    };
    // Waits until the failure total reaches failuresAfter; after a delivered send that total stays
    // the same.
    auto sendTo = [this](quint16 port, int failuresAfter, const QString &rcpt) {
        pointAt(port);
        QVERIFY(MailQueue().enqueue(sampleNotice(1, rcpt)));
        QTRY_COMPARE_WITH_TIMEOUT(m_failures.count(), failuresAfter, kDeliveryTimeoutMs);
        waitIdle();
    };
    sendTo(SmtpSink::closedPort(), 1, QStringLiteral("a@example.test"));
    sendTo(SmtpSink::closedPort(), 2, QStringLiteral("b@example.test"));
    // Two failures in a row bring a single balloon.
    QTRY_COMPARE(balloons.size(), 1);
    // In the console's words; libcurl's English stays in the log.
    QVERIFY2(balloons.first().contains(consoleText("MailNoAnswer")), qPrintable(balloons.first()));
    QCOMPARE(logLines(), 2);
    {
        QFile f(dir.filePath(QStringLiteral("mail.log")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray first = f.readLine();
        // Each log line is tab-separated, holding the recipient and host:port, and ends in CRLF.
        QVERIFY(first.contains("\ta@example.test\t127.0.0.1:"));
        QVERIFY(first.endsWith("\r\n"));
    }
    SmtpSink sink;
    // A successful delivery ends the streak, so the next failure starts a new one and brings a
    // second balloon.
    sendTo(sink.port(), 2, QStringLiteral("c@example.test")); // delivered: the streak ends
    QCOMPARE(sink.messageCount(), 1);
    sendTo(SmtpSink::closedPort(), 3, QStringLiteral("d@example.test"));
    QTRY_COMPARE(balloons.size(), 2);
    QVERIFY(balloons.last().contains(QStringLiteral("mail.log")));
    QCOMPARE(logLines(), 3);
    // Resetting the hook keeps later tests from writing into a list that no longer exists.
    shell().showTrayBalloon = {};
}

QTEST_GUILESS_MAIN(TestMail)
#include "tst_mail.moc"
#include <mutex>
