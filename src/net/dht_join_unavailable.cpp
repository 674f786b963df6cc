// A build without the DHT (the Windows build, until it has libsodium): a
// code is met through the meeting server alone.
#include "net/dht_join.h"

std::string make_own_code()
{
    return std::string();
}

bool start_dht_join(DhtRole, const std::string &, const std::string &, const std::string &,
                    std::string &problem)
{
    problem = "this build has no DHT";
    return false;
}

void dht_join_goes_on() {}

DhtView dht_view()
{
    return DhtView();
}

bool came_by_dht(const MeetAddress &)
{
    return false;
}

std::string dht_join_trouble(bool)
{
    return "this build has no DHT";
}

void stop_dht_join() {}

uint64_t dht_dropped()
{
    return 0;
}

uint64_t dht_bytes_sent()
{
    return 0;
}
