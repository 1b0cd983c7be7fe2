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
// appears, it brings the key into view on the page and presses it with the mouse, through the same
// events a real press sends, to whatever lies on top at the key's middle. The event lines tell a
// press once the control took it, and what took it instead.
class AutoOperator : public QObject {
public:
    AutoOperator(PanelWindow &panel, EventLog &events, int delayMs, QObject *parent = nullptr);

private:
    void look();
    // What lies on top at the middle of `key` and would take a press meant for it: the key, what
    // covers it, or nullptr where the middle is off the window.
    static QWidget *onTop(QWidget *key);
    // "covered by OutageBanner", or "out of view" for no widget.
    static QString coverText(const QWidget *cover);
    // Says "operator presses" once the press reaches `key`, or that it never did.
    void watch(QWidget *key, const QString &who, const QString &what);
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
