#pragma once

#include <QElapsedTimer>
#include <QString>

// One line per event on standard output, with the seconds since the panel started, so that a
// headless run reads as a transcript of the plant.
class EventLog {
public:
    EventLog() { clock_.start(); }
    void print(const QString &who, const QString &what);
    int count() const { return count_; }

private:
    QElapsedTimer clock_;
    int count_ = 0;
};
