// Long waits of the wizard (a database that does not answer) run on a worker
// thread while the windows keep painting.
#pragma once
#include <functional>

// Runs Work on a worker thread and returns when it has ended; an exception it
// raises is raised again here. Meanwhile this thread serves its messages, so
// the windows repaint and the cursor set by the caller stays on show, but the
// user's keys and clicks are held back: nothing can start a second action
// while the first is running. A request to end the program (WM_QUIT) is
// passed on to the message loop after the wait.
void RunWhileWindowsPaint(const std::function<void()>& Work);
