#pragma once

class QObject;

// SIGTERM and SIGHUP (a desktop logging out, a closed terminal) close the windows and end the
// event loop as a normal exit does, so the settings are saved. No effect where there are no
// such signals.
void quitOnExitSignals(QObject* parent);
