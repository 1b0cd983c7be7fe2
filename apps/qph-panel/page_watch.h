#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QTimer>

#include <map>
#include <string>

class EventLog;
class PanelWindow;

// Watches what the page shows: prints a line when a text, an answer key, the service box or a
// log row of a control changes, and writes a PNG of the panel whenever its picture changes.
class PageWatch : public QObject {
public:
    PageWatch(PanelWindow &panel, EventLog &events, QString snapshotFolder, QObject *parent = nullptr);
    int snapshots() const { return snapshots_; }
    // Takes a snapshot now if the picture changed since the last one.
    void look();

private:
    void snapshot();

    PanelWindow &panel_;
    EventLog &events_;
    QString folder_;
    QTimer timer_;
    std::map<std::string, QString> shown_;
    int opening_ = 0; // the panel's page opening that shown_ belongs to
    QImage last_;
    int snapshots_ = 0;
};
