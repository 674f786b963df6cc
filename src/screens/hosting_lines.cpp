#include "screens/hosting_lines.h"

std::vector<std::string> port_mapping_lines(int port, const MappingStatus &mapping)
{
    switch (mapping.state) {
    case MappingState::Off:
        return {};
    case MappingState::Asking:
        return {"Asking the router to open the port to the internet..."};
    case MappingState::Open: {
        std::vector<std::string> lines = {"Players on the internet join: " +
                                          mapping.public_address + ":" +
                                          std::to_string(mapping.public_port)};
        if (mapping.permanent_only)
            lines.push_back("(The router keeps it open until hosting ends.)");
        return lines;
    }
    case MappingState::NoRouter:
        return {"The router opened no port: no UPnP or NAT-PMP router answered."};
    case MappingState::Refused:
        return {"The router opened no port: it refused."};
    case MappingState::HeldByOther:
        return {"The router opened no port: another machine holds port " +
                std::to_string(port) + "."};
    case MappingState::NoPublicAddress:
        return {"The router has no public address of its own:",
                "another router or the provider's carrier-grade NAT stands between."};
    }
    return {};
}

std::vector<std::string> hosting_lines(int port, const MappingStatus &mapping,
                                       const std::vector<std::string> &addresses)
{
    std::vector<std::string> lines = {"Waiting for a player on port " + std::to_string(port), ""};
    const std::vector<std::string> router = port_mapping_lines(port, mapping);
    if (!router.empty()) {
        lines.insert(lines.end(), router.begin(), router.end());
        lines.push_back("");
    }
    for (const std::string &address : addresses)
        if (address != "127.0.0.1")
            lines.push_back("This machine: " + address);
    lines.push_back("");
    lines.push_back("Press ESC to go back.");
    return lines;
}
