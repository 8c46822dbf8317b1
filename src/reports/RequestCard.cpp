/*
 * Builds the printable card of one request: the layout, the data and the filling. makeCardTemplate
 * lays out a portrait template with one report-title band holding seventeen memos, four rules and
 * a picture. readCurrentCard reads the current row of the main data cache, and looks up the group
 * name and executor name. fillCard then writes catalogue captions and those values into the memos
 * by name. It expects the memo names that makeCardTemplate creates.
 */
#include "reports/RequestCard.h"

#include "data/DataModule.h"
#include "base/Catalogue.h"
#include "requests/RequestWorkspace.h"

namespace bw {

namespace {

// A memo's place and size in report units, its weight and sizing, and its design text shown before
// fillCard replaces it.
struct CardObject
{
    const char *name;
    double left, top, width, height;
    bool bold;
    bool autoWidth;
    const char *design;
};

// The names here must match the ones fillCard sets; each memo's design text is replaced on fill.
const CardObject kCardMemos[] = {
    {"Memo1", 0, 4, 716, 24, true, false, "Информация о заявке"},
    {"Memo2", 88, 44, 80, 20, true, true, "Заявка №"},
    {"Memo3", 88, 68, 160, 20, true, true, "Время поступления:"},
    {"Memo4", 384, 44, 144, 20, true, true, "Текущее состояние:"},
    {"Memo5", 384, 68, 164, 20, true, true, "Последнее изменение:"},
    {"Memo6", 16, 104, 116, 16, true, true, "Наименование:"},
    {"Memo7", 16, 128, 88, 20, false, true, "Уточнение:"},
    {"Memo8", 16, 152, 164, 20, false, true, "Время возникновения:"},
    {"Memo9", 16, 176, 160, 20, false, true, "Подробное описание:"},
    {"Memo10", 16, 200, 680, 56, false, false, ""},
    {"Memo11", 16, 268, 220, 20, false, true, "Приоритет рассмотрения заявки:"},
    {"Memo12", 16, 292, 680, 36, false, false, "Комментарий к приоритету заявки:"},
    {"Memo13", 16, 336, 128, 20, false, true, "От кого поступила:"},
    {"Memo14", 16, 360, 64, 20, false, true, "Группа:"},
    {"Memo15", 16, 384, 680, 40, false, false, "Информация о ПК:"},
    {"Memo16", 16, 440, 100, 20, false, true, "Исполнитель:"},
    {"Memo17", 16, 464, 680, 56, false, false, "Комментарий администратора/исполнителя:"},
};

} // namespace

ReportTemplate makeCardTemplate()
{
    ReportTemplate t;
    t.landscape = false;
    const QString band = QStringLiteral("ReportTitle1");
    // Height 568 leaves room below the lowest memo, Memo17, which ends at 464 + 56 = 520.
    t.addBand(band, BandKind::ReportTitle, 568);
    for (const CardObject &c : kCardMemos) {
        ReportObject *o = t.add(band, ObjectKind::Memo, QLatin1String(c.name), c.left, c.top, c.width, c.height);
        o->text = QString::fromUtf8(c.design);
        o->bold = c.bold;
        o->autoWidth = c.autoWidth;
        // Only fixed-width memos wrap; auto-width ones grow along their single line instead.
        o->wordWrap = !c.autoWidth;
    }
    ReportObject &title = t[QStringLiteral("Memo1")];
    title.fontPx = 16;
    title.alignment = Qt::AlignHCenter | Qt::AlignTop;
    const double lineTops[4] = {32, 96, 260, 428};
    for (int i = 0; i < 4; ++i)
        t.add(band, ObjectKind::Line, QStringLiteral("Line%1").arg(i + 1), 16, lineTops[i], 680, 0);
    t.add(band, ObjectKind::Picture, QStringLiteral("Picture1"), 16, 40, 64, 48);
    return t;
}

void fillCard(ReportTemplate &t, const CardData &c)
{
    const QString blank = QStringLiteral(" ");
    const QString crlf = QStringLiteral("\r\n");
    auto set = [&t](const char *name, const QString &text) { t[QLatin1String(name)].text = text; };
    set("Memo1", msg(500));
    set("Memo2", msg(501) + QString::number(c.id));
    set("Memo3", msg(503) + blank + c.intime);
    set("Memo4", msg(502) + blank + c.textState);
    set("Memo5", c.ctime.isEmpty() ? QString() : msg(504) + blank + c.ctime);
    set("Memo6", msg(505) + blank + c.trouble);
    set("Memo7", msg(506) + blank + c.troubleMore);
    set("Memo8", msg(507) + blank + c.troubleWhen);
    set("Memo9", msg(508));
    set("Memo10", c.troubleMax);
    set("Memo11", msg(509) + blank + msg(c.imp == 1 ? 516 : c.imp == 2 ? 517 : 518));
    set("Memo12", msg(510) + crlf + c.impMore);
    set("Memo13", msg(511) + blank + c.contact);
    set("Memo14", c.groupName ? msg(512) + blank + *c.groupName : msg(512));
    set("Memo15", c.thisComp ? msg(513) + crlf + QStringLiteral("OS:") + c.os + QStringLiteral(", CPU:") + c.proc +
                                   QStringLiteral(", RAM:") + c.memory + QStringLiteral(", ID:") + c.ipadr
                             : msg(513) + blank + msg(519));
    set("Memo16", msg(514) + blank + (c.executorName ? *c.executorName : msg(520)));
    set("Memo17", msg(515) + blank + c.currentInfo);
}

CardData readCurrentCard()
{
    // Reads whatever row dm().maindata is positioned on, so the caller must select the request
    // first.
    const TableCache &r = dm().maindata;
    auto s = [&r](const char *f) { return r.asString(QLatin1String(f)); };
    CardData c;
    c.id = r.asInt(QStringLiteral("ID"));
    c.intime = s("INTIME");
    c.textState = s("TEXT_STATE");
    c.ctime = r.isNull(QStringLiteral("CTIME")) ? QString() : s("CTIME");
    c.trouble = s("TROUBLE");
    c.troubleMore = s("TROUBLE_MORE");
    c.troubleWhen = s("TROUBLE_WHEN");
    c.troubleMax = s("TROUBLE_MAX");
    c.imp = r.asInt(QStringLiteral("IMP"));
    c.impMore = s("IMP_MORE");
    c.contact = s("CONTACT");
    c.thisComp = r.asBool(QStringLiteral("THISCOMP"));
    c.os = s("OS");
    c.proc = s("PROC");
    c.memory = s("MEMORY");
    c.ipadr = s("IPADR");
    c.currentInfo = s("CURRENT_INFO");

    // A null or zero group key leaves groupName unset, and Memo14 then shows only its caption.
    const bool hasGroupKey = !r.isNull(QStringLiteral("CLIENT_GROUP"));
    const int group = r.asInt(QStringLiteral("CLIENT_GROUP"));
    TableCache &groups = dm().clientdata;
    // Reopens the shared clientdata cache on GROUPS, so whatever it held before is closed.
    groups.close();
    groups.openTable(QStringLiteral("GROUPS"));
    groups.orderBy(QStringLiteral("GROUP_ID"));
    if (hasGroupKey && group != 0 && groups.locate(QStringLiteral("GROUP_ID"), group))
        c.groupName = groups.asString(QStringLiteral("GROUP_NAME"));

    // A null or zero ADMIN means no executor; an id absent from the staff list also leaves the
    // name unset, and the card then shows message 520.
    if (!r.isNull(QStringLiteral("ADMIN")) && r.asInt(QStringLiteral("ADMIN")) != 0) {
        const StaffList &staff = requestWorkspace().staff();
        const int index = staff.indexOfUserId(r.asInt(QStringLiteral("ADMIN")));
        if (index >= 0)
            c.executorName = staff.names.at(index);
    }
    return c;
}

} // namespace bw
