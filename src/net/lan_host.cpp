#include "net/lan_host.h"

#include "net/lan_finder.h"
#include "net/lan_interfaces.h"
#include "net/lan_messages.h"
#include "net/meet_code.h"

#include <enet/enet.h>

#include <vector>
#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

// How long the machine's networks, read for the rule on senders, are kept
// before they are read again.
const uint32_t networks_kept_ms = 2000;

bool answering = false;
std::string answer_code;
std::string answer_name;
LanAnswerBudget answer_budget;
std::vector<LanNetwork> networks;
uint32_t networks_read_ms = 0;
LanAnswerFigures figures = {0, 0};

bool answer(ENetHost *host)
{
    LanQuery query;
    if (!answering || !decode_lan_query(host->receivedData, host->receivedDataLength, query))
        return false;
    const uint32_t now = lan_now_ms();
    if (now - networks_read_ms >= networks_kept_ms) {
        networks = own_lan_networks();
        networks_read_ms = now;
    }
    if (!on_own_network(networks, ENET_NET_TO_HOST_32(host->receivedAddress.host)) ||
        !lan_answer_allowed(answer_budget, now))
        return false;
    LanAnswer a;
    std::copy(query.nonce, query.nonce + lan_nonce_size, a.nonce);
    a.code = answer_code;
    a.name = answer_name;
    uint8_t bytes[lan_message_size];
    ENetBuffer buffer;
    buffer.data = bytes;
    buffer.dataLength = encode_lan_answer(a, bytes, sizeof bytes);
    // Never more than the query: both are lan_message_size.
    return buffer.dataLength == host->receivedDataLength &&
           enet_socket_send(host->socket, &host->receivedAddress, &buffer, 1) > 0;
}

}  // namespace

void answer_lan_queries(const std::string &code)
{
    if (!answering) {
        answer_name = own_machine_name();
        answer_budget = LanAnswerBudget();
        networks_read_ms = lan_now_ms() - networks_kept_ms;
        figures = {0, 0};
    }
    answer_code = is_wire_meet_code(code.data(), code.size()) ? code : std::string();
    answering = true;
}

void stop_lan_answers()
{
    answering = false;
}

bool take_lan_datagram(ENetHost *host)
{
    if (!starts_as_lan(host->receivedData, host->receivedDataLength))
        return false;
    if (answer(host))
        figures.answered++;
    else
        figures.dropped++;
    return true;
}

LanAnswerFigures lan_answer_figures()
{
    return figures;
}

bool lan_answer_allowed(LanAnswerBudget &budget, uint32_t now_ms)
{
    if (now_ms - budget.second_began_ms >= 1000) {
        budget.second_began_ms = now_ms;
        budget.used = 0;
    }
    if (budget.used >= lan_most_answers_a_second)
        return false;
    budget.used++;
    return true;
}

std::string own_machine_name()
{
    char name[256] = "";
    if (gethostname(name, sizeof name - 1) != 0)
        name[0] = '\0';
    name[sizeof name - 1] = '\0';
    return cleaned_lan_name(name);
}
