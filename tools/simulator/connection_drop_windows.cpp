// Winsock offers no safe way to take a socket from under httplib: the caller cuts the
// answer off instead.
#include "connection_drop.h"

namespace morvesk::sim {

bool drop_connection(const httplib::Request&, bool)
{
    return false;
}

}  // namespace morvesk::sim
