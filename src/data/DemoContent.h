#pragma once

// The demo help-desk's content (departments, topics, staff, the people who file requests) and the
// making of requests from it, shared by the demo database and the request generator.
#include "data/RequestRows.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <array>
#include <initializer_list>
#include <vector>

namespace bw::demo {

using filing::RequestRow;

struct Topic
{
    QString name;
    QStringList refinements;
    QStringList descriptions;
    QStringList solutions;
};

const std::vector<Topic> &topics();
const std::vector<const char *> &timeOptions();

struct Group
{
    const char *name;
    const char *manager;
    const char *host; // prefix of the computer names of the department
};

const std::vector<Group> &groups();

struct StaffMember
{
    int id;
    const char *name;
    const char *login;
    const char *pass;
    int priv;
    const char *email;
};

const std::vector<StaffMember> &staff();

// Comments of solved requests; status texts by CURRENT_STATE.
extern const std::array<const char *, 4> kSolvedComments;
extern const std::array<const char *, 5> kStateTexts;

class Dice final
{
public:
    explicit Dice(quint32 seed) : m_gen(seed) {}
    int below(int n) { return n <= 1 ? 0 : int(m_gen.bounded(quint32(n))); }
    int between(int lo, int hi) { return lo + below(hi - lo + 1); }
    bool chance(int percent) { return below(100) < percent; }
    template <typename C>
    const auto &pick(const C &c)
    {
        return c[size_t(below(int(c.size())))];
    }
    // An index chosen by weights.
    int weighted(std::initializer_list<int> weights)
    {
        int total = 0;
        for (int w : weights)
            total += w;
        int r = below(total);
        int i = 0;
        for (int w : weights) {
            if (r < w)
                return i;
            r -= w;
            ++i;
        }
        return i - 1;
    }

private:
    QRandomGenerator m_gen;
};

// A user of the client program: who he is, where he sits, what his computer is.
struct Person
{
    QString contact;
    QString email;
    QString idClient;
    QString ip;
    QString os, proc, memory;
    int groupIndex = 0;
};

std::vector<Person> makePeople(Dice &dice, int count);

// The directory lists a request picks its topic from.
struct Directories
{
    struct TopicRef
    {
        QString name;
        QStringList refinements;
        int demoTopic = -1; // index into topics() when the name is a demo topic
    };
    std::vector<TopicRef> topics;
    QStringList times;
    std::vector<int> groupIds; // GROUP_ID by person's group index (0: none)
};

Directories demoDirectories();

// Makes the requests of the demo and of the bulk generator.
class RequestMaker final
{
public:
    RequestMaker(Dice &dice, Directories dirs, std::vector<Person> people)
        : m_dice(dice), m_dirs(std::move(dirs)), m_people(std::move(people))
    {
    }

    // A request received at `when`; the status depends on its age at `now`.
    // executors: staff members a request may be assigned to; dispatchers: the ones who assign.
    RequestRow make(int id, const QDateTime &when, const QDateTime &now, const std::vector<int> &executors,
                    const std::vector<int> &dispatchers, bool fillAllTexts);

    const Directories &directories() const { return m_dirs; }

private:
    QDateTime handledAt(const QDateTime &when, const QDateTime &now);

    // 50 to 300 characters: the start given, filled up with sentences and cut at a word.
    QString longText(const QString &start);

    Dice &m_dice;
    Directories m_dirs;
    std::vector<Person> m_people;
};

} // namespace bw::demo
