// Long waits of the wizard (a database that does not answer) run on a worker
// thread while the windows keep painting.
#pragma once
#include <functional>

// Runs Work on a worker thread and returns when it has ended; an exception it
// raises is raised again here. Meanwhile this thread serves its messages, so
// the windows repaint and the cursor set by the caller stays on show, but the
// user's keys and clicks are held back: nothing can start a second action
// while the first is running.
//
// A request to end the program (WM_QUIT) ends the wait at once: the worker is
// left to itself, EAbort is raised here (callers let it pass, so that no
// message follows), and WM_QUIT goes on to the message loop. What Work uses
// must then outlive the program's end: see WorkAbandoned.
void RunWhileWindowsPaint(const std::function<void()>& Work);

// True once a wait has left its worker running. The program then ends
// without destroying its forms, whose objects the worker may still use.
bool WorkAbandoned();
