#pragma once

#include "print/ReportTemplate.h"

#include <QString>

#include <optional>

namespace bw {

// What the request card prints of one request.
struct CardData
{
    int id = 0;
    QString intime;
    QString textState;
    QString ctime; // empty when the request was never changed by the console
    QString trouble;
    QString troubleMore;
    QString troubleWhen;
    QString troubleMax;
    int imp = 0;
    QString impMore;
    QString contact;
    std::optional<QString> groupName; // none: the request has no group
    bool thisComp = false;
    QString os, proc, memory, ipadr;
    std::optional<QString> executorName; // none: no executor, or no longer on the staff list
    QString currentInfo;
};

// The card template of TPrintCard: A4 portrait, one title band 568 units high with Memo1..Memo17,
// Line1..Line4 and Picture1 at their places.
ReportTemplate makeCardTemplate();

// Gives every text box of the card its whole text for this request.
void fillCard(ReportTemplate &t, const CardData &card);

// The current request of the workspace (the data module's maindata row) with its group (GROUPS read into
// clientdata) and its executor from the workspace's staff list. Throws DbError.
CardData readCurrentCard();

} // namespace bw
