#pragma once

namespace bw {

// Creates the task list and the calendar (so that the language reaches them), lets the requests workspace
// open them, and connects the task reminders to TimerTASKS and the pop-up reminder notice. Called once at
// start-up; further calls change nothing.
void installTaskModule();

} // namespace bw
