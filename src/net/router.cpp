// The real router: NAT-PMP first (it answers in some 20 ms), then UPnP IGD,
// whose discovery waits a second when a router answers and four when none
// does. Every answer is read as untrusted: addresses are parsed and checked
// as IPv4, numbers as numbers, and nothing of them reaches a path, a format
// string or the settings file.
#include "net/port_mapping.h"
#include "net/public_address.h"

#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>
#include <miniupnpc/upnperrors.h>
#include <natpmp.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/select.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// libnatpmp itself retries for 127 s before it gives up on a silent router.
const int natpmp_budget_ms = 1000;
const int natpmp_delete_budget_ms = 500;
const int upnp_discovery_ms = 1000;  // and four times that with no router
const char *const mapping_description = "Bolvex";
// UPnP's error codes for AddPortMapping.
const int upnp_conflict = 718;
const int upnp_only_permanent = 725;

// A number of digits only, at most largest.
bool read_number(const char *text, long largest, long &number)
{
    number = 0;
    if (!*text)
        return false;
    for (const char *c = text; *c; c++) {
        if (*c < '0' || *c > '9')
            return false;
        number = number * 10 + (*c - '0');
        if (number > largest)
            return false;
    }
    return true;
}

}  // namespace

struct RouterLink {
    MappingWay way = MappingWay::None;
    int port = 0;
    int public_port = 0;
    std::string port_text;
    std::string lan_address;  // UPnP: where the mapping points
    UPNPUrls urls = {};
    IGDdatas data = {};
};

