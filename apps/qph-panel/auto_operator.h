#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <map>
#include <string>

class EventLog;
class PanelWindow;

// Answers the machines' requests as an operator would: a short while after an answer key
// appears, it presses it with the mouse, through the same events a real press sends.
class AutoOperator : public QObject {
public:
    AutoOperator(PanelWindow &panel, EventLog &events, int delayMs, QObject *parent = nullptr);

private:
    void look();
    void press(QWidget *key);

    PanelWindow &panel_;
    EventLog &events_;
    int delayMs_;
    QTimer timer_;
    QElapsedTimer clock_;
    // When each key (slot and name) was first seen visible, and when it was last pressed.
    std::map<std::string, qint64> seen_, pressed_;
    int opening_ = 0; // the panel's page opening that the keys belong to
};
