// The connection in a build made without the network library: every attempt
// says so, and the game plays on offline.
#include "net/connection.h"

bool network_built_in()
{
    return false;
}

bool host_on(int, std::string &problem)
{
    problem = "network play is not in this build of the game";
    return false;
}

bool join_host(const std::string &, int, std::string &problem)
{
    problem = "network play is not in this build of the game";
    return false;
}

std::vector<std::string> local_addresses()
{
    return {};
}

LinkEvent next_link_event(Message &)
{
    return LinkEvent::Closed;
}

void send_message(const Message &, bool)
{
}

void drop_peer()
{
}

void close_link()
{
}

LinkFigures link_figures()
{
    return {};
}