namespace {

int remaining_ms(Clock::time_point until)
{
    return static_cast<int>(
        std::chrono::duration_cast<milliseconds>(until - Clock::now()).count());
}

// One NAT-PMP request's answer, waited for until then at the latest: 0 with
// the answer, else libnatpmp's error (NATPMP_TRYAGAIN when time ran out).
int natpmp_answer(natpmp_t &n, natpmpresp_t &answer, Clock::time_point until)
{
    for (;;) {
        const int left = remaining_ms(until);
        if (left <= 0)
            return NATPMP_TRYAGAIN;
        timeval wait = {};
        if (getnatpmprequesttimeout(&n, &wait) != 0)
            return NATPMP_ERR_NOPENDINGREQ;
        if (wait.tv_sec * 1000 + wait.tv_usec / 1000 > left) {
            wait.tv_sec = left / 1000;
            wait.tv_usec = (left % 1000) * 1000;
        }
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(n.s, &readable);
        select(n.s + 1, &readable, nullptr, nullptr, &wait);
        const int got = readnatpmpresponseorretry(&n, &answer);
        if (got != NATPMP_TRYAGAIN)
            return got;
    }
}

// The router said no, as against saying nothing.
bool natpmp_refusal(int error)
{
    return error == NATPMP_ERR_NOTAUTHORIZED || error == NATPMP_ERR_OUTOFRESOURCES ||
           error == NATPMP_ERR_UNSUPPORTEDOPCODE || error == NATPMP_ERR_UNDEFINEDERROR;
}

// A mapping request (lifetime 0 deletes) and its answer.
int natpmp_map(int port, int public_port, int lease_s, Clock::time_point until,
               natpmpresp_t &answer)
{
    natpmp_t n;
    if (initnatpmp(&n, 0, 0) != 0)
        return NATPMP_ERR_CANNOTGETGATEWAY;
    int got = sendnewportmappingrequest(&n, NATPMP_PROTOCOL_UDP, static_cast<uint16_t>(port),
                                        static_cast<uint16_t>(public_port),
                                        static_cast<uint32_t>(lease_s));
    if (got >= 0)
        got = natpmp_answer(n, answer, until);
    if (got == 0 && (answer.type != NATPMP_RESPTYPE_UDPPORTMAPPING ||
                     answer.pnu.newportmapping.privateport != port))
        got = NATPMP_ERR_UNDEFINEDERROR;
    closenatpmp(&n);
    return got;
}

RouterAnswer natpmp_granted(const natpmpresp_t &answer, RouterAnswer said)
{
    said.state = MappingState::Open;
    said.way = MappingWay::NatPmp;
    said.public_port = answer.pnu.newportmapping.mappedpublicport;
    said.lease_s = static_cast<int>(std::min<uint32_t>(answer.pnu.newportmapping.lifetime, 86400));
    // No port, or no time: nothing is forwarded.
    if (said.public_port == 0 || said.lease_s == 0)
        said.state = MappingState::Refused;
    return said;
}

RouterAnswer ask_natpmp(int port, int lease_s, RouterLink *&link)
{
    RouterAnswer said;
    const Clock::time_point until = Clock::now() + milliseconds(natpmp_budget_ms);
    natpmp_t n;
    if (initnatpmp(&n, 0, 0) != 0)
        return said;
    natpmpresp_t answer = {};
    int got = sendpublicaddressrequest(&n);
    if (got >= 0)
        got = natpmp_answer(n, answer, until);
    closenatpmp(&n);
    if (got == NATPMP_ERR_NETWORKFAILURE) {
        // What NAT-PMP says when the router has no public address itself.
        said.state = MappingState::NoPublicAddress;
        return said;
    }
    if (got != 0 || answer.type != NATPMP_RESPTYPE_PUBLICADDRESS) {
        said.state = natpmp_refusal(got) ? MappingState::Refused : MappingState::NoRouter;
        return said;
    }
    const uint32_t address = ntohl(answer.pnu.publicaddress.addr.s_addr);
    said.public_address = ipv4_text(address);
    if (!is_public_ipv4(address)) {
        said.state = MappingState::NoPublicAddress;
        return said;
    }
    got = natpmp_map(port, port, lease_s, until, answer);
    if (got != 0) {
        said.state = natpmp_refusal(got) ? MappingState::Refused : MappingState::NoRouter;
        return said;
    }
    said = natpmp_granted(answer, said);
    if (said.state == MappingState::Open) {
        link = new RouterLink;
        link->way = MappingWay::NatPmp;
        link->port = port;
        link->public_port = said.public_port;
    }
    return said;
}

// The router's lease left on our mapping, or -1 when it holds none of ours.
int upnp_lease_of_ours(const RouterLink &l, bool &held_by_other)
{
    char client[64] = {}, in_port[16] = {}, description[128] = {}, enabled[16] = {},
         duration[32] = {};
    held_by_other = false;
    if (UPNP_GetSpecificPortMappingEntry(l.urls.controlURL, l.data.first.servicetype,
                                         l.port_text.c_str(), "UDP", nullptr, client, in_port,
                                         description, enabled, duration) != UPNPCOMMAND_SUCCESS)
        return -1;
    uint32_t theirs = 0, ours = 0;
    long port = 0;
    if (!read_ipv4(client, theirs) || !read_ipv4(l.lan_address, ours) || theirs != ours ||
        !read_number(in_port, 65535, port) || port != l.port) {
        held_by_other = true;
        return -1;
    }
    long lease = 0;
    return read_number(duration, 86400 * 365, lease) ? static_cast<int>(std::min(lease, 86400L))
                                                      : -1;
}

RouterAnswer upnp_add(RouterLink &l, int lease_s, RouterAnswer said)
{
    const std::string lease = std::to_string(lease_s);
    int got = UPNP_AddPortMapping(l.urls.controlURL, l.data.first.servicetype,
                                  l.port_text.c_str(), l.port_text.c_str(), l.lan_address.c_str(),
                                  mapping_description, "UDP", nullptr, lease.c_str());
    if (got == upnp_only_permanent) {
        // This router keeps mappings until they are deleted: asked for so,
        // and deleted when hosting ends all the same. A crash leaves it.
        said.permanent_only = true;
        got = UPNP_AddPortMapping(l.urls.controlURL, l.data.first.servicetype,
                                  l.port_text.c_str(), l.port_text.c_str(),
                                  l.lan_address.c_str(), mapping_description, "UDP", nullptr,
                                  "0");
    }
    if (got == upnp_conflict) {
        said.state = MappingState::HeldByOther;
        return said;
    }
    if (got != UPNPCOMMAND_SUCCESS) {
        said.state = MappingState::Refused;
        return said;
    }
    bool other = false;
    const int left = upnp_lease_of_ours(l, other);
    said.state = MappingState::Open;
    said.way = MappingWay::Upnp;
    said.public_port = l.port;
    said.lease_s = said.permanent_only ? 0 : left >= 0 ? left : lease_s;
    return said;
}

RouterAnswer ask_upnp(int port, int lease_s, RouterLink *&link)
{
    RouterAnswer said;
    int error = 0;
    UPNPDev *devices = upnpDiscover(upnp_discovery_ms, nullptr, nullptr, UPNP_LOCAL_PORT_ANY, 0,
                                    2, &error);
    if (!devices)
        return said;
    RouterLink *l = new RouterLink;
    char lan[64] = {};
    // 1: a connected IGD; 2: one that says it is not connected, or (in this
    // miniupnpc) one whose own address is reserved: its address tells which.
    const int found = UPNP_GetValidIGD(devices, &l->urls, &l->data, lan, sizeof lan);
    freeUPNPDevlist(devices);
    if (found != 1 && found != 2) {
        if (found)
            FreeUPNPUrls(&l->urls);
        delete l;
        return said;
    }
    l->way = MappingWay::Upnp;
    l->port = port;
    l->port_text = std::to_string(port);
    uint32_t address = 0;
    char external[64] = {};
    if (!read_ipv4(lan, address)) {
        said.state = MappingState::Refused;
    } else if (UPNP_GetExternalIPAddress(l->urls.controlURL, l->data.first.servicetype,
                                         external) != UPNPCOMMAND_SUCCESS ||
               !read_ipv4(external, address)) {
        // An IGD that is not connected has no public address either.
        said.state = found == 2 ? MappingState::NoPublicAddress : MappingState::Refused;
    } else {
        l->lan_address = lan;
        said.public_address = ipv4_text(address);
        said.state = is_public_ipv4(address) ? MappingState::Open : MappingState::NoPublicAddress;
    }
    if (said.state == MappingState::Open) {
        // A mapping of this port to another machine stays theirs.
        bool other = false;
        upnp_lease_of_ours(*l, other);
        if (other)
            said.state = MappingState::HeldByOther;
        else
            said = upnp_add(*l, lease_s, said);
    }
    if (said.state != MappingState::Open) {
        FreeUPNPUrls(&l->urls);
        delete l;
        return said;
    }
    link = l;
    return said;
}

// How telling each answer is: the best of the two ways is what the player is told.
int weight(MappingState s)
{
    switch (s) {
    case MappingState::Open:
        return 5;
    case MappingState::NoPublicAddress:
        return 4;
    case MappingState::HeldByOther:
        return 3;
    case MappingState::Refused:
        return 2;
    default:
        return 1;
    }
}

RouterAnswer ask(int port, int lease_s, RouterLink *&link)
{
    link = nullptr;
#ifdef _WIN32
    // Both libraries use Windows sockets, which need starting once.
    static const bool sockets = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!sockets)
        return RouterAnswer();
#endif
    const RouterAnswer natpmp = ask_natpmp(port, lease_s, link);
    if (natpmp.state == MappingState::Open || natpmp.state == MappingState::NoPublicAddress)
        return natpmp;
    const RouterAnswer upnp = ask_upnp(port, lease_s, link);
    return weight(upnp.state) >= weight(natpmp.state) ? upnp : natpmp;
}

