// SIGTERM and SIGINT (the desktop's log-out, Ctrl+C in a terminal) as
// requests to end the program.
#pragma once

// From now on both signals are quit requests on the GUI thread
// (InjectQuitRequest; SetQuitRequestHandler says what follows), whichever back
// end runs. A program calls it once, before or after its display opens; the
// display library never catches them itself.
void CatchQuitSignals();
