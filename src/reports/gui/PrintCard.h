#pragma once

#include "print/ReportTemplate.h"

#include <QObject>

namespace bw {

// Holder of the request card's template; never shown itself. PrintRequestCard fills the template for the
// workspace's current request and shows it in the preview.
class TPrintCard final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TPrintCard)

public:
    explicit TPrintCard(QObject *parent = nullptr);

    ReportTemplate &cardTemplate() { return m_template; }
    void PrintRequestCard();

private:
    ReportTemplate m_template;
};

TPrintCard *PrintCard();

} // namespace bw
