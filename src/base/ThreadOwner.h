#pragma once

class QObject;

namespace bw {

// Ends the program with a message naming the object when the calling thread is not the one the object
// belongs to. Models, widgets and the objects the windows read from are touched on their own thread only;
// a call from a connection's thread is a fault that must not pass silently (the tests end on it).
void requireOwnThread(const QObject *object, const char *where);

} // namespace bw