RouterAnswer renew(RouterLink *link, int lease_s)
{
    RouterAnswer said;
    if (link->way == MappingWay::Upnp)
        return upnp_add(*link, lease_s, said);
    natpmpresp_t answer = {};
    const Clock::time_point until = Clock::now() + milliseconds(natpmp_budget_ms);
    const int got = natpmp_map(link->port, link->public_port, lease_s, until, answer);
    if (got != 0) {
        said.state = MappingState::Refused;
        return said;
    }
    said = natpmp_granted(answer, said);
    if (said.state == MappingState::Open)
        link->public_port = said.public_port;
    return said;
}

void remove(RouterLink *link)
{
    if (link->way == MappingWay::Upnp) {
        UPNP_DeletePortMapping(link->urls.controlURL, link->data.first.servicetype,
                               link->port_text.c_str(), "UDP", nullptr);
        FreeUPNPUrls(&link->urls);
    } else {
        natpmpresp_t answer = {};
        natpmp_map(link->port, 0, 0,
                   Clock::now() + milliseconds(natpmp_delete_budget_ms), answer);
    }
    delete link;
}

const RouterCalls real_router = {ask, renew, remove};

}  // namespace

const RouterCalls &router_calls()
{
    return real_router;
}

int lease_to_ask()
{
    long lease = 0;
    const char *wanted = std::getenv("BOLVEX_TEST_PORT_LEASE");
    if (wanted && read_number(wanted, 86400, lease) && lease >= 4)
        return static_cast<int>(lease);
    return mapping_lease_s;
}
