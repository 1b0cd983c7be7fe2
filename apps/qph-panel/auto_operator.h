#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <map>
#include <set>
#include <string>

class EventLog;
class PanelWindow;

// Answers the machines' requests as an operator would: a short while after an answer key
// appears, it presses it with the mouse, through the same events a real press sends, to whatever
// lies on top at the key's middle.
class AutoOperator : public QObject {
public:
    AutoOperator(PanelWindow &panel, EventLog &events, int delayMs, QObject *parent = nullptr);

private:
    void look();
    // What lies over the middle of `key` and would take a press meant for it, or nullptr.
    static QWidget *coveredBy(QWidget *key);
    // Presses at the middle of `key`, delivered to `target`: the key, or what covers it.
    void press(QWidget *target, QWidget *key);

    PanelWindow &panel_;
    EventLog &events_;
    int delayMs_;
    QTimer timer_;
    QElapsedTimer clock_;
    // When each key (slot and name) was first seen visible, and when it was last pressed.
    std::map<std::string, qint64> seen_, pressed_;
    std::set<std::string> covered_; // keys found covered, said once until they are free again
    int opening_ = 0; // the panel's page opening that the keys belong to
};
