#include "app/hosting_port.h"

#include "core/run_settings.h"
#include "core/report.h"
#include "screens/hosting_lines.h"

#include <string>

namespace {

bool asked = false;

void tell_news(int port, const MappingStatus &now)
{
    std::string said;
    for (const std::string &line : port_mapping_lines(port, now))
        said += (said.empty() ? "" : " ") + line;
    if (now.state == MappingState::Open)
        said += std::string(" (") + (now.way == MappingWay::Upnp ? "UPnP" : "NAT-PMP") +
                (now.lease_s ? ", lease " + std::to_string(now.lease_s) + " s)" : ", no lease)");
    report("router: %s", said.c_str());
}

}  // namespace

void open_hosting_port(int port)
{
    if (!port_opening_on())
        return;
    start_port_mapping(port);
    asked = true;
}

bool hosting_port_news(int port, MappingStatus &shown)
{
    const MappingStatus now = port_mapping_status();
    if (now.renewals != shown.renewals)
        report("router: the port asked for again (lease %d s)", now.lease_s);
    const bool changed = now.state != shown.state || now.public_port != shown.public_port;
    shown = now;
    if (changed)
        tell_news(port, now);
    return changed;
}

void close_hosting_port()
{
    if (!asked)
        return;
    asked = false;
    switch (stop_port_mapping()) {
    case MappingStopped::Deleted:
        report("router: the port mapping is deleted");
        break;
    case MappingStopped::LeftToWorker:
        report("router: the port mapping is deleted once the router answers");
        break;
    case MappingStopped::NothingMapped:
        break;
    }
}
