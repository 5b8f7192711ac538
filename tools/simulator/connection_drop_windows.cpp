// Winsock offers no safe way to take a socket from under httplib: the connection is left
// to close unanswered once the handler returns.
#include "connection_drop.h"

namespace morvesk::sim {

bool drop_connection(const httplib::Request&, bool)
{
    return false;
}

}  // namespace morvesk::sim
