// The port mapping in a build made without miniupnpc and libnatpmp: nothing
// is asked of the router, and the host's screen says nothing of it.
#include "net/port_mapping.h"

void start_port_mapping(int)
{
}

MappingStatus port_mapping_status()
{
    return MappingStatus();
}

MappingStopped stop_port_mapping()
{
    return MappingStopped::NothingMapped;
}
