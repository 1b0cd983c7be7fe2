#pragma once

#include "runtime/modbus/link_state.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

class LinkMarks;
class QWidget;

namespace qph::runtime {
class HmiRuntime;
}

// Shows on the panel what a control cannot: that its machine's values are not current. Each
// control whose machine's controller is unreachable or stale gets an OutageBanner over it (kept
// until the control has read its values after the outage, so its keys stay locked), and
// the bar marks the link of every machine on a controller. Machines in the panel's own store
// have no link and never show one.
class LinkDisplay : public QObject {
public:
    // A control of the open page and the designation of its machine.
    struct PageControl {
        QWidget *control = nullptr;
        std::string designation;
    };
    // The controls of the page open now, asked at each look, since pages come and go.
    using PageControls = std::function<std::vector<PageControl>()>;

    // `machines` are the designations the bar offers; `bar` marks their links.
    LinkDisplay(PageControls pageControls, const qph::runtime::HmiRuntime &runtime, std::vector<std::string> machines,
                LinkMarks &bar, QObject *parent);
    void update();

private:
    // "M1: no connection since 14:03:27", in the panel's language.
    QString describe(const std::string &designation, const qph::modbus::LinkState &state) const;
    QString inReadingDirection(const QString &text) const;

    PageControls pageControls_;
    const qph::runtime::HmiRuntime &runtime_;
    std::vector<std::string> machines_;
    LinkMarks &bar_;
    QTimer timer_;
};
