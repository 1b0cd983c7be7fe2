#pragma once

#include <QString>

class EventLog;
class PanelWindow;

// Signs `user` in as an operator would, with the password read as one line from standard input
// (never from the command line, where every account could read it): the bar's key, the user and
// the password typed into the dialog, OK. The check is PAM's or the trail service's, with the
// panel's wait after failures, as for any sign-in. False, and nothing typed, when standard input
// has no line or the bar has no sign-in key.
bool signInFromStandardInput(PanelWindow &panel, const QString &user, EventLog &events);
