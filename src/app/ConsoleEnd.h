#pragma once

class QLockFile;
class QString;

namespace bw {

// The console's one way out, whatever asks for it ("Выход", the tray, SIGTERM/INT/HUP through the event
// loop, the X connection lost, any other exit()): every attachment is ended once by the console itself
// (what was not committed is rolled back by the server) with a deadline, the single-instance lock and door
// are released, and the process ends at once, before the program's static data is destroyed beneath a
// thread of the client library or a lost display. Ends within about three seconds also when the server does
// not answer.
//
// Call once the instance lock is held: the same end then also follows an exit() of a library (Qt's X11
// plugin ends the program that way when the display goes away).
void prepareConsoleEnd(QLockFile *instanceLock, const QString &doorPath);
[[noreturn]] void endConsole(int code);

} // namespace bw
